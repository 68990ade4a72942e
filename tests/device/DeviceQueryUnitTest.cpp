// The device query linked in directly: the code-page choice fed odd system answers.
#include "device/DeviceQuery.h"

#include <gtest/gtest.h>

namespace {

// One row of the table: the version and locale answers handed to the choice, and the code page it
// must return. With versionKnown false, platform and major have no effect, because the test then
// passes no version at all.
struct ChoiceCase {
    const char* name;
    bool versionKnown;
    DWORD platform;
    DWORD major;
    const char* localeText;
    UINT expected;
};

// GoogleTest finds this by argument-dependent lookup and prints the row's name in failures instead
// of its raw bytes.
void PrintTo(const ChoiceCase& c, std::ostream* os) { *os << c.name; }

// Differs from every locale text and every other expected value in the table, so a result of 1250
// can only be the fallback that the test passed in.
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
    // A null pointer is how an unknown version reaches the choice.
    EXPECT_EQ(ChooseConversionCodePage(c.versionKnown ? &version : nullptr, c.localeText, ACP), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Inputs, CodePageChoiceTest, ::testing::ValuesIn(kChoices),
                         [](const ::testing::TestParamInfo<ChoiceCase>& info) { return std::string(info.param.name); });
