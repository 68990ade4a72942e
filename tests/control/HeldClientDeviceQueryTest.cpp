// The rule that a held client window keeps the device manager from being asked.
#include "SampleDeviceManager.h"
#include "support/ComApartment.h"
#include "control/AppControl.h"

#include <gtest/gtest.h>

using sktest::ComApartment;
using sktest::SampleDeviceManager;

namespace {

// A held client, the sample manager registered, and a real top-level window of this process
// standing in for the client's answering window.
class HeldWindowTest : public ::testing::Test {
protected:
    ComApartment com;
    SampleDeviceManager manager;
    CHeldClient client;
    HWND window = nullptr;

    void SetUp() override
    {
        ASSERT_TRUE(com.ok());
        ASSERT_TRUE(manager.loaded() && manager.registered()) << SampleDeviceManager::Path();
        ASSERT_TRUE(RegisterRequestMessage(client));
        window = CreateWindowExA(0, "STATIC", "held client", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr,
                                 GetModuleHandleA(nullptr), nullptr);
        ASSERT_NE(window, nullptr);
        client.m_hWndApp = window;
        client.m_dwProcessId = GetCurrentProcessId();
        // A real handle, so forgetting the client visibly drops it.
        HANDLE self = nullptr;
        ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), GetCurrentProcess(), GetCurrentProcess(), &self, 0, FALSE,
                                    DUPLICATE_SAME_ACCESS));
        client.m_hProcess.reset(self);
    }
    void TearDown() override
    {
        if (window && IsWindow(window))
            DestroyWindow(window);
    }
};

}  // namespace

TEST_F(HeldWindowTest, HeldWindowRefusesWithoutAskingTheManager)
{
    bool active = false;
    EXPECT_FALSE(QueryDeviceUnlessHeld(client, DeviceRequest(), active));
    EXPECT_EQ(manager.Stats().managersCreated, 0);
    EXPECT_EQ(client.m_hWndApp, window);
    EXPECT_EQ(client.m_dwProcessId, GetCurrentProcessId());
    EXPECT_TRUE(client.m_hProcess);
}

TEST_F(HeldWindowTest, DestroyedWindowLetsTheQueryGoAhead)
{
    ASSERT_TRUE(DestroyWindow(window));
    bool active = false;
    EXPECT_TRUE(QueryDeviceUnlessHeld(client, DeviceRequest(), active));
    EXPECT_TRUE(active);
    EXPECT_EQ(manager.Stats().managersCreated, 1);
    EXPECT_EQ(client.m_hWndApp, nullptr);
    EXPECT_EQ(client.m_dwProcessId, 0u);
    EXPECT_TRUE(client.m_hProcess) << "the launch's process handle outlives the held window";
}

TEST_F(HeldWindowTest, WindowOfAnotherProcessLetsTheQueryGoAhead)
{
    // The held handle now names a window whose owner is not the launched process.
    client.m_dwProcessId = GetCurrentProcessId() + 4;
    bool active = false;
    EXPECT_TRUE(QueryDeviceUnlessHeld(client, DeviceRequest(), active));
    EXPECT_EQ(manager.Stats().managersCreated, 1);
    EXPECT_EQ(client.m_hWndApp, nullptr);
}
