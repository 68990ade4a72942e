#pragma once
// Exact accounting of what one module (SKControl.dll) obtains from the system, through its
// import address table: heap blocks from the C runtime, and the process, thread and registry key
// handles it receives. Wine reports 0 for GetProcessHandleCount and PrivateUsage, so counting the
// module's own calls is the one leak measure that can fail.
//
// At most one watch of each kind exists at a time (the replacement functions are plain functions
// that find their watch through a global). Destroy a watch before its module is unloaded.
#include "support/ImportPatch.h"

#include <windows.h>

#include <cstddef>
#include <memory>
#include <vector>

namespace sktest {

// Intercepts the module's msvcrt malloc, calloc, realloc, _strdup and free. The library's
// operator new and std::string reach the heap through these (the C++ runtime is linked
// statically into the DLL and calls malloc through the DLL's own import).
// Where the module imports them, also OLE Automation's SysAllocStringLen and SafeArrayCopy (the
// library's own requests for a BSTR or an array copy) with SysFreeString and SafeArrayDestroy:
// they count as allocation requests too and are refused like one (null, E_OUTOFMEMORY).
class AllocationWatch {
public:
    explicit AllocationWatch(HMODULE module);
    ~AllocationWatch();
    AllocationWatch(const AllocationWatch&) = delete;
    AllocationWatch& operator=(const AllocationWatch&) = delete;

    // All five heap imports were found and patched.
    bool active() const;

    // Blocks (and their bytes) the module obtained since the watch began and has not freed yet.
    // Blocks obtained before the watch began and freed under it are not counted either way.
    std::size_t liveBlocks() const;
    std::size_t liveBytes() const;
    // BSTRs and array copies the module obtained under the watch and has not given back.
    std::size_t liveAutomationObjects() const;
    // Whether the OLE Automation imports were found and patched.
    bool watchesAutomation() const { return m_automationPatched; }

    // Allocation requests (malloc, calloc, _strdup, realloc to a non-zero size) made on the thread
    // that armed the last failure (or created the watch) since then, failed ones included.
    unsigned long allocationCalls() const;

    // Makes the nth allocation request from now on this thread fail (1 = the next one), as an
    // exhausted heap would: null, errno ENOMEM. Only that one: the requests after it succeed.
    // (Refusing every later request too is no usable test with this runtime: the C++ runtime's
    // emergency exception pool takes a lock that the thread library creates with malloc on first
    // use, and a refused lock creation throws again, without end.) 0 disarms. Resets
    // allocationCalls() and failuresInjected().
    void FailAt(unsigned long n);
    // How many requests the armed failure has turned down so far.
    unsigned long failuresInjected() const;

    struct State;

private:
    std::unique_ptr<State> m_state;
    std::vector<std::unique_ptr<ImportPatch>> m_patches;
    std::size_t m_heapPatches = 0;
    bool m_automationPatched = false;
};

// What one successful CreateProcessA of the module handed it.
struct LaunchRecord {
    HANDLE process = nullptr;
    HANDLE thread = nullptr;
    DWORD processId = 0;
    DWORD threadId = 0;
};

// Intercepts the module's CreateProcessA, CloseHandle, RegOpenKeyExA and RegCloseKey, and keeps
// the set of handles the module received and has not closed.
class HandleWatch {
public:
    explicit HandleWatch(HMODULE module);
    ~HandleWatch();
    HandleWatch(const HandleWatch&) = delete;
    HandleWatch& operator=(const HandleWatch&) = delete;

    // Whether the module imports `function` and the watch patched it.
    bool watches(const char* function) const;

    // Process, thread and registry key handles received since the watch began and not yet passed
    // to CloseHandle / RegCloseKey by the module.
    std::size_t openHandles() const;
    unsigned long closeHandleCalls() const;
    unsigned long regCloseKeyCalls() const;

    // Every launch the module made since the watch began (or since ForgetLaunches).
    std::vector<LaunchRecord> launches() const;
    void ForgetLaunches();

    // Asked of the system rather than of the count: how many of the launch handles still name
    // the launched process or thread (GetHandleInformation succeeds and GetProcessId /
    // GetThreadId gives the launched id, so a handle value reused for something else is no hit).
    std::size_t launchHandlesStillOpen() const;
    // How many launched processes are still running, after waiting up to waitMs for them to end
    // (a client ends shortly after its window).
    std::size_t processesRunning(DWORD waitMs = 0) const;
    // Ends every launched process that still runs (clean-up after a failed test); their number.
    std::size_t TerminateRunning() const;

    struct State;

private:
    std::unique_ptr<State> m_state;
    std::vector<std::unique_ptr<ImportPatch>> m_patches;
};

// The host's working set in bytes (filled by Wine, unlike PrivateUsage).
std::size_t HostWorkingSet();

}  // namespace sktest
