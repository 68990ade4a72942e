#pragma once
// What the client tests share: the sample client's record file and environment, the fixture of
// the tests that drive it through SKControl.dll, and a client process started by the test itself.
#include "SKControlClient.h"
#include "support/ImportHook.h"
#include "support/Processes.h"
#include "support/SkDll.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

namespace clienttest {

using sktest::ExitCodeAfterEnd;
using sktest::IsRunning;
using sktest::Launch;
using sktest::LaunchRecorder;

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
    // The window of `pid` with the given role ("main", "silent"...), as the client recorded it.
    HWND Window(DWORD pid, const char* role) const;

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

// Handles of this process, other than the test's own, that still name a launched process or its
// first thread: the ones the library failed to close.
inline std::vector<HANDLE> LibraryHandlesTo(const std::vector<Launch>& launches) { return sktest::HandlesTo(launches); }
inline std::vector<HANDLE> LibraryHandlesTo(const Launch& launch) { return sktest::HandlesTo({launch}); }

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
    DWORD m_exitTimeoutMs;
    DWORD m_pollMs;
    int m_shutdownSends = 0;
    int m_sleeps = 0;
    DWORD m_sleptMs = 0;
    DWORD m_waitedProcessId = 0;
    sktest::ImportHook<decltype(&SendMessageTimeoutA)> m_send;
    sktest::ImportHook<decltype(&WaitForSingleObject)> m_wait;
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

// SKControl.dll loaded, a record file for its clients, and every launch recorded (and its client
// ended at the end, whatever the test's outcome), with a fresh control object.
class ClientFixture : public ::testing::Test {
protected:
    sktest::SkDll dll;
    ClientLog log;
    std::unique_ptr<LaunchRecorder> recorder;

    void SetUp() override;
    void TearDown() override { recorder.reset(); }

    size_t Launches() const { return recorder->launches().size(); }
    const Launch& Launched(size_t i) const { return recorder->launches().at(i); }
    DWORD Pid(size_t i) const { return Launched(i).info.dwProcessId; }
    HANDLE Process(size_t i) const { return Launched(i).ownProcess; }
    // The window of launched client i with the given role, from its record.
    HWND ClientWindow(size_t i, const char* role) const { return log.Window(Pid(i), role); }
};

}  // namespace clienttest
