// The main function of every test program: GoogleTest's, plus a wait at the end for threads that
// are still starting, a JUnit XML that is well-formed UTF-8 whatever the tests' messages hold, and
// a crash that ends the program at once.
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
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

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

// The length of the well-formed UTF-8 sequence at `at`, or 0.
size_t Utf8SequenceAt(const std::string& text, size_t at)
{
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    if (lead < 0x80)
        return 1;
    const size_t length = lead >= 0xC2 && lead <= 0xDF ? 2 : lead >= 0xE0 && lead <= 0xEF ? 3
                          : lead >= 0xF0 && lead <= 0xF4 ? 4 : 0;
    if (length == 0 || at + length > text.size())
        return 0;
    for (size_t i = 1; i < length; ++i)
        if ((byte(at + i) & 0xC0) != 0x80)
            return 0;
    // No overlong form, surrogate or value past U+10FFFF.
    if ((lead == 0xE0 && byte(at + 1) < 0xA0) || (lead == 0xED && byte(at + 1) > 0x9F) ||
        (lead == 0xF0 && byte(at + 1) < 0x90) || (lead == 0xF4 && byte(at + 1) > 0x8F))
        return 0;
    return length;
}

// GoogleTest writes the texts of its XML as the tests gave them, and a test's message may hold the
// ANSI form of a path (C:\Kit Pr\xFC" "fung): each byte that is not part of well-formed UTF-8 is
// taken as a character of the ANSI code page, so that the file is the UTF-8 it says it is.
void MakeXmlUtf8(const std::string& path)
{
    std::string text;
    {
        std::ifstream in(path, std::ios::binary);
        if (!in)
            return;
        text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    std::string utf8;
    bool changed = false;
    for (size_t at = 0; at < text.size();) {
        const size_t length = Utf8SequenceAt(text, at);
        if (length > 0) {
            utf8.append(text, at, length);
            at += length;
            continue;
        }
        wchar_t wide[2] = {};
        char converted[8] = {};
        const int units = MultiByteToWideChar(CP_ACP, 0, &text[at], 1, wide, 2);
        const int bytes = units > 0 ? WideCharToMultiByte(CP_UTF8, 0, wide, units, converted, sizeof(converted),
                                                          nullptr, nullptr)
                                    : 0;
        utf8.append(bytes > 0 ? std::string(converted, size_t(bytes)) : std::string("\xEF\xBF\xBD"));
        changed = true;
        ++at;
    }
    if (!changed)
        return;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << utf8;
}

// A crash of the test program ends it at once, with the exception's code as its exit status and a
// line that says so. Left to the system, an exception that no one handles starts the system's
// debugger or crash dialog, and under Wine (which does not heed SEM_NOGPFAULTERRORBOX) winedbg
// holds the program until its runner's time limit.
LONG WINAPI EndOnCrash(EXCEPTION_POINTERS* exception)
{
    std::fprintf(stderr, "test program: crashed (exception 0x%08lX at %p): ended\n",
                 static_cast<unsigned long>(exception->ExceptionRecord->ExceptionCode),
                 exception->ExceptionRecord->ExceptionAddress);
    std::fflush(stdout);
    std::fflush(stderr);
    return EXCEPTION_EXECUTE_HANDLER;
}

}  // namespace

// The loader calls the callbacks of the .CRT$XL* section on every thread start (MinGW's CRT
// provides the TLS directory that points at them).
extern "C" __attribute__((section(".CRT$XLY"), used)) const PIMAGE_TLS_CALLBACK sk_test_thread_callback =
    OnThreadEvent;

int main(int argc, char** argv)
{
    SetUnhandledExceptionFilter(EndOnCrash);
    ::testing::InitGoogleTest(&argc, argv);
    int result = RUN_ALL_TESTS();
    const std::string output = ::testing::GTEST_FLAG(output);
    if (output.rfind("xml:", 0) == 0)
        MakeXmlUtf8(output.substr(4));
    WaitForStartingThreads();
    return result;
}
