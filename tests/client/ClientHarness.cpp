#include "ClientHarness.h"

#include "support/ExportCall.h"
#include "support/TestPaths.h"
#include "support/WineLaunch.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace clienttest {

namespace {
void SetEnv(const char* name, const std::string& value) { SetEnvironmentVariableA(name, value.c_str()); }
}  // namespace

std::string ClientExePath() { return sktest::ExeFolder() + "Skarlo.exe"; }

// The process id and the counter keep logs of parallel runs and of one run apart. A file left by
// an earlier process with the same id is deleted first.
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

// A line "1234 window main 5678" gives pid 1234, event "window" and detail "main 5678", so a
// detail may hold spaces. A file that does not exist yet gives no events.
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
    // Looks once more after the last sleep, so a timeout of 0 still checks once.
    return !Of(pid, event).empty();
}

HWND ClientLog::Window(DWORD pid, const char* role) const
{
    for (const std::string& detail : Details(pid, "window"))
        if (detail.rfind(std::string(role) + " ", 0) == 0)
            return reinterpret_cast<HWND>(std::stoul(detail.substr(detail.find(' ') + 1)));
    return nullptr;
}

ClientEnvironment::ClientEnvironment(const char* mode, const std::string& logPath, DWORD blockMs)
{
    SetEnv("SKARLO_MODE", mode);
    SetEnv("SKARLO_LOG", logPath);
    if (blockMs != 0)
        SetEnv("SKARLO_BLOCK_MS", std::to_string(blockMs));
}

// The variables are removed, not put back to earlier values, so two of these must not overlap.
ClientEnvironment::~ClientEnvironment()
{
    SetEnvironmentVariableA("SKARLO_MODE", nullptr);
    SetEnvironmentVariableA("SKARLO_LOG", nullptr);
    SetEnvironmentVariableA("SKARLO_BLOCK_MS", nullptr);
}

ShutdownLimits::ShutdownLimits(HMODULE module, DWORD exitTimeoutMs, DWORD pollMs)
    : m_exitTimeoutMs(exitTimeoutMs),
      m_pollMs(pollMs),
      m_send(module, "user32.dll", "SendMessageTimeoutA",
             [this](HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, UINT flags, UINT timeout,
                    PDWORD_PTR result) {
                 if (message == WM_CONTROL_EXIT || message == WM_CLOSE) {
                     ++m_shutdownSends;
                     // Only the library's exit timeout is replaced; a send with another timeout
                     // keeps its own.
                     if (m_exitTimeoutMs != 0 && timeout == APP_EXIT_TIMEOUT)
                         timeout = m_exitTimeoutMs;
                 }
                 return m_send.original()(hwnd, message, wParam, lParam, flags, timeout, result);
             }),
      m_wait(module, "kernel32.dll", "WaitForSingleObject",
             [this](HANDLE handle, DWORD milliseconds) {
                 ++m_sleeps;
                 // Adds the time asked for, not the shortened time really waited below.
                 m_sleptMs += milliseconds;
                 m_waitedProcessId = GetProcessId(handle);
                 return m_wait.original()(handle, m_pollMs != 0 ? m_pollMs : milliseconds);
             })
{
}

ShutdownLimits::~ShutdownLimits() = default;

HelperClient::HelperClient(const char* mode, const std::string& logPath)
{
    ClientEnvironment environment(mode, logPath);
    std::string exe = ClientExePath();
    STARTUPINFOA startup{};
    startup.cb = sizeof(startup);
    if (!sktest::LaunchAllowingWineRefusals(exe.c_str(), [&] {
            return CreateProcessA(exe.c_str(), nullptr, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &m_info);
        }))
        return;
    CloseHandle(m_info.hThread);
    m_info.hThread = nullptr;
    m_ready = WaitForInputIdle(m_info.hProcess, 10000) == 0;
}

HelperClient::~HelperClient()
{
    if (m_info.hProcess == nullptr)
        return;
    sktest::EndProcess(m_info.hProcess);
    CloseHandle(m_info.hProcess);
}

void ClientFixture::SetUp()
{
    ASSERT_TRUE(dll.loaded()) << sktest::SkDll::DefaultPath();
    // The recorder comes before any library call that could launch a client. Init then gives each
    // test a control object that holds none.
    recorder = std::make_unique<LaunchRecorder>(dll.module());
    ASSERT_TRUE(recorder->active());
    ASSERT_SK_OK(dll, Init(nullptr));
}

}  // namespace clienttest
