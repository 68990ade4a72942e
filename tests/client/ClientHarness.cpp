#include "ClientHarness.h"

#include "support/TestPaths.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace clienttest {

namespace {
void SetEnv(const char* name, const std::string& value) { SetEnvironmentVariableA(name, value.c_str()); }
}  // namespace

std::string ClientExePath() { return sktest::ExeFolder() + "Skarlo.exe"; }

ClientLog::ClientLog()
{
    static int counter = 0;
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    m_path = std::string(temp) + "skarlo-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++counter) +
             ".log";
    DeleteFileA(m_path.c_str());
}

ClientLog::~ClientLog() { DeleteFileA(m_path.c_str()); }

std::vector<ClientEvent> ClientLog::Read() const
{
    std::vector<ClientEvent> events;
    std::ifstream file(m_path);
    std::string line;
    while (std::getline(file, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        std::istringstream fields(line);
        ClientEvent e;
        fields >> e.pid >> e.event;
        std::getline(fields >> std::ws, e.detail);
        events.push_back(e);
    }
    return events;
}

std::vector<ClientEvent> ClientLog::Of(DWORD pid, const std::string& event) const
{
    std::vector<ClientEvent> result;
    for (const ClientEvent& e : Read())
        if (e.pid == pid && (event.empty() || e.event == event))
            result.push_back(e);
    return result;
}

std::vector<std::string> ClientLog::Details(DWORD pid, const std::string& event) const
{
    std::vector<std::string> result;
    for (const ClientEvent& e : Of(pid, event))
        result.push_back(e.detail);
    return result;
}

bool ClientLog::WaitFor(DWORD pid, const std::string& event, DWORD timeoutMs) const
{
    for (DWORD waited = 0; waited < timeoutMs; waited += 20) {
        if (!Of(pid, event).empty())
            return true;
        Sleep(20);
    }
    return !Of(pid, event).empty();
}

ClientEnvironment::ClientEnvironment(const char* mode, const std::string& logPath, DWORD blockMs)
{
    SetEnv("SKARLO_MODE", mode);
    SetEnv("SKARLO_LOG", logPath);
    if (blockMs != 0)
        SetEnv("SKARLO_BLOCK_MS", std::to_string(blockMs));
}

ClientEnvironment::~ClientEnvironment()
{
    SetEnvironmentVariableA("SKARLO_MODE", nullptr);
    SetEnvironmentVariableA("SKARLO_LOG", nullptr);
    SetEnvironmentVariableA("SKARLO_BLOCK_MS", nullptr);
}

LaunchRecorder* LaunchRecorder::s_current = nullptr;

LaunchRecorder::LaunchRecorder(HMODULE module)
    : m_patch(module, "kernel32.dll", "CreateProcessA", reinterpret_cast<void*>(&LaunchRecorder::Hook))
{
    s_current = this;
}

LaunchRecorder::~LaunchRecorder()
{
    KillAll();
    s_current = nullptr;
}

void LaunchRecorder::KillAll()
{
    for (Launch& launch : m_launches) {
        if (launch.ownProcess == nullptr)
            continue;
        if (IsRunning(launch.ownProcess))
            TerminateProcess(launch.ownProcess, 0xDEAD);
        WaitForSingleObject(launch.ownProcess, 10000);
        CloseHandle(launch.ownProcess);
        launch.ownProcess = nullptr;
    }
}

BOOL WINAPI LaunchRecorder::Hook(LPCSTR application, LPSTR commandLine, LPSECURITY_ATTRIBUTES processAttributes,
                                 LPSECURITY_ATTRIBUTES threadAttributes, BOOL inheritHandles, DWORD creationFlags,
                                 LPVOID environment, LPCSTR directory, LPSTARTUPINFOA startup,
                                 LPPROCESS_INFORMATION info)
{
    LaunchRecorder& self = *s_current;
    Launch launch;
    launch.applicationNull = application == nullptr;
    launch.application = application ? application : "";
    launch.commandLineNull = commandLine == nullptr;
    launch.inheritHandles = inheritHandles != FALSE;
    launch.creationFlags = creationFlags;
    launch.environmentNull = environment == nullptr;
    launch.directoryNull = directory == nullptr;
    launch.directory = directory ? directory : "";
    if (startup)
        launch.startup = *startup;
    if (self.m_failWith != 0) {
        self.m_launches.push_back(launch);
        SetLastError(self.m_failWith);
        return FALSE;
    }
    launch.result = CreateProcessA(application, commandLine, processAttributes, threadAttributes, inheritHandles,
                                   creationFlags, environment, directory, startup, info);
    DWORD error = GetLastError();
    if (launch.result) {
        launch.info = *info;
        // Opened while the process surely exists, so its exit code stays readable later.
        DuplicateHandle(GetCurrentProcess(), info->hProcess, GetCurrentProcess(), &launch.ownProcess, 0, FALSE,
                        DUPLICATE_SAME_ACCESS);
    }
    self.m_launches.push_back(launch);
    SetLastError(error);
    return launch.result;
}

bool IsRunning(HANDLE process) { return WaitForSingleObject(process, 0) == WAIT_TIMEOUT; }

DWORD ExitCodeAfterEnd(HANDLE process, DWORD timeoutMs)
{
    WaitForSingleObject(process, timeoutMs);
    DWORD code = STILL_ACTIVE;
    GetExitCodeProcess(process, &code);
    return code;
}

std::vector<HANDLE> LibraryHandlesTo(const std::vector<Launch>& launches)
{
    // Handle values are small multiples of 4; the scan covers far more than this process opens
    // (checked below, so a handle beyond the range cannot slip through unseen).
    constexpr ULONG_PTR SCAN_END = 0x8000;
    std::vector<HANDLE> found;
    ULONG_PTR highestOpen = 0;
    for (ULONG_PTR value = 4; value < SCAN_END; value += 4) {
        auto handle = reinterpret_cast<HANDLE>(value);
        DWORD flags = 0;
        if (!GetHandleInformation(handle, &flags))
            continue;
        highestOpen = value;
        const DWORD pid = GetProcessId(handle);
        const DWORD tid = GetThreadId(handle);
        for (const Launch& launch : launches) {
            const bool names = (pid != 0 && pid == launch.info.dwProcessId) ||
                               (tid != 0 && tid == launch.info.dwThreadId);
            if (names && handle != launch.ownProcess) {
                found.push_back(handle);
                break;
            }
        }
    }
    EXPECT_LT(highestOpen, SCAN_END / 2) << "the handle scan may miss handles; widen it";
    return found;
}

std::vector<HANDLE> LibraryHandlesTo(const Launch& launch) { return LibraryHandlesTo(std::vector<Launch>{launch}); }

ShutdownLimits* ShutdownLimits::s_current = nullptr;

ShutdownLimits::ShutdownLimits(HMODULE module, DWORD exitTimeoutMs, DWORD pollMs)
    : m_exitTimeoutMs(exitTimeoutMs),
      m_pollMs(pollMs),
      m_send(module, "user32.dll", "SendMessageTimeoutA", reinterpret_cast<void*>(&ShutdownLimits::SendHook)),
      m_wait(module, "kernel32.dll", "WaitForSingleObject", reinterpret_cast<void*>(&ShutdownLimits::WaitHook))
{
    s_current = this;
}

ShutdownLimits::~ShutdownLimits() { s_current = nullptr; }

LRESULT WINAPI ShutdownLimits::SendHook(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, UINT flags,
                                        UINT timeout, PDWORD_PTR result)
{
    ShutdownLimits& self = *s_current;
    if (message == WM_CONTROL_EXIT || message == WM_CLOSE) {
        ++self.m_shutdownSends;
        if (self.m_exitTimeoutMs != 0 && timeout == APP_EXIT_TIMEOUT)
            timeout = self.m_exitTimeoutMs;
    }
    auto real = self.m_send.original<decltype(&SendMessageTimeoutA)>();
    return real(hwnd, message, wParam, lParam, flags, timeout, result);
}

DWORD WINAPI ShutdownLimits::WaitHook(HANDLE handle, DWORD milliseconds)
{
    ShutdownLimits& self = *s_current;
    ++self.m_sleeps;
    self.m_sleptMs += milliseconds;
    self.m_waitedProcessId = GetProcessId(handle);
    return WaitForSingleObject(handle, self.m_pollMs != 0 ? self.m_pollMs : milliseconds);
}

HelperClient::HelperClient(const char* mode, const std::string& logPath)
{
    ClientEnvironment environment(mode, logPath);
    std::string exe = ClientExePath();
    STARTUPINFOA startup{};
    startup.cb = sizeof(startup);
    if (!CreateProcessA(exe.c_str(), nullptr, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &m_info))
        return;
    CloseHandle(m_info.hThread);
    m_info.hThread = nullptr;
    m_ready = WaitForInputIdle(m_info.hProcess, 10000) == 0;
}

HelperClient::~HelperClient()
{
    if (m_info.hProcess == nullptr)
        return;
    TerminateProcess(m_info.hProcess, 0xDEAD);
    WaitForSingleObject(m_info.hProcess, 10000);
    CloseHandle(m_info.hProcess);
}

}  // namespace clienttest
