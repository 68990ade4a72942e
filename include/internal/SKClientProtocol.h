#pragma once
// The client protocol exactly as SKControl.dll speaks it (launch, window search, shutdown messages
// and the ownership check), for the project's own tools. Project-internal: not installed.
#include "SKControlClient.h"

#include <windows.h>

#include <memory>
#include <string>

namespace skclient {

// What a tool may watch while the protocol runs, to measure it. The library itself passes none.
class ClientObserver {
public:
    virtual ~ClientObserver() = default;
    // The client's process was created; its handles stay the protocol's (duplicate to keep one).
    virtual void Launched(const PROCESS_INFORMATION&) {}
    // WaitForInputIdle returned `result` (0: input-idle); `error` is the thread's error after a
    // failed wait (0 when the system gave none), otherwise 0.
    virtual void IdleWaitEnded(DWORD /*result*/, DWORD /*error*/) {}
    // A window of the client's process was sent the request message: whether the send completed,
    // and its answer.
    virtual void WindowAsked(HWND, bool, DWORD_PTR) {}
};

// The folder of a full path, up to and including its last backslash.
std::wstring FolderOf(const std::wstring& path);

// The form of the library's own path that SKControlStart builds the client's path from.
enum class ClientPathForm {
    Ansi,  // the ANSI path names the library's file exactly: launched with CreateProcessA
    Wide,  // only the UTF-16 path does: launched with CreateProcessW
    None,  // the UTF-16 form was cut short at MAX_PATH, so it may name another folder: no launch
};

// A module's own path as SKControlStart reads the library's: each form from GetModuleFileName into
// a buffer of MAX_PATH characters (a form that filled its buffer was cut short), the ANSI code page
// of the conversion, and the form that SKControlStart chooses from them.
struct ModulePathForms {
    DWORD error = ERROR_SUCCESS;  // a GetModuleFileName call failed: the system's code (no form then)
    std::wstring wide;            // in UTF-16 code units, as many as read
    std::string ansi;             // in bytes, as many as read
    UINT codePage = 0;
    ClientPathForm form = ClientPathForm::None;
};

// Reads `module`'s path and chooses its form exactly as SKControlStart does for the library.
ModulePathForms ReadModulePathForms(HMODULE module);

// One client held through the protocol, as the control object holds one.
class ProtocolClient {
public:
    ProtocolClient();  // registers the request message
    ~ProtocolClient();
    ProtocolClient(const ProtocolClient&) = delete;
    ProtocolClient& operator=(const ProtocolClient&) = delete;

    // False when the system gave no id for the request message.
    bool Ready() const;
    // Launches exePath (no arguments, `folder` as working folder, a new console, this process's
    // environment), waits for it to become input-idle and finds its answering window; true when
    // one answered. A client that never became idle has been terminated.
    // As the library does, it launches by the ANSI form of the path when that names the file exactly
    // and fits MAX_PATH, and by the UTF-16 path otherwise.
    bool Launch(const std::wstring& exePath, const std::wstring& folder, ClientObserver* observer = nullptr);
    // Sends WM_CONTROL_EXIT or WM_CLOSE to the answering window as Stop does; true when the send
    // completed within APP_EXIT_TIMEOUT.
    bool SendShutdown(UINT message);
    // Waits as Stop does after its sends, up to APP_EXIT_TIMEOUT, until the answering window no
    // longer belongs to the client's process; true when it went.
    bool WaitWindowGone();
    // The answering window after the ownership check; null when none is held.
    HWND Window();

private:
    struct State;
    std::unique_ptr<State> m_state;
};

}  // namespace skclient
