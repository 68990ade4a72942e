#pragma once
// Exact accounting of what one module (SKControl.dll) obtains from the system, through its
// import address table: heap blocks from the C runtime, OLE Automation strings and arrays, and
// the process, thread and registry key handles it receives. Wine reports 0 for
// GetProcessHandleCount and PrivateUsage, so counting the module's own calls is the one leak
// measure that can fail. Destroy a watch before its module is unloaded.
#include "support/ImportHook.h"
#include "support/Processes.h"

#include <windows.h>
#include <oleauto.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace sktest {

// Net counts of what a module obtained from OLE Automation and gave back.
struct AutomationCounts {
    long bstrAllocs = 0, bstrFrees = 0;
    long arrayCopies = 0, arrayDestroys = 0;
    long arrayLocks = 0, arrayUnlocks = 0;
    long variantInits = 0, variantClears = 0;
    long variantClearCalls = 0;  // failed ones too
};

// Counts the module's SysAllocStringLen/SysFreeString, SafeArrayCopy/Destroy, SafeArrayLock/Unlock
// and VariantInit/VariantClear calls for its lifetime, and keeps the strings and array copies it
// obtained and has not given back. Its own requests (SysAllocStringLen, SafeArrayCopy) can be
// refused, as an exhausted heap would (null, E_OUTOFMEMORY).
class AutomationCounter {
public:
    // `refuse` is asked at each request; true turns it down.
    explicit AutomationCounter(HMODULE module, std::function<bool()> refuse = nullptr);
    AutomationCounter(const AutomationCounter&) = delete;
    AutomationCounter& operator=(const AutomationCounter&) = delete;

    // All eight imports were found and hooked.
    bool active() const;
    AutomationCounts counts() const { return m_counts; }
    void reset();
    // The last BSTR that SysFreeString was given, as text (empty when none).
    std::wstring lastFreedText() const { return m_lastFreed; }
    // BSTRs and array copies obtained under the counter and not given back.
    std::size_t liveObjects() const { return m_live.size(); }

private:
    std::function<bool()> m_refuse;
    AutomationCounts m_counts;
    std::wstring m_lastFreed;
    std::set<void*> m_live;
    ImportHook<decltype(&SysFreeString)> m_sysFreeString;
    ImportHook<decltype(&SafeArrayDestroy)> m_safeArrayDestroy;
    ImportHook<decltype(&SysAllocStringLen)> m_sysAllocStringLen;
    ImportHook<decltype(&SafeArrayCopy)> m_safeArrayCopy;
    ImportHook<decltype(&SafeArrayLock)> m_safeArrayLock;
    ImportHook<decltype(&SafeArrayUnlock)> m_safeArrayUnlock;
    ImportHook<decltype(&VariantInit)> m_variantInit;
    ImportHook<decltype(&VariantClear)> m_variantClear;
};

// Intercepts the module's msvcrt malloc, calloc, realloc, _strdup and free. The library's
// operator new and std::string reach the heap through these (the C++ runtime is linked
// statically into the DLL and calls malloc through the DLL's own import).
// Its OLE Automation requests (a BSTR, an array copy) count as allocation requests too, through an
// AutomationCounter, and are refused like one.
class AllocationWatch {
public:
    explicit AllocationWatch(HMODULE module);
    ~AllocationWatch();
    AllocationWatch(const AllocationWatch&) = delete;
    AllocationWatch& operator=(const AllocationWatch&) = delete;

    // All five heap imports were found and hooked.
    bool active() const;

    // Blocks (and their bytes) the module obtained since the watch began and has not freed yet.
    // Blocks obtained before the watch began and freed under it are not counted either way.
    std::size_t liveBlocks() const;
    std::size_t liveBytes() const;
    // BSTRs and array copies the module obtained under the watch and has not given back.
    std::size_t liveAutomationObjects() const { return m_automation->liveObjects(); }
    // Whether the OLE Automation imports were found and hooked.
    bool watchesAutomation() const { return m_automation->active(); }
    // The module's OLE Automation calls under the watch.
    const AutomationCounter& automation() const { return *m_automation; }

    // Allocation requests (malloc, calloc, _strdup, realloc to a non-zero size, a BSTR, an array
    // copy) made on the thread that armed the last failure (or created the watch) since then,
    // failed ones included.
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
    std::unique_ptr<AutomationCounter> m_automation;
};

// Intercepts the module's RegOpenKeyExA and RegCloseKey and keeps every call, in order.
class KeyWatch {
public:
    struct Call {
        bool open = false;    // RegOpenKeyExA; otherwise RegCloseKey
        HKEY root = nullptr;  // RegOpenKeyExA only
        std::string subKey;   // RegOpenKeyExA only
        LSTATUS status = ERROR_SUCCESS;
        HKEY key = nullptr;   // the key opened (on success) or closed
    };

    explicit KeyWatch(HMODULE module);
    KeyWatch(const KeyWatch&) = delete;
    KeyWatch& operator=(const KeyWatch&) = delete;

    bool active() const { return m_open.active() && m_close.active(); }
    const std::vector<Call>& calls() const { return m_calls; }
    void clear() { m_calls.clear(); }
    // Keys opened under the watch and not closed yet.
    std::size_t openKeys() const;
    unsigned long closeCalls() const;

private:
    std::vector<Call> m_calls;
    ImportHook<decltype(&RegOpenKeyExA)> m_open;
    ImportHook<decltype(&RegCloseKey)> m_close;
};

// Keeps the set of process, thread and registry key handles the module received and has not
// closed: its launches (through a LaunchRecorder) and CloseHandle calls, and a KeyWatch.
class HandleWatch {
public:
    explicit HandleWatch(HMODULE module);
    ~HandleWatch();
    HandleWatch(const HandleWatch&) = delete;
    HandleWatch& operator=(const HandleWatch&) = delete;

    // Whether the module imports `function` and the watch hooked it.
    bool watches(const char* function) const;

    // Process, thread and registry key handles received since the watch began and not yet passed
    // to CloseHandle / RegCloseKey by the module.
    std::size_t openHandles() const;
    unsigned long closeHandleCalls() const { return m_closeHandleCalls; }
    unsigned long regCloseKeyCalls() const { return m_keys.closeCalls(); }

    // Every launch the module made since the watch began.
    const std::vector<Launch>& launches() const { return m_launches.launches(); }

    // Asked of the system rather than of the count: how many handles of this process still name
    // a launched process or thread (see HandlesTo).
    std::size_t launchHandlesStillOpen() const { return HandlesTo(launches()).size(); }
    // The same, the process handle of the most recent launch excepted (see HandlesToAllButTheKeptProcess).
    std::size_t launchHandlesStillOpenButTheKeptProcess() const { return HandlesToAllButTheKeptProcess(launches()).size(); }
    // How many launched processes are still running, after waiting up to waitMs for them to end
    // (a client ends shortly after its window).
    std::size_t processesRunning(DWORD waitMs = 0) const;
    // Ends every launched process that still runs (clean-up after a failed test); their number.
    std::size_t TerminateRunning() const { return m_launches.EndRunning(); }

private:
    mutable std::size_t m_seenLaunches = 0;
    mutable std::set<HANDLE> m_open;  // launch handles not closed yet
    unsigned long m_closeHandleCalls = 0;
    LaunchRecorder m_launches;
    KeyWatch m_keys;
    ImportHook<decltype(&CloseHandle)> m_closeHandle;

    // Takes the handles of launches made since the last look into m_open.
    void NoteLaunches() const;
};

// The host's working set in bytes (filled by Wine, unlike PrivateUsage).
std::size_t HostWorkingSet();

}  // namespace sktest
