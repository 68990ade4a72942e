// The control object on its own: what a new object holds and what Initialize makes of it.
#include "SKControlClient.h"
#include "control/AppControl.h"

#include <gtest/gtest.h>

TEST(AppControl, NewObjectHoldsNothingAndOpensNothing)
{
    CAppControl control;
    EXPECT_TRUE(control.device.empty());
    EXPECT_EQ(control.client.m_uRequestMsg, 0u);
    EXPECT_EQ(control.client.m_hWndApp, nullptr);
    EXPECT_EQ(control.client.m_dwProcessId, 0u);
    EXPECT_FALSE(control.client.m_hProcess);
    EXPECT_FALSE(control.settings.IsKeyOpen());
}

TEST(AppControl, InitializeStoresTheDeviceNameAndRegistersTheRequestMessage)
{
    const UINT expectedId = RegisterWindowMessageA(APP_REQUEST_MESSAGE_NAME);
    ASSERT_NE(expectedId, 0u);
    struct Case {
        DeviceRequest device;
        const char* stored;
        const wchar_t* storedWide;  // null: the name is kept as ANSI text
    };
    const Case cases[] = {
        {DeviceRequest(static_cast<const char*>(nullptr)), "", nullptr},
        {DeviceRequest(""), "", nullptr},
        {DeviceRequest("Radio 1"), "Radio 1", nullptr},
        {DeviceRequest("\x95\x5C"), "\x95\x5C", nullptr},
        // A UTF-16 name is kept as it came, never through a code page.
        {DeviceRequest(static_cast<const wchar_t*>(nullptr)), "", L""},
        {DeviceRequest(L"Гарнитура ｘ"), "", L"Гарнитура ｘ"},
    };
    for (const Case& c : cases) {
        CAppControl control;
        EXPECT_TRUE(control.Initialize(c.device));
        EXPECT_EQ(control.device.isWide, c.storedWide != nullptr);
        EXPECT_EQ(control.device.ansi, c.stored);
        EXPECT_EQ(control.device.wide, c.storedWide ? c.storedWide : L"");
        EXPECT_EQ(control.device.empty(), std::string(c.stored).empty() && (!c.storedWide || !*c.storedWide));
        EXPECT_EQ(control.client.m_uRequestMsg, expectedId) << "the id every process gets for the name";
        EXPECT_EQ(control.client.m_hWndApp, nullptr);
        EXPECT_FALSE(control.settings.IsKeyOpen());
    }
}
