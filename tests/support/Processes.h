#pragma once
// The processes a test launches or watches being launched: one way to end them, one scan for the
// handles that still name them, and a recorder of the launches a module (SKControl.dll) makes.
#include "support/ImportHook.h"

#include <windows.h>

#include <string>
#include <vector>

namespace sktest {

// The exit code a test gives a process it ends, distinct from the library's (1).
constexpr UINT REAPED_EXIT_CODE = 0xDEAD;

bool IsRunning(HANDLE process);
// Ends `process` if it still runs and waits (up to waitMs) for its end; true when it has ended.
bool EndProcess(HANDLE process, UINT exitCode = REAPED_EXIT_CODE, DWORD waitMs = 10000);
// The exit code once the process has ended (waits loosely); STILL_ACTIVE if it did not end.
DWORD ExitCodeAfterEnd(HANDLE process, DWORD timeoutMs = 10000);

// Ends every console host (conhost.exe) whose creator has ended; their number. Wine 8 leaves the
// console host of a console program that was terminated early running, and that host keeps the
// standard output the program had from its launcher: a test's pipe, which then never ends.
std::size_t EndOrphanedConsoleHosts();

// Every handle value open in this process, each value asked in turn (Wine reports no handle
// count). Records a test failure when the open handles reach so high that the scan may miss some.
std::vector<HANDLE> OpenHandleValues();

// One CreateProcessA or CreateProcessW call of the module, as it made it.
struct Launch {
    bool wide = false;            // made with CreateProcessW: the paths are in the wide members
    std::wstring wideApplication;
    std::wstring wideDirectory;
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
    PROCESS_INFORMATION info{};   // the handles the module received
    HANDLE ownProcess = nullptr;  // the test's own handle, opened at once: exit code, and clean-up
};

// Handles of this process, other than the test's own, that still name a launched process or its
// first thread: the ones the module failed to close.
std::vector<HANDLE> HandlesTo(const std::vector<Launch>& launches);
// The same, but for the one handle the library keeps: the process handle it received for its most
// recent launch (launches.back()), which it holds for SKControlGetClientProcess until its next
// launch or its control object's end. Any other handle to that launch still counts.
std::vector<HANDLE> HandlesToAllButTheKeptProcess(const std::vector<Launch>& launches);

// Intercepts CreateProcessA and CreateProcessW in a module while it lives; a launch that Wine refused
// before it ran is tried again (support/WineLaunch.h). Every process launched through it is
// ended, if still running, when the recorder goes, so no test leaves one behind.
class LaunchRecorder {
public:
    explicit LaunchRecorder(HMODULE module);
    ~LaunchRecorder();
    LaunchRecorder(const LaunchRecorder&) = delete;
    LaunchRecorder& operator=(const LaunchRecorder&) = delete;

    // The ANSI launch is hooked (a module that imports no CreateProcessW launches nothing with it).
    bool active() const { return m_hook.active(); }
    bool wideActive() const { return m_wideHook.active(); }
    const std::vector<Launch>& launches() const { return m_launches; }
    // Later calls are recorded but fail with `error` without launching anything.
    void FailLaunches(DWORD error) { m_failWith = error; }
    // The next `times` launches are refused as Wine refuses one now and then (ERROR_INTERNAL_ERROR,
    // nothing started), below the recorder's own retry of that refusal.
    void RefuseLikeWine(int times) { m_wineRefusals = times; }
    // Ends every launched process that still runs; their number.
    std::size_t EndRunning() const;
    // Ends what still runs and closes the test's own handles.
    void KillAll();

private:
    BOOL Record(LPCSTR, LPSTR, LPSECURITY_ATTRIBUTES, LPSECURITY_ATTRIBUTES, BOOL, DWORD, LPVOID, LPCSTR,
                LPSTARTUPINFOA, LPPROCESS_INFORMATION);
    BOOL RecordWide(LPCWSTR, LPWSTR, LPSECURITY_ATTRIBUTES, LPSECURITY_ATTRIBUTES, BOOL, DWORD, LPVOID, LPCWSTR,
                    LPSTARTUPINFOW, LPPROCESS_INFORMATION);
    // Fails the launch when told to, or makes it through `create`; records the outcome.
    template <class Create>
    BOOL Complete(Launch& launch, const std::wstring& what, LPPROCESS_INFORMATION info, Create create);

    std::vector<Launch> m_launches;
    DWORD m_failWith = 0;
    int m_wineRefusals = 0;
    ImportHook<decltype(&CreateProcessA)> m_hook;
    ImportHook<decltype(&CreateProcessW)> m_wideHook;
};

}  // namespace sktest
