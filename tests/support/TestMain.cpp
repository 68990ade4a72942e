// The main function of every test program: GoogleTest's, plus a wait at the end for threads that
// are still starting.
//
// On Windows GoogleTest starts a watcher thread the first time a thread uses one of its
// thread-locals (SCOPED_TRACE and failure reports do). A test that ends a few milliseconds later
// can make the program exit while that thread is still being set up, and Wine's process exit then
// crashes inside the new thread (SIGSEGV). So before returning, the program waits until every other
// thread of the process has passed its start-up, which the loader marks by calling the TLS callback
// below on that thread.
#include <windows.h>
#include <tlhelp32.h>

#include <gtest/gtest.h>

#include <atomic>

namespace {

// Thread ids seen starting; fixed room and no allocation, since the callback runs inside the loader.
constexpr int kMaxStartedThreads = 256;
std::atomic<DWORD> g_startedThreads[kMaxStartedThreads];
std::atomic<int> g_startedCount{0};

void NTAPI OnThreadEvent(PVOID, DWORD reason, PVOID)
{
    if (reason != DLL_THREAD_ATTACH)
        return;
    int slot = g_startedCount.fetch_add(1);
    if (slot < kMaxStartedThreads)
        g_startedThreads[slot].store(GetCurrentThreadId());
}

bool HasStarted(DWORD threadId)
{
    int count = g_startedCount.load();
    if (count >= kMaxStartedThreads)
        return true;  // more threads than room: nothing more to learn
    for (int i = 0; i < count; ++i)
        if (g_startedThreads[i].load() == threadId)
            return true;
    return false;
}

// The other threads of this process that have not passed their start-up yet.
int ThreadsStillStarting()
{
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        return 0;
    int starting = 0;
    THREADENTRY32 entry{};
    entry.dwSize = sizeof(entry);
    for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry)) {
        if (entry.th32OwnerProcessID == GetCurrentProcessId() && entry.th32ThreadID != GetCurrentThreadId() &&
            !HasStarted(entry.th32ThreadID))
            ++starting;
    }
    CloseHandle(snapshot);
    return starting;
}

void WaitForStartingThreads()
{
    for (int waited = 0; waited < 5000 && ThreadsStillStarting() > 0; ++waited)
        Sleep(1);
}

}  // namespace

// The loader calls the callbacks of the .CRT$XL* section on every thread start (MinGW's CRT
// provides the TLS directory that points at them).
extern "C" __attribute__((section(".CRT$XLY"), used)) const PIMAGE_TLS_CALLBACK sk_test_thread_callback =
    OnThreadEvent;

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    int result = RUN_ALL_TESTS();
    WaitForStartingThreads();
    return result;
}
