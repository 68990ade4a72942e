#pragma once
// What the client tests share: the sample client's record file and environment, a recorder of
// the processes SKControl.dll launches, and a client process started by the test itself.
#include "SKControlClient.h"
#include "support/ImportPatch.h"

#include <windows.h>

#include <string>
#include <vector>

namespace clienttest {

// One line of the client's record: "<pid> <event> <detail>".
struct ClientEvent {
    DWORD pid = 0;
    std::string event;
    std::string detail;
};

// A fresh record file for the clients of one test, deleted afterwards.
class ClientLog {
public:
    ClientLog();
    ~ClientLog();
    ClientLog(const ClientLog&) = delete;
    ClientLog& operator=(const ClientLog&) = delete;

    const std::string& path() const { return m_path; }
    std::vector<ClientEvent> Read() const;
    // The events of one client process, optionally only those named `event`.
    std::vector<ClientEvent> Of(DWORD pid, const std::string& event = "") const;
    // The details of `event` lines of `pid`, in order ("main", "silent"...).
    std::vector<std::string> Details(DWORD pid, const std::string& event) const;
    // Waits (loosely bounded) until `pid` has written `event`.
    bool WaitFor(DWORD pid, const std::string& event, DWORD timeoutMs = 10000) const;

private:
    std::string m_path;
};

// Sets the environment the client inherits (mode, record file, block time) until destroyed.
class ClientEnvironment {
public:
    ClientEnvironment(const char* mode, const std::string& logPath, DWORD blockMs = 0);
    ~ClientEnvironment();
    ClientEnvironment(const ClientEnvironment&) = delete;
    ClientEnvironment& operator=(const ClientEnvironment&) = delete;
};

// One CreateProcessA call of the library, as it made it.
struct Launch {
    std::string application;
    bool applicationNull = false;
    bool commandLineNull = false;
    bool inheritHandles = true;
    DWORD creationFlags = 0;
    bool environmentNull = false;
    bool directoryNull = false;
    std::string directory;
    STARTUPINFOA startup{};
    BOOL result = FALSE;
    PROCESS_INFORMATION info{};  // the handles the library received
    HANDLE ownProcess = nullptr;  // the test's own handle, opened at once: exit code, and cleanup
};

// Intercepts CreateProcessA in a module (SKControl.dll) while it lives. Every process launched
// through it is terminated, if still running, when the recorder goes, so no test leaves one behind.
class LaunchRecorder {
public:
    explicit LaunchRecorder(HMODULE module);
    ~LaunchRecorder();
    LaunchRecorder(const LaunchRecorder&) = delete;
    LaunchRecorder& operator=(const LaunchRecorder&) = delete;

    bool active() const { return m_patch.active(); }
    const std::vector<Launch>& launches() const { return m_launches; }
    // Later calls are recorded but fail with `error` without launching anything.
    void FailLaunches(DWORD error) { m_failWith = error; }
    // Terminates what still runs and closes the test's own handles.
    void KillAll();

private:
    static BOOL WINAPI Hook(LPCSTR, LPSTR, LPSECURITY_ATTRIBUTES, LPSECURITY_ATTRIBUTES, BOOL, DWORD, LPVOID, LPCSTR,
                            LPSTARTUPINFOA, LPPROCESS_INFORMATION);
    static LaunchRecorder* s_current;

    std::vector<Launch> m_launches;
    DWORD m_failWith = 0;
    sktest::ImportPatch m_patch;
};

bool IsRunning(HANDLE process);
// The exit code once the process has ended (waits loosely); STILL_ACTIVE if it did not end.
DWORD ExitCodeAfterEnd(HANDLE process, DWORD timeoutMs = 10000);

// Handles of this process, other than the test's own, that still name a launched process or its
// first thread: the ones the library failed to close (also records a failure if the scan is too short).
std::vector<HANDLE> LibraryHandlesTo(const std::vector<Launch>& launches);
std::vector<HANDLE> LibraryHandlesTo(const Launch& launch);

// Intercepts the shutdown sends and the poll pause of a module (SKControl.dll): counts them and
// can shorten the shutdown time limit (exitTimeoutMs) and the pause (pollMs); 0 keeps the real value.
// The pause is the wait on the client's process between two checks of its window.
class ShutdownLimits {
public:
    explicit ShutdownLimits(HMODULE module, DWORD exitTimeoutMs = 0, DWORD pollMs = 0);
    ~ShutdownLimits();
    ShutdownLimits(const ShutdownLimits&) = delete;
    ShutdownLimits& operator=(const ShutdownLimits&) = delete;

    bool active() const { return m_send.active() && m_wait.active(); }
    int shutdownSends() const { return m_shutdownSends; }
    // The pauses, and their length as the library asked for them.
    int sleeps() const { return m_sleeps; }
    DWORD sleptMs() const { return m_sleptMs; }
    // The process whose handle the last pause waited on (0: none, or not a process).
    DWORD waitedProcessId() const { return m_waitedProcessId; }
    void ResetCounts() { m_shutdownSends = m_sleeps = 0; m_sleptMs = 0; m_waitedProcessId = 0; }

private:
    static LRESULT WINAPI SendHook(HWND, UINT, WPARAM, LPARAM, UINT, UINT, PDWORD_PTR);
    static DWORD WINAPI WaitHook(HANDLE, DWORD);
    static ShutdownLimits* s_current;

    DWORD m_exitTimeoutMs;
    DWORD m_pollMs;
    int m_shutdownSends = 0;
    int m_sleeps = 0;
    DWORD m_sleptMs = 0;
    DWORD m_waitedProcessId = 0;
    sktest::ImportPatch m_send;
    sktest::ImportPatch m_wait;
};

// The sample client started by the test itself (not through the library), terminated at the end.
class HelperClient {
public:
    explicit HelperClient(const char* mode, const std::string& logPath);
    ~HelperClient();
    HelperClient(const HelperClient&) = delete;
    HelperClient& operator=(const HelperClient&) = delete;

    bool ready() const { return m_ready; }
    DWORD pid() const { return m_info.dwProcessId; }
    HANDLE process() const { return m_info.hProcess; }

private:
    PROCESS_INFORMATION m_info{};
    bool m_ready = false;
};

// The sample client beside the test program.
std::string ClientExePath();

}  // namespace clienttest
