#pragma once
// The client the control object holds, and the client subsystem's operations on it.
#include "common/Result.h"
#include "internal/SKUniqueResource.h"
#include "internal/SKClientProtocol.h"

#include <string>

// The request message id and the window state. The client counts as running exactly when
// m_hWndApp is non-null after RefreshAppWindow.
struct CHeldClient {
    UINT m_uRequestMsg = 0;
    HWND m_hWndApp = nullptr;
    // The client launched last; kept after a launch whose window search found nothing.
    DWORD m_dwProcessId = 0;
    // The process of the most recent launch, whatever became of it (held, let go, ended, or
    // terminated after its idle wait): kept until the next launch, so that the host can be given
    // a handle to it. Owned: closing it neither stops nor tells the client.
    sk::UniqueHandle m_hProcess;
};

// Registers the request message; MESSAGE_REGISTRATION when the system gives no id.
sk::Result RegisterRequestMessage(CHeldClient& client);

// Forgets the held client once its window no longer belongs to the launched process.
void RefreshAppWindow(CHeldClient& client);
// Clears the window state: the client is no longer held (it is neither told nor stopped). The
// process handle of the launch stays.
void ForgetAppWindow(CHeldClient& client);

// The client's program and working folder in the form its launch takes: ANSI text for
// CreateProcessA, or UTF-16 for CreateProcessW when no ANSI text names them exactly.
struct ClientImage {
    // ANSI text: what CreateProcessA is given, or, for a UTF-16 launch, the path as the ANSI code
    // page holds it without best fit (never a look-alike of another folder).
    std::string exePath;
    std::string directory;
    bool wide = false;
    std::wstring wideExePath;
    std::wstring wideDirectory;
    // The folder's name holds characters that the ANSI code page lacks (a UTF-16 launch; one is
    // also made for a path whose ANSI form is too long).
    bool outsideCodePage = false;
};

// A launch by the UTF-16 path (CreateProcessW), with its ANSI text made without best fit.
ClientImage WideClientImage(const std::wstring& exePath, const std::wstring& directory, UINT codePage);

// Launches the client from the folder of `module` (unless one is held) and finds its answering
// window; success when a client is held afterwards. A failure names the client's path (in UTF-16
// when it was launched by it), and its process id once it was launched.
sk::Result StartClient(CHeldClient& client, HMODULE module);
// Launches the image with its directory as working folder, waits for it to become input-idle
// (terminating it when it does not) and finds its answering window; success when one answered.
// CLIENT_NO_WINDOW tells, through exited(), whether the client had already ended by then.
sk::Result LaunchClient(CHeldClient& client, const ClientImage& image, skclient::ClientObserver* observer);
// Shuts the held client down; CLIENT_STILL_RUNNING when it answered but kept its window (it stays held).
sk::Result StopClient(CHeldClient& client);
// One shutdown message (WM_CONTROL_EXIT or WM_CLOSE) to the answering window; true when the send
// completed within APP_EXIT_TIMEOUT.
bool SendShutdownMessage(const CHeldClient& client, UINT message);
// Waits, up to APP_EXIT_TIMEOUT, until the answering window no longer belongs to the client;
// success when it went (the client is then forgotten), CLIENT_STILL_RUNNING otherwise.
sk::Result WaitForAppWindowGone(CHeldClient& client);
// The rights of a handle given to the host: wait for the client, end it, read its exit code.
constexpr DWORD CLIENT_PROCESS_HANDLE_RIGHTS = SYNCHRONIZE | PROCESS_TERMINATE | PROCESS_QUERY_LIMITED_INFORMATION;
// A new handle of the most recent launch's process, with CLIENT_PROCESS_HANDLE_RIGHTS, for the
// caller to close; NO_CLIENT_LAUNCHED when there was none, OUT_OF_MEMORY when the system gave no handle.
sk::Result DuplicateLaunchedProcess(const CHeldClient& client, HANDLE& process);
// True when no client is running.
bool IsClientDone(CHeldClient& client);
