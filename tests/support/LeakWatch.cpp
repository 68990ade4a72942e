#include "support/LeakWatch.h"

#include <psapi.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <unordered_map>

namespace sktest {

// ---------------------------------------------------------------------------------------------
// OLE Automation

AutomationCounter::AutomationCounter(HMODULE module, std::function<bool()> refuse)
    : m_refuse(std::move(refuse)),
      // The releasing functions first: an object obtained through a hook must never reach an
      // unhooked release, nor the other way round when the hooks go.
      m_sysFreeString(module, "oleaut32.dll", "SysFreeString",
                      [this](BSTR text) {
                          if (text) {
                              ++m_counts.bstrFrees;
                              m_lastFreed.assign(text, SysStringLen(text));
                              m_live.erase(text);
                          }
                          m_sysFreeString.original()(text);
                      }),
      m_safeArrayDestroy(module, "oleaut32.dll", "SafeArrayDestroy",
                         [this](SAFEARRAY* array) {
                             HRESULT hr = m_safeArrayDestroy.original()(array);
                             if (SUCCEEDED(hr) && array) {
                                 ++m_counts.arrayDestroys;
                                 m_live.erase(array);
                             }
                             return hr;
                         }),
      m_sysAllocStringLen(module, "oleaut32.dll", "SysAllocStringLen",
                          [this](const OLECHAR* text, UINT length) -> BSTR {
                              if (m_refuse && m_refuse())
                                  return nullptr;
                              BSTR result = m_sysAllocStringLen.original()(text, length);
                              if (result) {
                                  ++m_counts.bstrAllocs;
                                  m_live.insert(result);
                              }
                              return result;
                          }),
      m_safeArrayCopy(module, "oleaut32.dll", "SafeArrayCopy",
                      [this](SAFEARRAY* array, SAFEARRAY** copy) -> HRESULT {
                          if (m_refuse && m_refuse())
                              return E_OUTOFMEMORY;
                          HRESULT hr = m_safeArrayCopy.original()(array, copy);
                          if (SUCCEEDED(hr) && copy && *copy) {
                              ++m_counts.arrayCopies;
                              m_live.insert(*copy);
                          }
                          return hr;
                      }),
      m_safeArrayLock(module, "oleaut32.dll", "SafeArrayLock",
                      [this](SAFEARRAY* array) {
                          HRESULT hr = m_safeArrayLock.original()(array);
                          if (SUCCEEDED(hr))
                              ++m_counts.arrayLocks;
                          return hr;
                      }),
      m_safeArrayUnlock(module, "oleaut32.dll", "SafeArrayUnlock",
                        [this](SAFEARRAY* array) {
                            HRESULT hr = m_safeArrayUnlock.original()(array);
                            if (SUCCEEDED(hr))
                                ++m_counts.arrayUnlocks;
                            return hr;
                        }),
      m_variantInit(module, "oleaut32.dll", "VariantInit",
                    [this](VARIANTARG* value) {
                        ++m_counts.variantInits;
                        m_variantInit.original()(value);
                    }),
      m_variantClear(module, "oleaut32.dll", "VariantClear",
                     [this](VARIANTARG* value) {
                         HRESULT hr = m_variantClear.original()(value);
                         ++m_counts.variantClearCalls;
                         if (SUCCEEDED(hr))
                             ++m_counts.variantClears;
                         return hr;
                     })
{
}

bool AutomationCounter::active() const
{
    return m_sysFreeString.active() && m_safeArrayDestroy.active() && m_sysAllocStringLen.active() &&
           m_safeArrayCopy.active() && m_safeArrayLock.active() && m_safeArrayUnlock.active() &&
           m_variantInit.active() && m_variantClear.active();
}

void AutomationCounter::reset()
{
    m_counts = AutomationCounts{};
    m_lastFreed.clear();
}

// ---------------------------------------------------------------------------------------------
// Heap blocks

namespace {

// Serialises the handlers against the test's own queries; the library has no thread of its own,
// but the runtime's start-up code in another thread may allocate.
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

struct AllocationWatch::State {
    mutable Lock lock;
    std::unordered_map<void*, std::size_t> live;
    std::size_t liveBytes = 0;
    DWORD countingThread = GetCurrentThreadId();
    unsigned long calls = 0;
    unsigned long failAt = 0;
    unsigned long injected = 0;

    // free first: a block allocated through a hooked slot must never reach an unhooked free
    // (members go in the reverse order, so the allocating slots go back before free).
    // The runtime declares its allocators with attributes (malloc, alloc_size) that a type does not
    // keep; the calling convention stays.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wignored-attributes"
    ImportHook<decltype(&free)> freeHook;
    ImportHook<decltype(&malloc)> mallocHook;
    ImportHook<decltype(&calloc)> callocHook;
    ImportHook<decltype(&realloc)> reallocHook;
    ImportHook<decltype(&_strdup)> strdupHook;
#pragma GCC diagnostic pop

    explicit State(HMODULE module)
        : freeHook(module, "msvcrt.dll", "free",
               [this](void* block) {
                   Remove(block);
                   freeHook.original()(block);
               }),
          mallocHook(module, "msvcrt.dll", "malloc",
                 [this](std::size_t size) -> void* {
                     if (Refuse()) {
                         errno = ENOMEM;
                         return nullptr;
                     }
                     void* block = mallocHook.original()(size);
                     Add(block, size);
                     return block;
                 }),
          callocHook(module, "msvcrt.dll", "calloc",
                 [this](std::size_t count, std::size_t size) -> void* {
                     if (Refuse()) {
                         errno = ENOMEM;
                         return nullptr;
                     }
                     void* block = callocHook.original()(count, size);
                     Add(block, count * size);
                     return block;
                 }),
          reallocHook(module, "msvcrt.dll", "realloc",
                  [this](void* block, std::size_t size) -> void* {
                      // realloc to size 0 frees the block; it is no request for memory.
                      if (size != 0 && Refuse()) {
                          errno = ENOMEM;
                          return nullptr;  // the old block stays valid, as with a real failure
                      }
                      void* moved = reallocHook.original()(block, size);
                      if (size == 0 || moved != nullptr) {
                          Remove(block);
                          Add(moved, size);
                      }
                      return moved;
                  }),
          strdupHook(module, "msvcrt.dll", "_strdup",
                 [this](const char* text) -> char* {
                     if (Refuse()) {
                         errno = ENOMEM;
                         return nullptr;
                     }
                     char* copy = strdupHook.original()(text);
                     if (copy)
                         Add(copy, std::strlen(copy) + 1);
                     return copy;
                 })
    {
    }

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

AllocationWatch::AllocationWatch(HMODULE module) : m_state(std::make_unique<State>(module))
{
    State* state = m_state.get();
    m_automation = std::make_unique<AutomationCounter>(module, [state] { return state->Refuse(); });
}

// The automation hooks go first: they count into the state.
AllocationWatch::~AllocationWatch() { m_automation.reset(); }

bool AllocationWatch::active() const
{
    return m_state->freeHook.active() && m_state->mallocHook.active() && m_state->callocHook.active() &&
           m_state->reallocHook.active() && m_state->strdupHook.active();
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
// Registry keys

KeyWatch::KeyWatch(HMODULE module)
    : m_open(module, "advapi32.dll", "RegOpenKeyExA",
             [this](HKEY root, LPCSTR subKey, DWORD options, REGSAM access, PHKEY result) {
                 LSTATUS status = m_open.original()(root, subKey, options, access, result);
                 Call call;
                 call.open = true;
                 call.root = root;
                 call.subKey = subKey ? subKey : "";
                 call.status = status;
                 call.key = status == ERROR_SUCCESS ? *result : nullptr;
                 m_calls.push_back(call);
                 return status;
             }),
      m_close(module, "advapi32.dll", "RegCloseKey",
              [this](HKEY key) {
                  Call call;
                  call.key = key;
                  call.status = m_close.original()(key);
                  m_calls.push_back(call);
                  return call.status;
              })
{
}

std::size_t KeyWatch::openKeys() const
{
    std::set<HKEY> open;
    for (const Call& call : m_calls) {
        if (call.open && call.status == ERROR_SUCCESS)
            open.insert(call.key);
        else if (!call.open)
            open.erase(call.key);
    }
    return open.size();
}

unsigned long KeyWatch::closeCalls() const
{
    unsigned long count = 0;
    for (const Call& call : m_calls)
        count += call.open ? 0 : 1;
    return count;
}

// ---------------------------------------------------------------------------------------------
// Handles

HandleWatch::HandleWatch(HMODULE module)
    : m_launches(module),
      m_keys(module),
      m_closeHandle(module, "kernel32.dll", "CloseHandle", [this](HANDLE handle) {
          NoteLaunches();
          ++m_closeHandleCalls;
          m_open.erase(handle);
          return m_closeHandle.original()(handle);
      })
{
}

HandleWatch::~HandleWatch() = default;

void HandleWatch::NoteLaunches() const
{
    const std::vector<Launch>& all = m_launches.launches();
    for (; m_seenLaunches < all.size(); ++m_seenLaunches) {
        const Launch& launch = all[m_seenLaunches];
        if (launch.result) {
            m_open.insert(launch.info.hProcess);
            m_open.insert(launch.info.hThread);
        }
    }
}

bool HandleWatch::watches(const char* function) const
{
    const std::string name = function;
    if (name == "CreateProcessA")
        return m_launches.active();
    if (name == "CloseHandle")
        return m_closeHandle.active();
    if (name == "RegOpenKeyExA" || name == "RegCloseKey")
        return m_keys.active();
    return false;
}

std::size_t HandleWatch::openHandles() const
{
    NoteLaunches();
    return m_open.size() + m_keys.openKeys();
}

std::size_t HandleWatch::processesRunning(DWORD waitMs) const
{
    const ULONGLONG deadline = GetTickCount64() + waitMs;
    std::size_t count = 0;
    for (const Launch& launch : launches()) {
        if (!launch.ownProcess)
            continue;
        const ULONGLONG now = GetTickCount64();
        if (WaitForSingleObject(launch.ownProcess, now < deadline ? DWORD(deadline - now) : 0) == WAIT_TIMEOUT)
            ++count;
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
