// The device query linked in directly: the code-page choice fed odd system answers, and the rule
// that a held client window keeps the device manager from being asked.
#include "SampleDeviceManager.h"
#include "device/DeviceQuery.h"
#include "exports/AppControl.h"

#include <gtest/gtest.h>

using sktest::ComApartment;
using sktest::SampleDeviceManager;

namespace {

struct ChoiceCase {
    const char* name;
    bool versionKnown;
    DWORD platform;
    DWORD major;
    const char* localeText;
    UINT expected;
};

void PrintTo(const ChoiceCase& c, std::ostream* os) { *os << c.name; }

constexpr UINT ACP = 1250;

const ChoiceCase kChoices[] = {
    {"NtFive", true, VER_PLATFORM_WIN32_NT, 5, "1251", CP_THREAD_ACP},
    {"NtTen", true, VER_PLATFORM_WIN32_NT, 10, nullptr, CP_THREAD_ACP},
    {"NtFourUsesLocale", true, VER_PLATFORM_WIN32_NT, 4, "1251", 1251},
    {"WindowsPlatformMajorFiveUsesLocale", true, VER_PLATFORM_WIN32_WINDOWS, 5, "932", 932},
    {"Win32sUsesLocale", true, VER_PLATFORM_WIN32s, 6, "1252", 1252},
    {"VersionUnknownUsesLocale", false, 0, 0, "1253", 1253},
    {"LocaleUnreadable", true, VER_PLATFORM_WIN32_WINDOWS, 4, nullptr, ACP},
    {"LocaleZero", true, VER_PLATFORM_WIN32_WINDOWS, 4, "0", ACP},
    {"LocaleEmpty", true, VER_PLATFORM_WIN32_WINDOWS, 4, "", ACP},
    {"LocaleNotANumber", true, VER_PLATFORM_WIN32_WINDOWS, 4, "12x", ACP},
    {"LocaleOutOfRange", true, VER_PLATFORM_WIN32_WINDOWS, 4, "99999999999", ACP},
    {"LocaleLeadingZeros", true, VER_PLATFORM_WIN32_WINDOWS, 4, "00874", 874},
    {"LocaleLargestCodePage", true, VER_PLATFORM_WIN32_WINDOWS, 4, "65001", 65001},
};

class CodePageChoiceTest : public ::testing::TestWithParam<ChoiceCase> {};

}  // namespace

TEST_P(CodePageChoiceTest, Chooses)
{
    const ChoiceCase& c = GetParam();
    OSVERSIONINFOA version{};
    version.dwOSVersionInfoSize = sizeof(version);
    version.dwPlatformId = c.platform;
    version.dwMajorVersion = c.major;
    EXPECT_EQ(ChooseConversionCodePage(c.versionKnown ? &version : nullptr, c.localeText, ACP), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Inputs, CodePageChoiceTest, ::testing::ValuesIn(kChoices),
                         [](const ::testing::TestParamInfo<ChoiceCase>& info) { return std::string(info.param.name); });

namespace {

// A control object, the sample manager registered, and a real top-level window of this process
// standing in for the client's answering window.
class HeldWindowTest : public ::testing::Test {
protected:
    ComApartment com;
    SampleDeviceManager manager;
    CAppControl control;
    HWND window = nullptr;

    void SetUp() override
    {
        ASSERT_TRUE(com.ok());
        ASSERT_TRUE(manager.loaded() && manager.registered()) << SampleDeviceManager::Path();
        ASSERT_TRUE(control.Initialize(""));
        window = CreateWindowExA(0, "STATIC", "held client", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr,
                                 GetModuleHandleA(nullptr), nullptr);
        ASSERT_NE(window, nullptr);
        control.m_hWndApp = window;
        control.m_dwProcessId = GetCurrentProcessId();
        // A real handle, so forgetting the client visibly drops it.
        HANDLE self = nullptr;
        ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), GetCurrentProcess(), GetCurrentProcess(), &self, 0, FALSE,
                                    DUPLICATE_SAME_ACCESS));
        control.m_hProcess.reset(self);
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
    EXPECT_FALSE(control.IsDeviceActive(active));
    EXPECT_EQ(manager.Stats().managersCreated, 0);
    EXPECT_EQ(control.m_hWndApp, window);
    EXPECT_EQ(control.m_dwProcessId, GetCurrentProcessId());
    EXPECT_TRUE(control.m_hProcess);
}

TEST_F(HeldWindowTest, DestroyedWindowLetsTheQueryGoAhead)
{
    ASSERT_TRUE(DestroyWindow(window));
    bool active = false;
    EXPECT_TRUE(control.IsDeviceActive(active));
    EXPECT_TRUE(active);
    EXPECT_EQ(manager.Stats().managersCreated, 1);
    EXPECT_EQ(control.m_hWndApp, nullptr);
    EXPECT_EQ(control.m_dwProcessId, 0u);
    EXPECT_FALSE(control.m_hProcess);
}

TEST_F(HeldWindowTest, WindowOfAnotherProcessLetsTheQueryGoAhead)
{
    // The held handle now names a window whose owner is not the launched process.
    control.m_dwProcessId = GetCurrentProcessId() + 4;
    bool active = false;
    EXPECT_TRUE(control.IsDeviceActive(active));
    EXPECT_EQ(manager.Stats().managersCreated, 1);
    EXPECT_EQ(control.m_hWndApp, nullptr);
}
