// The window search and the ownership rule against real windows: windows of this process, and the
// sample client started as a separate process.
#include "ClientHarness.h"
#include "client/HeldClient.h"
#include "client/WindowProtocol.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

using clienttest::ClientLog;
using clienttest::HelperClient;

namespace {

// A top-level window of this process that answers the request message with a chosen value.
struct TestWindow {
    // Returned for the request message; 0 means the window is asked and passed over, any other
    // value ends the search.
    LRESULT answer = 0;
    int requests = 0;
    // Null once a test has destroyed the window itself, so that TearDown skips it.
    HWND hwnd = nullptr;
};

// A window procedure gets no fixture pointer, so SetUp copies the registered id here before any
// test window exists.
UINT g_requestMsg = 0;

// Finds its TestWindow through the window's user data. That is still null while CreateWindowExA
// sends its creation messages, so those fall through to DefWindowProcA.
LRESULT CALLBACK TestWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto* window = reinterpret_cast<TestWindow*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
    if (window != nullptr && message == g_requestMsg) {
        ++window->requests;
        return window->answer;
    }
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

// The list parameter carries the caller's vector; returning TRUE keeps the enumeration going to
// the last window.
BOOL CALLBACK CollectWindow(HWND hwnd, LPARAM list)
{
    reinterpret_cast<std::vector<HWND>*>(list)->push_back(hwnd);
    return TRUE;
}

std::vector<HWND> EnumerationOrder()
{
    std::vector<HWND> order;
    EnumWindows(CollectWindow, reinterpret_cast<LPARAM>(&order));
    return order;
}

// GetCurrentProcess gives a pseudo-handle that closing does not affect, so the tests need a real
// handle to see whether it was closed. The copy belongs to whoever receives it, here
// client.m_hProcess; it is null if duplication fails.
HANDLE DuplicateOf(HANDLE process)
{
    HANDLE copy = nullptr;
    DuplicateHandle(GetCurrentProcess(), process, GetCurrentProcess(), &copy, 0, FALSE, DUPLICATE_SAME_ACCESS);
    return copy;
}

// The query fails for a closed handle value. The answer means something only until the system
// gives the same value to a new handle, so ask soon after the close.
bool IsOpenHandle(HANDLE handle)
{
    DWORD flags = 0;
    return GetHandleInformation(handle, &flags) != FALSE;
}

class WindowProtocolTest : public ::testing::Test {
protected:
    CHeldClient client;
    // Held by pointer because each window's user data stores the address of its TestWindow, which
    // must not move when the vector grows.
    std::vector<std::unique_ptr<TestWindow>> windows;

    static void SetUpTestSuite()
    {
        // Done once for the suite, since registering the same class name again in this process
        // would fail.
        WNDCLASSA windowClass{};
        windowClass.lpfnWndProc = TestWindowProc;
        windowClass.hInstance = GetModuleHandleA(nullptr);
        windowClass.lpszClassName = "ProtocolTestWindow";
        RegisterClassA(&windowClass);
    }

    void SetUp() override
    {
        ASSERT_TRUE(RegisterRequestMessage(client));
        g_requestMsg = client.m_uRequestMsg;
    }

    // Runs before the members are destroyed, so the messages sent by DestroyWindow still reach a
    // living TestWindow.
    void TearDown() override
    {
        for (auto& window : windows)
            if (window->hwnd)
                DestroyWindow(window->hwnd);
    }

    // Windows are enumerated in the order they are added here (hidden, as top-level windows).
    TestWindow& AddWindow(LRESULT answer)
    {
        windows.push_back(std::make_unique<TestWindow>());
        TestWindow& window = *windows.back();
        window.answer = answer;
        window.hwnd = CreateWindowExA(0, "ProtocolTestWindow", "test", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr,
                                      nullptr, GetModuleHandleA(nullptr), nullptr);
        // Not an ASSERT: that returns without a value, which a function returning a reference
        // cannot do.
        EXPECT_NE(window.hwnd, nullptr);
        SetWindowLongPtrA(window.hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&window));
        // EnumWindows follows the Z order, so each window is placed directly behind the one added
        // before it. For the third window size() is 3 and the anchor is windows[1]; the first has
        // no predecessor and goes to the top.
        HWND after = windows.size() > 1 ? windows[windows.size() - 2]->hwnd : HWND_TOP;
        SetWindowPos(window.hwnd, after, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        return window;
    }

    // Checks the premise of the order tests by comparing neighbours: three windows give the pairs
    // 0-1 and 1-2. With fewer than two windows there is nothing to compare.
    void ExpectEnumeratedInOrderAdded()
    {
        std::vector<HWND> order = EnumerationOrder();
        for (size_t i = 1; i < windows.size(); ++i) {
            auto previous = std::find(order.begin(), order.end(), windows[i - 1]->hwnd);
            auto current = std::find(order.begin(), order.end(), windows[i]->hwnd);
            // A missing window would be found at end(), which lies behind every real position and
            // would pass the order check below.
            ASSERT_NE(current, order.end());
            ASSERT_LT(previous, current) << "window " << i << " is enumerated too early";
        }
    }

    // Set client.m_dwProcessId first, since it decides which windows are asked. The result is read
    // from client.m_hWndApp; the return value of EnumWindows is ignored because it is also FALSE
    // when the callback stops early.
    void Search()
    {
        WindowSearch search{client};
        EnumWindows(FindAppWindowProc, reinterpret_cast<LPARAM>(&search));
    }
};

}  // namespace

TEST_F(WindowProtocolTest, SearchTakesTheFirstNonZeroAnswerInEnumerationOrder)
{
    // Hidden windows throughout: a hidden top-level window can be the answering window.
    TestWindow& silent = AddWindow(0);
    // 7 rather than 1 shows that any non-zero answer counts, and the later window's 1 is not
    // preferred to it.
    TestWindow& first = AddWindow(7);
    TestWindow& second = AddWindow(1);
    ExpectEnumeratedInOrderAdded();
    client.m_dwProcessId = GetCurrentProcessId();

    Search();

    EXPECT_EQ(client.m_hWndApp, first.hwnd);
    EXPECT_EQ(silent.requests, 1) << "a window answering 0 is asked and passed over";
    EXPECT_EQ(first.requests, 1);
    EXPECT_EQ(second.requests, 0) << "no window is asked after the answering one";
}

TEST_F(WindowProtocolTest, SearchWithoutAnAnsweringWindowHoldsNothing)
{
    TestWindow& a = AddWindow(0);
    TestWindow& b = AddWindow(0);
    client.m_dwProcessId = GetCurrentProcessId();

    Search();

    EXPECT_EQ(client.m_hWndApp, nullptr);
    EXPECT_EQ(a.requests, 1);
    EXPECT_EQ(b.requests, 1);
}

TEST_F(WindowProtocolTest, SearchAsksOnlyWindowsOfTheLaunchedProcess)
{
    ClientLog log;
    HelperClient helper("normal", log.path());
    ASSERT_TRUE(helper.ready());
    HWND helperWindow = log.Window(helper.pid(), "main");
    ASSERT_NE(helperWindow, nullptr);
    TestWindow& own = AddWindow(1);

    // Looking for the other process: this process's answering window is never asked.
    client.m_dwProcessId = helper.pid();
    Search();
    EXPECT_EQ(client.m_hWndApp, helperWindow);
    EXPECT_EQ(own.requests, 0);
    EXPECT_EQ(log.Details(helper.pid(), "request"), std::vector<std::string>{"main"});

    // Looking for this process: the other process's window, which knows the message, gets nothing.
    client.m_hWndApp = nullptr;
    // Only the process id changes between the two searches, so the different result comes from it
    // alone.
    client.m_dwProcessId = GetCurrentProcessId();
    Search();
    EXPECT_EQ(client.m_hWndApp, own.hwnd);
    // Still the single request from the first search.
    EXPECT_EQ(log.Details(helper.pid(), "request").size(), 1u);
}

TEST_F(WindowProtocolTest, RefreshWithoutAWindowKeepsProcessIdAndHandle)
{
    // The state a launch whose window search found nothing leaves behind.
    HANDLE handle = DuplicateOf(GetCurrentProcess());
    // An arbitrary id: with no window held, the refresh must leave it alone whatever it refers to.
    client.m_dwProcessId = 4242;
    client.m_hProcess.reset(handle);

    RefreshAppWindow(client);

    EXPECT_EQ(client.m_dwProcessId, 4242u);
    EXPECT_EQ(client.m_hProcess.get(), handle);
    EXPECT_TRUE(IsOpenHandle(handle));
}

TEST_F(WindowProtocolTest, RefreshKeepsAWindowOfTheLaunchedProcessAndForgetsItOnceDestroyed)
{
    TestWindow& window = AddWindow(1);
    HANDLE handle = DuplicateOf(GetCurrentProcess());
    client.m_hWndApp = window.hwnd;
    client.m_dwProcessId = GetCurrentProcessId();
    client.m_hProcess.reset(handle);

    RefreshAppWindow(client);
    EXPECT_EQ(client.m_hWndApp, window.hwnd);
    EXPECT_EQ(client.m_dwProcessId, GetCurrentProcessId());
    EXPECT_EQ(client.m_hProcess.get(), handle);

    DestroyWindow(window.hwnd);
    window.hwnd = nullptr;
    RefreshAppWindow(client);
    EXPECT_EQ(client.m_hWndApp, nullptr);
    EXPECT_EQ(client.m_dwProcessId, 0u);
    EXPECT_EQ(client.m_hProcess.get(), handle) << "the launch's process handle outlives the held window";
    EXPECT_TRUE(IsOpenHandle(handle));
    EXPECT_EQ(window.requests, 0) << "the check sends nothing";
}

TEST_F(WindowProtocolTest, RefreshForgetsAWindowThatBelongsToAnotherProcess)
{
    // As when the held window's handle value has been given to a window of another process.
    ClientLog log;
    HelperClient helper("normal", log.path());
    ASSERT_TRUE(helper.ready());
    HWND helperWindow = log.Window(helper.pid(), "main");
    ASSERT_NE(helperWindow, nullptr);
    HANDLE handle = DuplicateOf(helper.process());
    client.m_hWndApp = helperWindow;
    client.m_dwProcessId = GetCurrentProcessId();
    client.m_hProcess.reset(handle);

    RefreshAppWindow(client);

    EXPECT_EQ(client.m_hWndApp, nullptr);
    EXPECT_EQ(client.m_dwProcessId, 0u);
    EXPECT_EQ(client.m_hProcess.get(), handle) << "kept for the host until the next launch";
    client.m_hProcess.reset();
    // Closing the handle neither stops nor tells the other process.
    EXPECT_TRUE(clienttest::IsRunning(helper.process()));
    EXPECT_EQ(log.Of(helper.pid(), "request").size() + log.Of(helper.pid(), "exit").size() +
                  log.Of(helper.pid(), "close").size(),
              0u);
}

TEST_F(WindowProtocolTest, RefreshForgetsTheWindowOfAnEndedProcess)
{
    ClientLog log;
    HelperClient helper("normal", log.path());
    ASSERT_TRUE(helper.ready());
    HWND helperWindow = log.Window(helper.pid(), "main");
    ASSERT_NE(helperWindow, nullptr);
    client.m_hWndApp = helperWindow;
    client.m_dwProcessId = helper.pid();
    client.m_hProcess.reset(DuplicateOf(helper.process()));

    RefreshAppWindow(client);
    ASSERT_EQ(client.m_hWndApp, helperWindow) << "held while the process runs";

    TerminateProcess(helper.process(), 0xDEAD);
    ASSERT_EQ(WaitForSingleObject(helper.process(), 10000), WAIT_OBJECT_0);
    RefreshAppWindow(client);
    EXPECT_EQ(client.m_hWndApp, nullptr);
    EXPECT_EQ(client.m_dwProcessId, 0u);
    ASSERT_TRUE(client.m_hProcess) << "the ended launch's process stays reachable";
    DWORD exitCode = 0;
    EXPECT_TRUE(GetExitCodeProcess(client.m_hProcess.get(), &exitCode));
    EXPECT_EQ(exitCode, 0xDEADu);
}
