#include "support/Processes.h"

#include "support/WineLaunch.h"

#include <gtest/gtest.h>
#include <tlhelp32.h>

#include <algorithm>
#include <cstring>

namespace sktest {

// A process handle is signaled once the process has ended, so a zero wait times out only while it
// runs. A wait that fails outright counts as not running.
bool IsRunning(HANDLE process) { return WaitForSingleObject(process, 0) == WAIT_TIMEOUT; }

bool EndProcess(HANDLE process, UINT exitCode, DWORD waitMs)
{
    // A process that has already ended keeps its own exit code.
    if (IsRunning(process))
        TerminateProcess(process, exitCode);
    // TerminateProcess only starts the termination, so the wait is what confirms the end.
    return WaitForSingleObject(process, waitMs) == WAIT_OBJECT_0;
}

std::size_t EndOrphanedConsoleHosts()
{
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        return 0;
    std::size_t ended = 0;
    PROCESSENTRY32W entry{};
    // Process32FirstW fails unless dwSize is set beforehand.
    entry.dwSize = sizeof(entry);
    for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry)) {
        if (_wcsicmp(entry.szExeFile, L"conhost.exe") != 0)
            continue;
        HANDLE creator = OpenProcess(SYNCHRONIZE, FALSE, entry.th32ParentProcessID);
        // A creator that cannot be opened counts as ended. One that opens must still be asked,
        // because a process object outlives its process while a handle to it is held.
        const bool creatorEnded = creator == nullptr || WaitForSingleObject(creator, 0) == WAIT_OBJECT_0;
        if (creator != nullptr)
            CloseHandle(creator);
        if (!creatorEnded)
            continue;
        HANDLE host = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, entry.th32ProcessID);
        if (host == nullptr)
            continue;
        // Only a host seen to end within five seconds is counted.
        if (EndProcess(host, REAPED_EXIT_CODE, 5000))
            ++ended;
        CloseHandle(host);
    }
    CloseHandle(snapshot);
    return ended;
}

DWORD ExitCodeAfterEnd(HANDLE process, DWORD timeoutMs)
{
    WaitForSingleObject(process, timeoutMs);
    // Preset so that a failed query also reads as not ended.
    DWORD code = STILL_ACTIVE;
    GetExitCodeProcess(process, &code);
    return code;
}

std::vector<HANDLE> OpenHandleValues()
{
    // Handle values are small multiples of 4, handed out lowest first; the scan covers far more
    // than a test program opens (checked below, so a handle beyond the range cannot slip through).
    constexpr ULONG_PTR SCAN_END = 0x10000;
    std::vector<HANDLE> open;
    // Zero is no handle, so the scan runs from 4 to 0xFFFC, which makes 16383 values.
    for (ULONG_PTR value = 4; value < SCAN_END; value += 4) {
        DWORD flags = 0;
        // The call fails for a value that is not an open handle, and that failure is the whole
        // test; the flags are not used.
        if (GetHandleInformation(reinterpret_cast<HANDLE>(value), &flags))
            open.push_back(reinterpret_cast<HANDLE>(value));
    }
    // Values are collected in ascending order, so back() is the highest. A handle at 0x8000 or
    // above fails the test, yet the list is still returned.
    EXPECT_TRUE(open.empty() || reinterpret_cast<ULONG_PTR>(open.back()) < SCAN_END / 2)
        << "the handle scan may miss handles; widen it";
    return open;
}

std::vector<HANDLE> HandlesTo(const std::vector<Launch>& launches)
{
    std::vector<HANDLE> found;
    if (launches.empty())
        return found;
    for (HANDLE handle : OpenHandleValues()) {
        // Both calls return 0 for a handle of another kind. A launch that failed has zero ids too,
        // so without the checks against 0 below, a file handle, for example, would match it.
        const DWORD pid = GetProcessId(handle);
        const DWORD tid = GetThreadId(handle);
        for (const Launch& launch : launches) {
            const bool names = (pid != 0 && pid == launch.info.dwProcessId) ||
                               (tid != 0 && tid == launch.info.dwThreadId);
            if (names && handle != launch.ownProcess) {
                found.push_back(handle);
                // One handle is listed once, even if several launches match it, as when a process
                // id was used again.
                break;
            }
        }
    }
    return found;
}

std::vector<HANDLE> HandlesToAllButTheKeptProcess(const std::vector<Launch>& launches)
{
    std::vector<HANDLE> found = HandlesTo(launches);
    if (!launches.empty() && launches.back().info.hProcess != nullptr)
        found.erase(std::remove(found.begin(), found.end(), launches.back().info.hProcess), found.end());
    return found;
}

// The hooks capture this, so the recorder must stay at one address. The launch list and the
// failure code are declared before the hooks: they exist before a call can arrive and are
// destroyed after the hooks.
LaunchRecorder::LaunchRecorder(HMODULE module)
    : m_hook(module, "kernel32.dll", "CreateProcessA",
             [this](LPCSTR application, LPSTR commandLine, LPSECURITY_ATTRIBUTES processAttributes,
                    LPSECURITY_ATTRIBUTES threadAttributes, BOOL inheritHandles, DWORD creationFlags,
                    LPVOID environment, LPCSTR directory, LPSTARTUPINFOA startup, LPPROCESS_INFORMATION info) {
                 return Record(application, commandLine, processAttributes, threadAttributes, inheritHandles,
                               creationFlags, environment, directory, startup, info);
             }),
      m_wideHook(module, "kernel32.dll", "CreateProcessW",
                 [this](LPCWSTR application, LPWSTR commandLine, LPSECURITY_ATTRIBUTES processAttributes,
                        LPSECURITY_ATTRIBUTES threadAttributes, BOOL inheritHandles, DWORD creationFlags,
                        LPVOID environment, LPCWSTR directory, LPSTARTUPINFOW startup, LPPROCESS_INFORMATION info) {
                     return RecordWide(application, commandLine, processAttributes, threadAttributes,
                                       inheritHandles, creationFlags, environment, directory, startup, info);
                 })
{
}

LaunchRecorder::~LaunchRecorder() { KillAll(); }

// Leaves ownProcess open, so exit codes can still be read afterwards. The count is of launches
// found running, whether or not they end within the wait.
std::size_t LaunchRecorder::EndRunning() const
{
    std::size_t count = 0;
    for (const Launch& launch : m_launches) {
        if (launch.ownProcess && IsRunning(launch.ownProcess)) {
            ++count;
            EndProcess(launch.ownProcess);
        }
    }
    return count;
}

// Clearing each handle after closing it makes a second call harmless, such as the destructor's
// after an explicit one. The records stay, but their exit codes can no longer be read through
// ownProcess.
void LaunchRecorder::KillAll()
{
    for (Launch& launch : m_launches) {
        if (launch.ownProcess == nullptr)
            continue;
        EndProcess(launch.ownProcess);
        CloseHandle(launch.ownProcess);
        launch.ownProcess = nullptr;
    }
}

template <class Create>
BOOL LaunchRecorder::Complete(Launch& launch, const std::wstring& what, LPPROCESS_INFORMATION info, Create create)
{
    if (m_failWith != 0) {
        m_launches.push_back(launch);
        SetLastError(m_failWith);
        return FALSE;
    }
    // The module's launch is the test's: Wine's refusal of it is tried again here, below the
    // module, which itself reports whatever failure it meets.
    launch.result = LaunchAllowingWineRefusals(what, [&] {
        if (m_wineRefusals > 0) {
            --m_wineRefusals;
            SetLastError(ERROR_INTERNAL_ERROR);
            return FALSE;
        }
        return create();
    });
    const DWORD error = GetLastError();
    if (launch.result) {
        launch.info = *info;
        // Opened while the process surely exists, so its exit code stays readable later.
        DuplicateHandle(GetCurrentProcess(), info->hProcess, GetCurrentProcess(), &launch.ownProcess, 0, FALSE,
                        DUPLICATE_SAME_ACCESS);
    }
    m_launches.push_back(launch);
    SetLastError(error);
    return launch.result;
}

BOOL LaunchRecorder::Record(LPCSTR application, LPSTR commandLine, LPSECURITY_ATTRIBUTES processAttributes,
                            LPSECURITY_ATTRIBUTES threadAttributes, BOOL inheritHandles, DWORD creationFlags,
                            LPVOID environment, LPCSTR directory, LPSTARTUPINFOA startup,
                            LPPROCESS_INFORMATION info)
{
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
    return Complete(launch, WideFromAnsi(application ? application : commandLine ? commandLine : ""), info, [&] {
        return m_hook.original()(application, commandLine, processAttributes, threadAttributes, inheritHandles,
                                 creationFlags, environment, directory, startup, info);
    });
}

BOOL LaunchRecorder::RecordWide(LPCWSTR application, LPWSTR commandLine, LPSECURITY_ATTRIBUTES processAttributes,
                                LPSECURITY_ATTRIBUTES threadAttributes, BOOL inheritHandles, DWORD creationFlags,
                                LPVOID environment, LPCWSTR directory, LPSTARTUPINFOW startup,
                                LPPROCESS_INFORMATION info)
{
    Launch launch;
    launch.wide = true;
    launch.applicationNull = application == nullptr;
    launch.wideApplication = application ? application : L"";
    launch.commandLineNull = commandLine == nullptr;
    launch.inheritHandles = inheritHandles != FALSE;
    launch.creationFlags = creationFlags;
    launch.environmentNull = environment == nullptr;
    launch.directoryNull = directory == nullptr;
    launch.wideDirectory = directory ? directory : L"";
    // Both records have the same layout but for the text pointers, which a zeroed record leaves null.
    if (startup)
        std::memcpy(&launch.startup, startup, sizeof(launch.startup));
    return Complete(launch, application ? application : commandLine ? commandLine : L"", info, [&] {
        return m_wideHook.original()(application, commandLine, processAttributes, threadAttributes,
                                     inheritHandles, creationFlags, environment, directory, startup, info);
    });
}

}  // namespace sktest
