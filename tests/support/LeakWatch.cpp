#include "support/LeakWatch.h"

#include <oleauto.h>
#include <psapi.h>

#include <cerrno>
#include <cstring>
#include <set>
#include <string>
#include <unordered_map>

namespace sktest {

namespace {

// Serialises the replacement functions against the test's own queries; the library has no
// thread of its own, but the runtime's start-up code in another thread may allocate.
class Lock {
public:
    Lock() { InitializeCriticalSection(&m_cs); }
    ~Lock() { DeleteCriticalSection(&m_cs); }
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;
    void enter() { EnterCriticalSection(&m_cs); }
    void leave() { LeaveCriticalSection(&m_cs); }

private:
    CRITICAL_SECTION m_cs;
};

class Guard {
public:
    explicit Guard(Lock& lock) : m_lock(lock) { m_lock.enter(); }
    ~Guard() { m_lock.leave(); }
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;

private:
    Lock& m_lock;
};

}  // namespace

// ---------------------------------------------------------------------------------------------
// Heap blocks

struct AllocationWatch::State {
    mutable Lock lock;
    std::unordered_map<void*, std::size_t> live;
    std::size_t liveBytes = 0;
    DWORD countingThread = 0;
    unsigned long calls = 0;
    unsigned long failAt = 0;
    unsigned long injected = 0;

    void* (__cdecl* realMalloc)(std::size_t) = nullptr;
    void* (__cdecl* realCalloc)(std::size_t, std::size_t) = nullptr;
    void* (__cdecl* realRealloc)(void*, std::size_t) = nullptr;
    char* (__cdecl* realStrdup)(const char*) = nullptr;
    void (__cdecl* realFree)(void*) = nullptr;
    std::set<void*> liveAutomation;
    decltype(&SysAllocStringLen) realSysAllocStringLen = &SysAllocStringLen;
    decltype(&SysFreeString) realSysFreeString = &SysFreeString;
    decltype(&SafeArrayCopy) realSafeArrayCopy = &SafeArrayCopy;
    decltype(&SafeArrayDestroy) realSafeArrayDestroy = &SafeArrayDestroy;

    // Counts one request; true when this one is to fail.
    bool Refuse()
    {
        Guard guard(lock);
        if (GetCurrentThreadId() != countingThread)
            return false;
        ++calls;
        if (failAt != 0 && calls == failAt) {
            ++injected;
            return true;
        }
        return false;
    }
    void Add(void* block, std::size_t size)
    {
        if (!block)
            return;
        Guard guard(lock);
        live[block] = size;
        liveBytes += size;
    }
    void Remove(void* block)
    {
        if (!block)
            return;
        Guard guard(lock);
        auto it = live.find(block);
        if (it == live.end())
            return;  // obtained before the watch began
        liveBytes -= it->second;
        live.erase(it);
    }
};

namespace {

AllocationWatch::State* g_heap = nullptr;

void* __cdecl WatchedMalloc(std::size_t size)
{
    if (g_heap->Refuse()) {
        errno = ENOMEM;
        return nullptr;
    }
    void* block = g_heap->realMalloc(size);
    g_heap->Add(block, size);
    return block;
}

void* __cdecl WatchedCalloc(std::size_t count, std::size_t size)
{
    if (g_heap->Refuse()) {
        errno = ENOMEM;
        return nullptr;
    }
    void* block = g_heap->realCalloc(count, size);
    g_heap->Add(block, count * size);
    return block;
}

void* __cdecl WatchedRealloc(void* block, std::size_t size)
{
    // realloc to size 0 frees the block; it is no request for memory.
    if (size != 0 && g_heap->Refuse()) {
        errno = ENOMEM;
        return nullptr;  // the old block stays valid, as with a real failure
    }
    void* moved = g_heap->realRealloc(block, size);
    if (size == 0 || moved != nullptr) {
        g_heap->Remove(block);
        g_heap->Add(moved, size);
    }
    return moved;
}

char* __cdecl WatchedStrdup(const char* text)
{
    if (g_heap->Refuse()) {
        errno = ENOMEM;
        return nullptr;
    }
    char* copy = g_heap->realStrdup(text);
    if (copy)
        g_heap->Add(copy, std::strlen(copy) + 1);
    return copy;
}

void __cdecl WatchedFree(void* block)
{
    g_heap->Remove(block);
    g_heap->realFree(block);
}

BSTR WINAPI WatchedSysAllocStringLen(const OLECHAR* text, UINT length)
{
    if (g_heap->Refuse())
        return nullptr;
    BSTR result = g_heap->realSysAllocStringLen(text, length);
    if (result) {
        Guard guard(g_heap->lock);
        g_heap->liveAutomation.insert(result);
    }
    return result;
}

void WINAPI WatchedSysFreeString(BSTR text)
{
    {
        Guard guard(g_heap->lock);
        g_heap->liveAutomation.erase(text);
    }
    g_heap->realSysFreeString(text);
}

HRESULT WINAPI WatchedSafeArrayCopy(SAFEARRAY* source, SAFEARRAY** copy)
{
    if (g_heap->Refuse())
        return E_OUTOFMEMORY;
    HRESULT hr = g_heap->realSafeArrayCopy(source, copy);
    if (SUCCEEDED(hr) && *copy) {
        Guard guard(g_heap->lock);
        g_heap->liveAutomation.insert(*copy);
    }
    return hr;
}

HRESULT WINAPI WatchedSafeArrayDestroy(SAFEARRAY* array)
{
    HRESULT hr = g_heap->realSafeArrayDestroy(array);
    if (SUCCEEDED(hr)) {
        Guard guard(g_heap->lock);
        g_heap->liveAutomation.erase(array);
    }
    return hr;
}

template <class F>
bool Patch(std::vector<std::unique_ptr<ImportPatch>>& patches, HMODULE module, const char* dll, const char* function,
           void* replacement, F& original)
{
    auto patch = std::make_unique<ImportPatch>(module, dll, function, replacement);
    if (patch->active()) {
        original = patch->original<F>();
        patches.push_back(std::move(patch));
        return true;
    }
    return false;
}

}  // namespace

AllocationWatch::AllocationWatch(HMODULE module) : m_state(std::make_unique<State>())
{
    m_state->countingThread = GetCurrentThreadId();
    g_heap = m_state.get();
    // The real functions are known before any slot points at a replacement that calls them.
    HMODULE crt = GetModuleHandleA("msvcrt.dll");
    m_state->realMalloc = reinterpret_cast<decltype(m_state->realMalloc)>(reinterpret_cast<void*>(GetProcAddress(crt, "malloc")));
    m_state->realCalloc = reinterpret_cast<decltype(m_state->realCalloc)>(reinterpret_cast<void*>(GetProcAddress(crt, "calloc")));
    m_state->realRealloc = reinterpret_cast<decltype(m_state->realRealloc)>(reinterpret_cast<void*>(GetProcAddress(crt, "realloc")));
    m_state->realStrdup = reinterpret_cast<decltype(m_state->realStrdup)>(reinterpret_cast<void*>(GetProcAddress(crt, "_strdup")));
    m_state->realFree = reinterpret_cast<decltype(m_state->realFree)>(reinterpret_cast<void*>(GetProcAddress(crt, "free")));
    // free first: a block allocated through a patched slot must never reach an unpatched free.
    Patch(m_patches, module, "msvcrt.dll", "free", reinterpret_cast<void*>(&WatchedFree), m_state->realFree);
    Patch(m_patches, module, "msvcrt.dll", "malloc", reinterpret_cast<void*>(&WatchedMalloc), m_state->realMalloc);
    Patch(m_patches, module, "msvcrt.dll", "calloc", reinterpret_cast<void*>(&WatchedCalloc), m_state->realCalloc);
    Patch(m_patches, module, "msvcrt.dll", "realloc", reinterpret_cast<void*>(&WatchedRealloc), m_state->realRealloc);
    Patch(m_patches, module, "msvcrt.dll", "_strdup", reinterpret_cast<void*>(&WatchedStrdup), m_state->realStrdup);
    const std::size_t heapPatches = m_patches.size();
    State& st = *m_state;
    Patch(m_patches, module, "oleaut32.dll", "SysFreeString", reinterpret_cast<void*>(&WatchedSysFreeString),
          st.realSysFreeString);
    Patch(m_patches, module, "oleaut32.dll", "SafeArrayDestroy", reinterpret_cast<void*>(&WatchedSafeArrayDestroy),
          st.realSafeArrayDestroy);
    Patch(m_patches, module, "oleaut32.dll", "SysAllocStringLen", reinterpret_cast<void*>(&WatchedSysAllocStringLen),
          st.realSysAllocStringLen);
    Patch(m_patches, module, "oleaut32.dll", "SafeArrayCopy", reinterpret_cast<void*>(&WatchedSafeArrayCopy),
          st.realSafeArrayCopy);
    m_heapPatches = heapPatches;
    m_automationPatched = m_patches.size() == heapPatches + 4;
}

AllocationWatch::~AllocationWatch()
{
    // Allocating slots go back before free, the reverse of the patching.
    while (!m_patches.empty())
        m_patches.pop_back();
    g_heap = nullptr;
}

bool AllocationWatch::active() const { return m_heapPatches == 5; }

std::size_t AllocationWatch::liveAutomationObjects() const
{
    Guard guard(m_state->lock);
    return m_state->liveAutomation.size();
}

std::size_t AllocationWatch::liveBlocks() const
{
    Guard guard(m_state->lock);
    return m_state->live.size();
}

std::size_t AllocationWatch::liveBytes() const
{
    Guard guard(m_state->lock);
    return m_state->liveBytes;
}

unsigned long AllocationWatch::allocationCalls() const
{
    Guard guard(m_state->lock);
    return m_state->calls;
}

void AllocationWatch::FailAt(unsigned long n)
{
    Guard guard(m_state->lock);
    m_state->countingThread = GetCurrentThreadId();
    m_state->calls = 0;
    m_state->injected = 0;
    m_state->failAt = n;
}

unsigned long AllocationWatch::failuresInjected() const
{
    Guard guard(m_state->lock);
    return m_state->injected;
}

// ---------------------------------------------------------------------------------------------
// Handles

struct HandleWatch::State {
    mutable Lock lock;
    std::set<HANDLE> open;
    std::vector<LaunchRecord> launches;
    unsigned long closeHandleCalls = 0;
    unsigned long regCloseKeyCalls = 0;
    std::set<std::string> patched;

    decltype(&CreateProcessA) realCreateProcess = &CreateProcessA;
    decltype(&CloseHandle) realCloseHandle = &CloseHandle;
    decltype(&RegOpenKeyExA) realRegOpenKey = &RegOpenKeyExA;
    decltype(&RegCloseKey) realRegCloseKey = &RegCloseKey;
};

namespace {

HandleWatch::State* g_handles = nullptr;

BOOL WINAPI WatchedCreateProcessA(LPCSTR application, LPSTR commandLine, LPSECURITY_ATTRIBUTES processAttributes,
                                  LPSECURITY_ATTRIBUTES threadAttributes, BOOL inheritHandles, DWORD flags,
                                  LPVOID environment, LPCSTR directory, LPSTARTUPINFOA startup,
                                  LPPROCESS_INFORMATION info)
{
    BOOL ok = g_handles->realCreateProcess(application, commandLine, processAttributes, threadAttributes,
                                           inheritHandles, flags, environment, directory, startup, info);
    if (ok) {
        Guard guard(g_handles->lock);
        g_handles->open.insert(info->hProcess);
        g_handles->open.insert(info->hThread);
        g_handles->launches.push_back({info->hProcess, info->hThread, info->dwProcessId, info->dwThreadId});
    }
    return ok;
}

BOOL WINAPI WatchedCloseHandle(HANDLE handle)
{
    {
        Guard guard(g_handles->lock);
        ++g_handles->closeHandleCalls;
        g_handles->open.erase(handle);
    }
    return g_handles->realCloseHandle(handle);
}

LSTATUS WINAPI WatchedRegOpenKeyExA(HKEY parent, LPCSTR subKey, DWORD options, REGSAM access, PHKEY result)
{
    LSTATUS status = g_handles->realRegOpenKey(parent, subKey, options, access, result);
    if (status == ERROR_SUCCESS) {
        Guard guard(g_handles->lock);
        g_handles->open.insert(reinterpret_cast<HANDLE>(*result));
    }
    return status;
}

LSTATUS WINAPI WatchedRegCloseKey(HKEY key)
{
    {
        Guard guard(g_handles->lock);
        ++g_handles->regCloseKeyCalls;
        g_handles->open.erase(reinterpret_cast<HANDLE>(key));
    }
    return g_handles->realRegCloseKey(key);
}

bool StillNamesProcess(HANDLE handle, DWORD processId)
{
    DWORD flags = 0;
    return GetHandleInformation(handle, &flags) && GetProcessId(handle) == processId;
}

bool StillNamesThread(HANDLE handle, DWORD threadId)
{
    DWORD flags = 0;
    return GetHandleInformation(handle, &flags) && GetThreadId(handle) == threadId;
}

}  // namespace

HandleWatch::HandleWatch(HMODULE module) : m_state(std::make_unique<State>())
{
    g_handles = m_state.get();
    State& st = *m_state;
    auto note = [&st](const char* function, bool patched) {
        if (patched)
            st.patched.insert(function);
    };
    note("CreateProcessA", Patch(m_patches, module, "kernel32.dll", "CreateProcessA",
                                 reinterpret_cast<void*>(&WatchedCreateProcessA), st.realCreateProcess));
    note("CloseHandle", Patch(m_patches, module, "kernel32.dll", "CloseHandle",
                              reinterpret_cast<void*>(&WatchedCloseHandle), st.realCloseHandle));
    note("RegOpenKeyExA", Patch(m_patches, module, "advapi32.dll", "RegOpenKeyExA",
                                reinterpret_cast<void*>(&WatchedRegOpenKeyExA), st.realRegOpenKey));
    note("RegCloseKey", Patch(m_patches, module, "advapi32.dll", "RegCloseKey",
                              reinterpret_cast<void*>(&WatchedRegCloseKey), st.realRegCloseKey));
}

HandleWatch::~HandleWatch()
{
    m_patches.clear();
    g_handles = nullptr;
}

bool HandleWatch::watches(const char* function) const
{
    return m_state->patched.count(function) != 0;
}

std::size_t HandleWatch::openHandles() const
{
    Guard guard(m_state->lock);
    return m_state->open.size();
}

unsigned long HandleWatch::closeHandleCalls() const
{
    Guard guard(m_state->lock);
    return m_state->closeHandleCalls;
}

unsigned long HandleWatch::regCloseKeyCalls() const
{
    Guard guard(m_state->lock);
    return m_state->regCloseKeyCalls;
}

std::vector<LaunchRecord> HandleWatch::launches() const
{
    Guard guard(m_state->lock);
    return m_state->launches;
}

void HandleWatch::ForgetLaunches()
{
    Guard guard(m_state->lock);
    m_state->launches.clear();
}

std::size_t HandleWatch::launchHandlesStillOpen() const
{
    std::size_t count = 0;
    for (const LaunchRecord& launch : launches()) {
        count += StillNamesProcess(launch.process, launch.processId) ? 1 : 0;
        count += StillNamesThread(launch.thread, launch.threadId) ? 1 : 0;
    }
    return count;
}

namespace {
// A handle of our own to a launched process, or null when it has ended and is gone.
HANDLE OpenRunning(DWORD processId)
{
    HANDLE process = OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processId);
    if (process && WaitForSingleObject(process, 0) != WAIT_TIMEOUT) {
        CloseHandle(process);
        return nullptr;
    }
    return process;
}
}  // namespace

std::size_t HandleWatch::processesRunning(DWORD waitMs) const
{
    const ULONGLONG deadline = GetTickCount64() + waitMs;
    std::size_t count = 0;
    for (const LaunchRecord& launch : launches()) {
        if (HANDLE process = OpenRunning(launch.processId)) {
            const ULONGLONG now = GetTickCount64();
            if (WaitForSingleObject(process, now < deadline ? DWORD(deadline - now) : 0) == WAIT_TIMEOUT)
                ++count;
            CloseHandle(process);
        }
    }
    return count;
}

std::size_t HandleWatch::TerminateRunning() const
{
    std::size_t count = 0;
    for (const LaunchRecord& launch : launches()) {
        if (HANDLE process = OpenRunning(launch.processId)) {
            ++count;
            TerminateProcess(process, 1);
            WaitForSingleObject(process, 5000);
            CloseHandle(process);
        }
    }
    return count;
}

std::size_t HostWorkingSet()
{
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof(counters);
    if (!GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof(counters)))
        return 0;
    return counters.WorkingSetSize;
}

}  // namespace sktest
