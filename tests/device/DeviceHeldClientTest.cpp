// The device query while the library holds a real client (Skarlo.exe from the bin folder): refused
// without a device manager, and asked again once the client's window is gone.
#include "ClientHarness.h"
#include "SampleDeviceManager.h"
#include "support/SkDll.h"
#include "support/TestPaths.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

using clienttest::LaunchRecorder;
using sktest::ComApartment;
using sktest::SampleDeviceManager;
using sktest::SkDll;

namespace {

constexpr int UNTOUCHED = 0x55555555;

struct FoundWindow {
    DWORD pid;
    UINT requestMessage;
    HWND window;
};

BOOL CALLBACK AnswersRequest(HWND hwnd, LPARAM lParam)
{
    auto* found = reinterpret_cast<FoundWindow*>(lParam);
    DWORD pid = 0;
    GetWindowThreadProcessId(hwnd, &pid);
    DWORD_PTR answer = 0;
    if (pid == found->pid &&
        SendMessageTimeoutA(hwnd, found->requestMessage, 0, 0, SMTO_BLOCK, 5000, &answer) && answer != 0) {
        found->window = hwnd;
        return FALSE;
    }
    return TRUE;
}

// The answering window of the client process `pid`. Only that process is asked: other tests run
// clients of their own on the same desktop at the same time.
HWND FindClientWindow(DWORD pid)
{
    FoundWindow found{pid, RegisterWindowMessageA("Skarlo Control HWND Request"), nullptr};
    EnumWindows(&AnswersRequest, reinterpret_cast<LPARAM>(&found));
    return found.window;
}

class HeldClientTest : public ::testing::Test {
protected:
    ComApartment com;
    SampleDeviceManager manager;
    SkDll dll;
    // Records the client the library launches and terminates it at the end, failures included.
    std::unique_ptr<LaunchRecorder> recorder;

    void SetUp() override
    {
        ASSERT_NE(GetFileAttributesA((sktest::ExeFolder() + "Skarlo.exe").c_str()), INVALID_FILE_ATTRIBUTES)
            << "the sample client belongs beside the library";
        ASSERT_TRUE(com.ok());
        ASSERT_TRUE(manager.loaded() && manager.registered());
        ASSERT_TRUE(dll.loaded());
        recorder = std::make_unique<LaunchRecorder>(dll.module());
        ASSERT_TRUE(recorder->active());
    }
    void TearDown() override
    {
        recorder.reset();
        SetEnvironmentVariableA("SKARLO_MODE", nullptr);
    }

    HANDLE client() const { return recorder->launches().at(0).ownProcess; }

    // Starts the client through the library and finds its answering window.
    HWND StartClient(const char* mode)
    {
        SetEnvironmentVariableA("SKARLO_MODE", mode);
        EXPECT_EQ(dll->Init(nullptr), 0);
        EXPECT_EQ(dll->Start(), 0);
        if (recorder->launches().size() != 1 || !recorder->launches()[0].result) {
            ADD_FAILURE() << "the library launched no client";
            return nullptr;
        }
        HWND window = FindClientWindow(recorder->launches()[0].info.dwProcessId);
        EXPECT_NE(window, nullptr);
        return window;
    }
};

}  // namespace

TEST_F(HeldClientTest, HeldClientRefusesUntilItsWindowIsGone)
{
    HWND window = StartClient("destroy-window");
    ASSERT_NE(window, nullptr);

    int flag = UNTOUCHED;
    EXPECT_EQ(dll->IsDeviceActive(&flag), 1);
    EXPECT_EQ(flag, UNTOUCHED);
    EXPECT_EQ(manager.Stats().managersCreated, 0);

    // The client destroys its answering window on the shutdown message and keeps running.
    DWORD_PTR answer = 0;
    SendMessageTimeoutA(window, 0x9001, 0, 0, SMTO_BLOCK, 5000, &answer);
    ASSERT_FALSE(IsWindow(window));
    ASSERT_EQ(WaitForSingleObject(client(), 0), DWORD(WAIT_TIMEOUT)) << "the client's process still runs";

    EXPECT_EQ(dll->IsDeviceActive(&flag), 0);
    EXPECT_EQ(flag, 1);
    EXPECT_EQ(manager.Stats().managersCreated, 1);
    EXPECT_EQ(manager.Stats().liveReferences, 0);
}

TEST_F(HeldClientTest, StoppedClientLetsTheQueryGoAhead)
{
    ASSERT_NE(StartClient("normal"), nullptr);
    int flag = UNTOUCHED;
    EXPECT_EQ(dll->IsDeviceActive(&flag), 1);
    EXPECT_EQ(dll->Stop(), 0);
    EXPECT_EQ(dll->IsDeviceActive(&flag), 0);
    EXPECT_EQ(flag, 1);
    EXPECT_EQ(manager.Stats().managersCreated, 1);
}
