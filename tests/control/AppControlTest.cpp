// The control object on its own: what a new object holds and what Initialize makes of it.
#include "SKControlClient.h"
#include "control/AppControl.h"

#include <gtest/gtest.h>

TEST(AppControl, NewObjectHoldsNothingAndOpensNothing)
{
    CAppControl control;
    EXPECT_EQ(control.DeviceName(), "");
    EXPECT_EQ(control.Client().m_uRequestMsg, 0u);
    EXPECT_EQ(control.Client().m_hWndApp, nullptr);
    EXPECT_EQ(control.Client().m_dwProcessId, 0u);
    EXPECT_FALSE(control.Client().m_hProcess);
    EXPECT_FALSE(control.Settings().IsKeyOpen());
}

TEST(AppControl, InitializeStoresTheDeviceNameAndRegistersTheRequestMessage)
{
    const UINT expectedId = RegisterWindowMessageA(APP_REQUEST_MESSAGE_NAME);
    ASSERT_NE(expectedId, 0u);
    struct Case {
        const char* deviceName;
        const char* stored;
    };
    const Case cases[] = {{nullptr, ""}, {"", ""}, {"Radio 1", "Radio 1"}, {"\x95\x5C", "\x95\x5C"}};
    for (const Case& c : cases) {
        CAppControl control;
        EXPECT_TRUE(control.Initialize(c.deviceName));
        EXPECT_EQ(control.DeviceName(), c.stored);
        EXPECT_EQ(control.Client().m_uRequestMsg, expectedId) << "the id every process gets for the name";
        EXPECT_EQ(control.Client().m_hWndApp, nullptr);
        EXPECT_FALSE(control.Settings().IsKeyOpen());
    }
}
