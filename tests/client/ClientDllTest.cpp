// Launching, stopping and completion through SKControl.dll, driving the real sample client that
// lies beside it. Every client a test launches is terminated by the recorder at the end.
#include "ClientHarness.h"
#include "support/ExportCall.h"
#include "support/ImportHook.h"
#include "support/SkDll.h"
#include "support/TestPaths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using namespace clienttest;
using sktest::ImportHook;
using sktest::SkDll;

namespace {

// The cast matters: std::tolower is undefined for a negative char, which a byte above 127 can be.
// Paths are compared through this because Windows file names ignore case.
std::string Lower(std::string text)
{
    for (char& c : text)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// The size test leaves a drive root whole: "C:\" has three characters and stays, while "C:\x\"
// becomes "C:\x". Without its backslash "C:" would mean the current folder of that drive.
std::string WithoutTrailingBackslash(std::string path)
{
    if (path.size() > 3 && path.back() == '\\')
        path.pop_back();
    return path;
}

class ClientTest : public ClientFixture {
protected:
    std::optional<ClientEnvironment> environment;

    // The old environment has to go before the new one is made, because its destructor clears all
    // three variables. That also keeps an earlier block time from reaching the next mode, since
    // the constructor sets one only when blockMs is not 0.
    void UseMode(const char* mode, DWORD blockMs = 0)
    {
        environment.reset();
        environment.emplace(mode, log.path(), blockMs);
    }

    // The -1 shows a call that succeeded without writing its answer, which would otherwise look
    // like "not done" or "done".
    int IsDone()
    {
        int done = -1;
        EXPECT_SK_OK(dll, IsDone(&done));
        return done;
    }

    // Gives the shutdown messages client i logged, in log order, as "exit main" or "close main". A
    // message that was sent but not handled is missing here, which is why some tests also compare
    // with the number of sends.
    std::vector<std::string> Shutdowns(size_t i) const
    {
        std::vector<std::string> result;
        for (const ClientEvent& e : log.Of(Pid(i)))
            if (e.event == "exit" || e.event == "close")
                result.push_back(e.event + " " + e.detail);
        return result;
    }

    // Of client i's handles the library keeps at most the process handle of its most recent launch
    // (for SKControlGetClientProcess, until its next launch or its object's end).
    void ExpectLibraryClosedHandles(size_t i) const
    {
        const std::vector<HANDLE> left = i + 1 == Launches() ? sktest::HandlesToAllButTheKeptProcess(recorder->launches())
                                                             : LibraryHandlesTo(Launched(i));
        EXPECT_TRUE(left.empty()) << "the library still holds a handle to client " << i;
    }
};

}  // namespace

// Follows one client through its whole life: Stop with nothing held, the arguments of the launch,
// what the client itself saw, then a shutdown that needs neither WM_CLOSE nor a pause.
TEST_F(ClientTest, StartsTheClientFromTheLibraryFolderAndStopsIt)
{
    UseMode("normal");
    ShutdownLimits counts(dll.module());
    ASSERT_TRUE(counts.active());
    ASSERT_SK_OK(dll, Stop()) << "nothing held yet";
    EXPECT_EQ(counts.shutdownSends(), 0);
    EXPECT_EQ(IsDone(), 1);

    ASSERT_SK_OK(dll, Start());
    ASSERT_EQ(Launches(), 1u);
    const Launch& launch = Launched(0);
    EXPECT_EQ(launch.application, sktest::ExeFolder() + "Skarlo.exe");
    EXPECT_TRUE(launch.commandLineNull);
    EXPECT_FALSE(launch.inheritHandles);
    EXPECT_EQ(launch.creationFlags, DWORD(CREATE_NEW_CONSOLE));
    // A null environment block makes the child inherit this process's variables, which is how the
    // mode and the log path reach it.
    EXPECT_TRUE(launch.environmentNull);
    EXPECT_EQ(launch.directory, sktest::ExeFolder()) << "the folder with its trailing backslash";
    STARTUPINFOA expectedStartup{};
    expectedStartup.cb = sizeof(STARTUPINFOA);
#ifndef _WIN64
    // With 4-byte pointers: cb 4, three text pointers 12, eight DWORDs 32, two WORDs 4, the
    // reserved pointer 4 and three handles 12 make 68.
    static_assert(sizeof(STARTUPINFOA) == 68, "the record's size in the 32-bit build");
#endif
    // The whole record is compared, so a flag, a title or a show state set by the library fails
    // here too.
    EXPECT_EQ(std::memcmp(&launch.startup, &expectedStartup, sizeof(expectedStartup)), 0)
        << "a zeroed STARTUPINFOA with only cb";
    EXPECT_EQ(IsDone(), 0);

    // What the client saw: the library folder as working folder and no arguments.
    auto cwd = log.Details(Pid(0), "cwd");
    ASSERT_EQ(cwd.size(), 1u);
    // Both sides are brought to one form, as the reported working folder can differ in case or
    // lack the final backslash.
    EXPECT_EQ(Lower(WithoutTrailingBackslash(cwd[0])), Lower(WithoutTrailingBackslash(sktest::ExeFolder())));
    auto commandLine = log.Details(Pid(0), "cmdline");
    ASSERT_EQ(commandLine.size(), 1u);
    const std::string exe = Lower(sktest::ExeFolder() + "Skarlo.exe");
    // Given no command line, CreateProcess uses the application name as one, so either the bare or
    // the quoted path shows that no argument was added.
    EXPECT_TRUE(Lower(commandLine[0]) == exe || Lower(commandLine[0]) == "\"" + exe + "\"")
        << "only the program's own name: " << commandLine[0];
    EXPECT_EQ(log.Details(Pid(0), "request"), std::vector<std::string>{"main"});

    // The shutdown message ends it at once: the first check finds the window gone, no pause needed.
    EXPECT_SK_OK(dll, Stop());
    EXPECT_EQ(counts.sleeps(), 0);
    EXPECT_EQ(Shutdowns(0), std::vector<std::string>{"exit main"});
    EXPECT_EQ(IsDone(), 1);
    // The exit code tells the two endings apart: 0 is the client's own, 1 is what the tests of
    // terminated clients expect.
    EXPECT_EQ(ExitCodeAfterEnd(Process(0)), 0u) << "ended by itself, not terminated";
    ExpectLibraryClosedHandles(0);
}

// A second Start succeeds without doing anything while a client is held. The single request in the
// log shows that the held window is not asked again either.
TEST_F(ClientTest, StartWhileHeldLaunchesNothing)
{
    UseMode("normal");
    ASSERT_SK_OK(dll, Start());
    EXPECT_SK_OK(dll, Start());
    EXPECT_EQ(Launches(), 1u);
    EXPECT_EQ(log.Details(Pid(0), "request").size(), 1u) << "no second window search";
}

// Wine now and then refuses a launch before anything of the new process ran (error 1359). The tests'
// recorder tries such a launch again, at most twice, each time with a line on stderr; the library
// itself reports the refusal that is left.
TEST_F(ClientTest, WinesRefusalOfALaunchIsTriedAgainAtMostTwice)
{
    UseMode("normal");
    const auto retryLines = [](const std::string& said) {
        size_t lines = 0;
        for (size_t at = said.find("starting it again"); at != std::string::npos; at = said.find("starting it again", at + 1))
            ++lines;
        return lines;
    };

    recorder->RefuseLikeWine(1);
    ::testing::internal::CaptureStderr();
    const int refusedOnce = dll->Start();
    std::string said = ::testing::internal::GetCapturedStderr();
    ASSERT_EQ(refusedOnce, 0) << sktest::LastFailureReport(*dll);
    EXPECT_EQ(retryLines(said), 1u) << said;
    EXPECT_NE(said.find("Skarlo.exe"), std::string::npos) << "the line names what was launched: " << said;
    EXPECT_EQ(Launches(), 1u);
    EXPECT_EQ(IsDone(), 0) << "the client runs";
    ASSERT_SK_OK(dll, Stop());

    recorder->RefuseLikeWine(3);
    ::testing::internal::CaptureStderr();
    const int refusedThrice = dll->Start();
    said = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(refusedThrice, 1);
    skcontrol::LastFailure failure;
    ASSERT_TRUE(skcontrol::ReadLastFailure(*dll, failure));
    EXPECT_EQ(failure.cause, SKCONTROL_CAUSE_CLIENT_LAUNCH) << failure.text;
    EXPECT_EQ(failure.systemCode, unsigned(ERROR_INTERNAL_ERROR)) << failure.text;
    EXPECT_NE(failure.text.find("Skarlo.exe"), std::string::npos) << "the cause names the path: " << failure.text;
    EXPECT_EQ(retryLines(said), 2u) << said;
    EXPECT_EQ(Launches(), 2u) << "one launch of the library, refused three times";
    EXPECT_EQ(IsDone(), 1);
}

// Shows which windows are asked, and in which order, until one answers. The requests come from the
// client's log, so they are what arrived and not merely what was sent.
TEST_F(ClientTest, WindowChoiceAmongSeveralWindows)
{
    struct Case {
        const char* mode;
        std::vector<std::string> requests;  // in the order the client received them
    };
    // In "zero-first" the window "silent" is asked before "main" and does not end the search. In
    // "two-answering" one request is enough, so no further window is asked after the first answer.
    const Case cases[] = {
        {"hidden", {"main"}},
        {"zero-first", {"silent", "main"}},
        {"two-answering", {"main"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        UseMode(c.mode);
        // The launch count runs on through all the cases of the test, so its value before Start is
        // the index of the client about to be launched.
        size_t index = Launches();
        ASSERT_SK_OK(dll, Start());
        ASSERT_EQ(Launches(), index + 1);
        EXPECT_EQ(log.Details(Pid(index), "request"), c.requests);
        EXPECT_SK_OK(dll, Stop());
        // The shutdown goes to the window that answered.
        EXPECT_EQ(Shutdowns(index), std::vector<std::string>{"exit main"});
        EXPECT_EQ(ExitCodeAfterEnd(Process(index)), 0u);
    }
}

// Start reports failure here although the process was launched and goes on running. The library
// then holds nothing: IsDone says 1, and Stop succeeds without sending.
TEST_F(ClientTest, ClientWithoutAnsweringWindowRunsOnUnheld)
{
    UseMode("no-answer");
    EXPECT_EQ(dll->Start(), 1);
    ASSERT_EQ(Launches(), 1u);
    EXPECT_EQ(log.Details(Pid(0), "request"), std::vector<std::string>{"main"});
    EXPECT_TRUE(IsRunning(Process(0)));
    EXPECT_EQ(IsDone(), 1);

    EXPECT_SK_OK(dll, Stop());
    EXPECT_TRUE(Shutdowns(0).empty()) << "nothing is sent to a client that is not held";
    EXPECT_TRUE(IsRunning(Process(0)));

    // A second Start launches a second instance; the first one's handle is let go.
    EXPECT_EQ(dll->Start(), 1);
    ASSERT_EQ(Launches(), 2u);
    EXPECT_NE(Pid(0), Pid(1));
    EXPECT_TRUE(IsRunning(Process(0)));
    EXPECT_TRUE(IsRunning(Process(1)));
    // Only the first client is checked: the second Start is what had to let go of its handle.
    ExpectLibraryClosedHandles(0);
}

// Unlike a client with no answering window, one that does not become idle is ended by the library.
// Exit code 1 shows the termination, and the failed Start leaves neither a held client nor an open
// handle.
TEST_F(ClientTest, ClientThatIsNotIdleInTimeIsTerminated)
{
    UseMode("not-idle");
    EXPECT_EQ(dll->Start(), 1);
    ASSERT_EQ(Launches(), 1u);
    EXPECT_EQ(ExitCodeAfterEnd(Process(0)), 1u);
    EXPECT_EQ(IsDone(), 1);
    ExpectLibraryClosedHandles(0);
}

TEST_F(ClientTest, FailedIdleWaitTerminatesTheClient)
{
    UseMode("normal");
    // The client itself is a normal one. Only the library's own call is replaced, so this reaches
    // the failure branch of the wait rather than its timeout.
    ImportHook<decltype(&WaitForInputIdle)> idle(dll.module(), "user32.dll", "WaitForInputIdle",
                                                 [](HANDLE, DWORD) -> DWORD { return WAIT_FAILED; });
    ASSERT_TRUE(idle.active());
    EXPECT_EQ(dll->Start(), 1);
    ASSERT_EQ(Launches(), 1u);
    EXPECT_EQ(ExitCodeAfterEnd(Process(0)), 1u);
    EXPECT_EQ(IsDone(), 1);
    EXPECT_TRUE(log.Of(Pid(0), "request").empty()) << "no window search after a failed wait";
    ExpectLibraryClosedHandles(0);
}

// Stop waits for the window and not for the process: once the window is gone it succeeds, drops
// its handles and leaves the process running.
TEST_F(ClientTest, ClientThatDestroysItsWindowOnShutdownGetsNoClose)
{
    UseMode("destroy-window");
    ShutdownLimits counts(dll.module());
    ASSERT_SK_OK(dll, Start());
    EXPECT_SK_OK(dll, Stop());
    EXPECT_EQ(Shutdowns(0), std::vector<std::string>{"exit main"});
    // No pause if the first check already finds the window gone, one if the client destroys it
    // just after that check.
    EXPECT_LE(counts.sleeps(), 1) << "Stop returns within one poll interval of the window's end";
    EXPECT_TRUE(IsRunning(Process(0))) << "the process outlives its window";
    EXPECT_EQ(IsDone(), 1);
    ExpectLibraryClosedHandles(0);
}

// The window is still there at the first check, so Stop has to pause. The pause is a wait on the
// process handle, which is signalled as soon as the client ends, so the pause need not run its
// full length.
TEST_F(ClientTest, StopWakesWhenTheClientEndsSoonAfterItsAnswer)
{
    // Answers the shutdown message at once and ends 30 ms later, its window going with it.
    UseMode("exit-later", 30);
    ShutdownLimits counts(dll.module());
    ASSERT_TRUE(counts.active());
    ASSERT_SK_OK(dll, Start());
    EXPECT_SK_OK(dll, Stop());
    EXPECT_EQ(Shutdowns(0), std::vector<std::string>{"exit main"});
    EXPECT_GE(counts.sleeps(), 1) << "the window outlived the answer";
    EXPECT_EQ(counts.waitedProcessId(), Pid(0)) << "the pause waits on the client's own process";
    EXPECT_EQ(ExitCodeAfterEnd(Process(0)), 0u) << "ended by itself";
    EXPECT_EQ(IsDone(), 1);
    ExpectLibraryClosedHandles(0);
}

namespace {

// Makes the held window go away just before the library's first shutdown send reaches it: the
// client is told by a posted message and destroys its window (the process runs on).
struct WindowGoesBeforeTheSend {
    int shutdownSends = 0;
    bool windowWentFirst = false;
    sktest::ImportHook<decltype(&SendMessageTimeoutA)> hook;

    explicit WindowGoesBeforeTheSend(HMODULE module)
        : hook(module, "user32.dll", "SendMessageTimeoutA",
               [this](HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, UINT flags, UINT timeout,
                      PDWORD_PTR result) {
                   if (message == WM_CONTROL_EXIT || message == WM_CLOSE) {
                       // Only the first shutdown send triggers the post; later ones are just
                       // counted and passed on. PostMessageA is not hooked, so the post adds
                       // nothing to shutdownSends.
                       if (shutdownSends++ == 0 && PostMessageA(hwnd, WM_CONTROL_EXIT, 0, 0)) {
                           // Waits at most 500 times 10 ms, about 5 s, for the window to go. If it
                           // stays, windowWentFirst remains false and the test stops at its
                           // assertion instead of judging a race that did not happen.
                           for (int i = 0; i < 500 && IsWindow(hwnd); ++i)
                               Sleep(10);
                           windowWentFirst = !IsWindow(hwnd);
                       }
                   }
                   return hook.original()(hwnd, message, wParam, lParam, flags, timeout, result);
               })
    {
    }
};

}  // namespace

// Two failed sends normally lead to termination, as ClientThatAnswersNeitherMessageIsTerminated
// shows. Here they fail because the window no longer exists, and the process must be spared.
TEST_F(ClientTest, ClientWhoseWindowWentBeforeTheSendsIsNotTerminated)
{
    UseMode("destroy-window");
    ASSERT_SK_OK(dll, Start());
    WindowGoesBeforeTheSend race(dll.module());
    ASSERT_TRUE(race.hook.active());
    EXPECT_SK_OK(dll, Stop());
    ASSERT_TRUE(race.windowWentFirst);
    EXPECT_EQ(race.shutdownSends, 2) << "both sends went to a window that was gone";
    EXPECT_TRUE(IsRunning(Process(0))) << "a client ending by itself is left to end";
    EXPECT_EQ(IsDone(), 1);
    ExpectLibraryClosedHandles(0);
}

// The window ends between two library calls. IsDone is the first call to meet this: it reports 1
// and the handles are released, so the next Start launches a new client although the old process
// still runs.
TEST_F(ClientTest, WindowGoneWhileTheProcessRunsIsForgotten)
{
    UseMode("destroy-window");
    ASSERT_SK_OK(dll, Start());
    HWND window = ClientWindow(0, "main");
    ASSERT_NE(window, nullptr);
    // The client destroys its window by itself; the library is not involved.
    ASSERT_TRUE(PostMessageA(window, WM_CONTROL_EXIT, 0, 0));
    ASSERT_TRUE(log.WaitFor(Pid(0), "exit"));
    // The log entry shows that the message arrived, not that the window is already destroyed, so
    // up to 100 times 20 ms, 2 s, are allowed for that.
    for (int i = 0; i < 100 && IsWindow(window); ++i)
        Sleep(20);
    ASSERT_FALSE(IsWindow(window));

    EXPECT_EQ(IsDone(), 1);
    EXPECT_TRUE(IsRunning(Process(0)));
    ExpectLibraryClosedHandles(0);

    EXPECT_SK_OK(dll, Start());
    EXPECT_EQ(Launches(), 2u) << "a fresh instance";
    EXPECT_EQ(IsDone(), 0);
}

TEST_F(ClientTest, ClientThatEndsOnCloseIsNotTerminated)
{
    // The shutdown message blocks past the (shortened) limit; WM_CLOSE is then answered in time.
    UseMode("exit-slow", 4500);
    ShutdownLimits limits(dll.module(), 3000);
    ASSERT_SK_OK(dll, Start());
    EXPECT_SK_OK(dll, Stop());
    EXPECT_EQ(limits.shutdownSends(), 2);
    EXPECT_EQ(Shutdowns(0), (std::vector<std::string>{"exit main", "close main"}));
    EXPECT_EQ(ExitCodeAfterEnd(Process(0)), 0u);
    EXPECT_EQ(IsDone(), 1);
    ExpectLibraryClosedHandles(0);
}

// The block of 60 s is far beyond the limit, so the client is still inside its first handler when
// WM_CLOSE is sent. Hence two sends are counted but one message is logged.
TEST_F(ClientTest, ClientThatAnswersNeitherMessageIsTerminated)
{
    UseMode("exit-hangs", 60000);
    ShutdownLimits limits(dll.module(), 1000);
    ASSERT_SK_OK(dll, Start());
    EXPECT_SK_OK(dll, Stop());
    EXPECT_EQ(limits.shutdownSends(), 2);
    EXPECT_EQ(Shutdowns(0), std::vector<std::string>{"exit main"}) << "WM_CLOSE was never handled";
    EXPECT_EQ(ExitCodeAfterEnd(Process(0)), 1u);
    EXPECT_EQ(IsDone(), 1);
    ExpectLibraryClosedHandles(0);
}

TEST_F(ClientTest, StopGivesUpOnAClientThatKeepsItsWindow)
{
    UseMode("keep-window");
    // 0 leaves the send timeouts alone and 1 cuts each real pause to 1 ms. sleptMs still adds up
    // the pauses the library asked for, so 15 s of polling passes in a fraction of that time.
    ShutdownLimits limits(dll.module(), 0, 1);
    ASSERT_SK_OK(dll, Start());

    EXPECT_EQ(dll->Stop(), 1);
    // Read before the second Stop below, which would add its own pauses to the same sum.
    EXPECT_EQ(limits.sleptMs(), 15000u) << "the library waits 15 s worth of polls, then gives up";
    EXPECT_EQ(Shutdowns(0), std::vector<std::string>{"exit main"}) << "no WM_CLOSE after an answered shutdown";
    EXPECT_TRUE(IsRunning(Process(0))) << "a client that answered is never terminated";
    EXPECT_EQ(IsDone(), 0) << "still held";

    // A later Stop starts the shutdown order again.
    EXPECT_EQ(dll->Stop(), 1);
    EXPECT_EQ(Shutdowns(0), (std::vector<std::string>{"exit main", "exit main"}));
    EXPECT_TRUE(IsRunning(Process(0)));
    EXPECT_EQ(IsDone(), 0);
}

// Init puts a new control object in place of the one holding the client. The old client is let go
// silently: no message, no termination, its handles closed. The new object starts with nothing
// held, so Start launches again.
TEST_F(ClientTest, NewControlObjectLetsTheRunningClientGo)
{
    UseMode("normal");
    ASSERT_SK_OK(dll, Start());
    ASSERT_SK_OK(dll, Init(nullptr));
    EXPECT_TRUE(IsRunning(Process(0)));
    EXPECT_TRUE(Shutdowns(0).empty()) << "the client is not told";
    EXPECT_EQ(IsDone(), 1);
    ExpectLibraryClosedHandles(0);

    EXPECT_SK_OK(dll, Start());
    ASSERT_EQ(Launches(), 2u);
    EXPECT_TRUE(IsRunning(Process(0)));
    EXPECT_TRUE(IsRunning(Process(1)));
    EXPECT_SK_OK(dll, Stop());
    EXPECT_EQ(Shutdowns(1), std::vector<std::string>{"exit main"});
    EXPECT_TRUE(Shutdowns(0).empty()) << "Stop concerns the new object's client only";
}

TEST_F(ClientTest, EveryHandleOfTwentyCyclesIsClosed)
{
    UseMode("normal");
    for (int cycle = 0; cycle < 20; ++cycle) {
        ASSERT_SK_OK(dll, Start()) << cycle;
        ASSERT_SK_OK(dll, Stop()) << cycle;
    }
    ASSERT_EQ(Launches(), 20u);
    EXPECT_TRUE(sktest::HandlesToAllButTheKeptProcess(recorder->launches()).empty())
        << "the library still holds handles to clients";
    // The last launch's process handle goes with the control object.
    ASSERT_SK_OK(dll, Init(nullptr));
    EXPECT_TRUE(LibraryHandlesTo(recorder->launches()).empty()) << "the replaced object kept a client handle";
    for (size_t i = 0; i < Launches(); ++i) {
        EXPECT_EQ(ExitCodeAfterEnd(Process(i)), 0u) << "client " << i << " is left behind";
        // The very handle values the library received no longer name the client.
        EXPECT_NE(GetProcessId(Launched(i).info.hProcess), Pid(i)) << i;
        EXPECT_NE(GetThreadId(Launched(i).info.hThread), Launched(i).info.dwThreadId) << i;
    }
}

namespace {

// What the hooked GetModuleFileNameA hands the library; GetModuleFileNameW hands the same ASCII
// text in UTF-16 (or widePath and wideResult, when given), so both forms name one file.
struct ModulePathCase {
    const char* name;
    std::string path;     // copied into the buffer (cut to its size, like the system does)
    // GetModuleFileName reports a cut path by returning the buffer size, so 260 for a MAX_PATH
    // buffer means "cut" and 259 is the longest complete answer.
    DWORD result;         // the length the call reports
    bool launches;
    std::string application;  // what CreateProcessA (or CreateProcessW, byWidePath) is asked to start
    // Left empty, the wide call repeats path and result, and wideResult is ignored.
    std::optional<std::string> widePath = std::nullopt;
    DWORD wideResult = 0;
    // Set where the launch is expected through CreateProcessW because the ANSI path is unusable.
    bool byWidePath = false;
};

// With a buffer of 260, a text of 259 gets its ending zero at index 259, while one of 260 fills
// the buffer and gets none. The caller then has only the returned length to go by.
void CopyCut(const std::string& text, LPSTR buffer, DWORD size)
{
    const std::string cut = text.substr(0, size);
    std::memcpy(buffer, cut.data(), cut.size());
    if (cut.size() < size)
        buffer[cut.size()] = '\0';
}

// Widens byte by byte, which is right for ASCII only, as the test's paths are. The copy counts
// bytes, hence the factor sizeof(wchar_t).
void CopyCut(const std::string& text, LPWSTR buffer, DWORD size)
{
    const std::wstring cut(text.begin(), text.begin() + std::min<size_t>(text.size(), size));
    std::memcpy(buffer, cut.data(), cut.size() * sizeof(wchar_t));
    if (cut.size() < size)
        buffer[cut.size()] = L'\0';
}

}  // namespace

// Feeds made-up module paths to the library and reads from the recorded launch which program and
// folder it derived. A path known to be cut must not be used, since its folder could be the wrong
// one.
TEST_F(ClientTest, ModulePathDecidesWhatIsLaunched)
{
    // MAX_PATH is 260, so there are 242 letters: 3 for the drive, 242, 1 for the last backslash
    // and 13 for "SKControl.dll" give 259.
    const std::string longFolder = "C:\\" + std::string(MAX_PATH - 1 - 3 - 1 - 13, 'a') + "\\";  // 259 with the name
    const std::string longPath = longFolder + "SKControl.dll";
    ASSERT_EQ(longPath.size(), size_t(MAX_PATH - 1));
    // The last case cuts the ANSI path to 200 characters, inside the long folder name. Its result
    // of 200 is below the buffer size, so the length alone does not show the cut, and the last
    // backslash left is the drive's: used as it stands, it would give "C:\Skarlo.exe".
    const ModulePathCase cases[] = {
        {"call fails", "", 0, false, ""},
        {"buffer filled: path cut", longPath + "x", MAX_PATH, false, ""},
        {"longest complete path", longPath, DWORD(longPath.size()), true, longFolder + "Skarlo.exe"},
        {"no backslash", "SKControl.dll", 13, true, "Skarlo.exe"},
        {"UTF-16 path cut", longPath, DWORD(longPath.size()), false, "", longPath + "x", MAX_PATH},
        // A double-byte code page can make the ANSI form too long for a complete UTF-16 path,
        // which is then launched by; the cut ANSI path is never used.
        {"ANSI path cut", longPath + "x", MAX_PATH, true, longFolder + "Skarlo.exe", longPath, DWORD(longPath.size()),
         true},
        {"ANSI path cut short of its buffer (inside a character)", longFolder.substr(0, 200), 200, true,
         longFolder + "Skarlo.exe", longPath, DWORD(longPath.size()), true},
    };
    recorder->FailLaunches(ERROR_FILE_NOT_FOUND);  // record the launch only
    // Both hooks hold a reference to this pointer and so follow the loop. It has to be set before
    // each Start, as the hooks read through it without a check.
    const ModulePathCase* current = nullptr;
    ImportHook<decltype(&GetModuleFileNameA)> path(dll.module(), "kernel32.dll", "GetModuleFileNameA",
                                                   [&current](HMODULE, LPSTR buffer, DWORD size) {
                                                       CopyCut(current->path, buffer, size);
                                                       return current->result;
                                                   });
    ImportHook<decltype(&GetModuleFileNameW)> widePath(
        dll.module(), "kernel32.dll", "GetModuleFileNameW", [&current](HMODULE, LPWSTR buffer, DWORD size) {
            CopyCut(current->widePath.value_or(current->path), buffer, size);
            return current->widePath ? current->wideResult : current->result;
        });
    ASSERT_TRUE(path.active());
    ASSERT_TRUE(widePath.active());
    for (const ModulePathCase& c : cases) {
        SCOPED_TRACE(c.name);
        current = &c;
        size_t before = Launches();
        // Start fails in every case, since the launch itself is made to fail, so the number of
        // recorded launches is what tells the cases apart.
        EXPECT_EQ(dll->Start(), 1);
        ASSERT_EQ(Launches(), before + (c.launches ? 1 : 0));
        if (!c.launches)
            continue;
        const Launch& launch = Launched(before);
        EXPECT_EQ(launch.wide, c.byWidePath);
        if (launch.wide) {
            EXPECT_EQ(launch.wideApplication, std::wstring(c.application.begin(), c.application.end()));
            EXPECT_EQ(launch.wideDirectory + L"Skarlo.exe", launch.wideApplication);
            continue;
        }
        EXPECT_EQ(launch.application, c.application);
        EXPECT_FALSE(launch.directoryNull) << "an empty folder is passed as an empty text";
        EXPECT_EQ(launch.directory + "Skarlo.exe", c.application);
    }
}
