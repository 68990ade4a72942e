// The UTF-16 exports through the real library under code page 1252: settings read in UTF-16 beside
// the ANSI read (which gives a text exactly or not at all), a device name handed to the device
// manager as the host gave it, and failure texts that name a Cyrillic folder exactly.
#include "SampleDeviceManager.h"
#include "support/CodePage.h"
#include "support/ComApartment.h"
#include "support/Registry.h"
#include "support/SkDll.h"
#include "support/TestPaths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

using sktest::ComApartment;
using sktest::SampleDeviceManager;
using sktest::SkDll;
using sktest::TestKey;

namespace {

constexpr char GUARD = '\x5A';
constexpr wchar_t WIDE_GUARD = L'\x5A5A';
constexpr int UNTOUCHED = 0x55555555;
constexpr int BRANDING = 9;

std::wstring Repeat(const std::wstring& text, int times)
{
    std::wstring result;
    while (times-- > 0)
        result += text;
    return result;
}

// What RegQueryValueExA itself gives for the value into the host's 260 bytes, as SKControlGetParam
// gave it before it judged the text: up to the first zero, or nothing when it does not fit.
std::optional<std::string> RawAnsiRead(const char* name)
{
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, sktest::CLIENT_SETTINGS_KEY, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return std::nullopt;
    char data[SKCONTROL_TEXT_BUFFER_SIZE];
    DWORD size = sizeof(data);
    DWORD type = 0;
    const LONG status = RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(data), &size);
    RegCloseKey(key);
    if (status != ERROR_SUCCESS || type != REG_SZ)
        return std::nullopt;
    const std::string all(data, size);
    if (all.find('\0') == std::string::npos && size == sizeof(data))
        return std::nullopt;
    return all.substr(0, all.find('\0'));
}

class UnicodeExportsTest : public ::testing::Test {
protected:
    SkDll dll;
    void SetUp() override
    {
        SK_SKIP_UNLESS_ANSI_CODE_PAGE(1252);
        ASSERT_TRUE(dll.loaded()) << SkDll::DefaultPath();
        ASSERT_NE(dll->InitW, nullptr);
        ASSERT_NE(dll->GetParamW, nullptr);
        ASSERT_NE(dll->GetLastFailureW, nullptr);
    }
    skcontrol::LastFailure Failure() const
    {
        skcontrol::LastFailure failure;
        EXPECT_TRUE(skcontrol::ReadLastFailure(*dll, failure));
        return failure;
    }
    skcontrol::WideLastFailure WideFailure() const
    {
        skcontrol::WideLastFailure failure;
        EXPECT_TRUE(skcontrol::ReadLastFailure(*dll, failure));
        return failure;
    }
};

// One stored text and how each read takes it.
struct TextCase {
    const char* name;
    std::wstring stored;  // stored through RegSetValueExW as these units exactly, a zero added at the end
    int wideResult;       // of SKControlGetParamW: 0 reads it, else the cause
    int ansiResult;       // of SKControlGetParam: 0 reads it as RegQueryValueExA gives it, else the cause
};

}  // namespace

TEST_F(UnicodeExportsTest, TextsReadInUtf16AndInTheAnsiCodePageOnlyWhenItHoldsThemExactly)
{
    using namespace std::string_literals;
    const TextCase cases[] = {
        {"Cyrillic and katakana", L"Тест テスト", 0, SKCONTROL_CAUSE_SETTING_CODE_PAGE},
        {"Latin-1 and the punctuation of 1252", L"Skärlo Édition – “beta”", 0, 0},
        {"ASCII", L"https://primary.kora.example.net/locate", 0, 0},
        {"empty", L"", 0, 0},
        // Best fit would give the look-alike "xapp", with no '?' to show that it is not the text.
        {"fullwidth letters", L"ｘapp", 0, SKCONTROL_CAUSE_SETTING_CODE_PAGE},
        {"beyond the basic plane", L"\U0001F600", 0, SKCONTROL_CAUSE_SETTING_CODE_PAGE},
        // Both reads end at the first zero; what lies beyond it is not judged.
        {"embedded zero before Cyrillic", L"ab\0Тест"s, 0, 0},
        {"embedded zero after Cyrillic", L"Тест\0ab"s, 0, SKCONTROL_CAUSE_SETTING_CODE_PAGE},
        {"259 characters of one byte each", Repeat(L"é", 259), 0, 0},
        {"260 characters", Repeat(L"é", 260), SKCONTROL_CAUSE_SETTING_TOO_LONG, SKCONTROL_CAUSE_SETTING_TOO_LONG},
        {"259 Cyrillic characters", Repeat(L"Ж", 259), 0, SKCONTROL_CAUSE_SETTING_CODE_PAGE},
        {"130 characters beyond the basic plane", Repeat(L"\U0001F600", 130), SKCONTROL_CAUSE_SETTING_TOO_LONG,
         SKCONTROL_CAUSE_SETTING_TOO_LONG},
        {"300 Cyrillic characters", Repeat(L"Ж", 300), SKCONTROL_CAUSE_SETTING_TOO_LONG,
         SKCONTROL_CAUSE_SETTING_TOO_LONG},
    };
    TestKey key(sktest::CLIENT_SETTINGS_KEY);
    ASSERT_TRUE(key.ok());
    ASSERT_EQ(dll->Init(nullptr), 0);
    for (const TextCase& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(key.SetWideRaw("Branding", REG_SZ, c.stored + L'\0'));

        wchar_t wide[SKCONTROL_TEXT_BUFFER_SIZE + 8];
        std::fill(std::begin(wide), std::end(wide), WIDE_GUARD);
        const int wideRc = dll->GetParamW(BRANDING, wide);
        const std::wstring expectedWide = c.stored.substr(0, c.stored.find(L'\0'));
        if (c.wideResult == 0) {
            ASSERT_EQ(wideRc, 0) << Failure().text;
            EXPECT_EQ(std::wstring(wide), expectedWide);
            EXPECT_EQ(wide[expectedWide.size() + 1], WIDE_GUARD) << "written past the zero";
        } else {
            ASSERT_EQ(wideRc, 1);
            EXPECT_EQ(WideFailure().cause, c.wideResult);
            EXPECT_EQ(wide[0], WIDE_GUARD) << "written on failure";
        }

        char ansi[SKCONTROL_TEXT_BUFFER_SIZE + 8];
        std::fill(std::begin(ansi), std::end(ansi), GUARD);
        const int ansiRc = dll->GetParam(BRANDING, ansi);
        if (c.ansiResult == 0) {
            ASSERT_EQ(ansiRc, 0) << Failure().text;
            const std::optional<std::string> raw = RawAnsiRead("Branding");
            ASSERT_TRUE(raw.has_value());
            EXPECT_EQ(std::string(ansi), *raw) << "byte for byte what the ANSI query gives";
            EXPECT_EQ(ansi[raw->size() + 1], GUARD) << "written past the zero";
        } else {
            ASSERT_EQ(ansiRc, 1);
            EXPECT_EQ(Failure().cause, c.ansiResult) << Failure().text;
            // The limit is the ANSI query's: what it cannot give whole is too long, what it gives
            // lossily is refused for the code page.
            EXPECT_EQ(RawAnsiRead("Branding").has_value(), c.ansiResult == SKCONTROL_CAUSE_SETTING_CODE_PAGE);
            EXPECT_TRUE(std::all_of(std::begin(ansi), std::end(ansi), [](char b) { return b == GUARD; }))
                << "written on failure";
        }
    }
}

TEST_F(UnicodeExportsTest, AnAnsiReadOfATextOutsideTheCodePageFailsAndNamesTheUtf16Read)
{
    TestKey key(sktest::CLIENT_SETTINGS_KEY);
    ASSERT_TRUE(key.ok());
    ASSERT_TRUE(key.SetWideString("Branding", L"Тест テスト"));
    ASSERT_EQ(dll->Init(nullptr), 0);

    char ansi[SKCONTROL_TEXT_BUFFER_SIZE];
    std::memset(ansi, GUARD, sizeof(ansi));
    ASSERT_EQ(dll->GetParam(BRANDING, ansi), 1);
    EXPECT_EQ(ansi[0], GUARD);
    const skcontrol::LastFailure failure = Failure();
    EXPECT_EQ(failure.cause, SKCONTROL_CAUSE_SETTING_CODE_PAGE);
    EXPECT_EQ(failure.systemCode, 0u);
    EXPECT_NE(failure.text.find("setting \"Branding\""), std::string::npos) << failure.text;
    EXPECT_NE(failure.text.find("(1252)"), std::string::npos) << failure.text;
    EXPECT_NE(failure.text.find("SKControlGetParamW reads it"), std::string::npos) << failure.text;
    EXPECT_EQ(std::string(skcontrol::CauseName(failure.cause)), "SETTING_CODE_PAGE");

    wchar_t wide[SKCONTROL_TEXT_BUFFER_SIZE];
    ASSERT_EQ(dll->GetParamW(BRANDING, wide), 0);
    EXPECT_EQ(std::wstring(wide), L"Тест テスト");

    // Numbers read alike through both.
    ASSERT_TRUE(key.SetDword("MaxNetRetries", 0xA1B2C3D4));
    DWORD number = 0;
    DWORD wideNumber = 0;
    ASSERT_EQ(dll->GetParam(3, &number), 0);
    ASSERT_EQ(dll->GetParamW(3, &wideNumber), 0);
    EXPECT_EQ(number, 0xA1B2C3D4u);
    EXPECT_EQ(wideNumber, 0xA1B2C3D4u);

    // A UTF-16 text too long says so in characters.
    ASSERT_TRUE(key.SetWideString("Branding", Repeat(L"Ж", 300)));
    ASSERT_EQ(dll->GetParamW(BRANDING, wide), 1);
    const skcontrol::WideLastFailure tooLong = WideFailure();
    EXPECT_EQ(tooLong.cause, SKCONTROL_CAUSE_SETTING_TOO_LONG);
    EXPECT_NE(tooLong.text.find(L"holds 300 UTF-16 characters: more than 259 UTF-16 characters"), std::wstring::npos)
        << sktest::ToAnsi(tooLong.text);
}

namespace {

class UnicodeDeviceTest : public UnicodeExportsTest {
protected:
    ComApartment com;
    std::optional<SampleDeviceManager> manager;

    void SetUp() override
    {
        UnicodeExportsTest::SetUp();
        ASSERT_TRUE(com.ok());
        manager.emplace();
        ASSERT_TRUE(manager->loaded() && manager->registered()) << SampleDeviceManager::Path();
        // A Cyrillic device, and two whose names best fit or a code page would turn into each other.
        DeviceManagerConfig config = manager->DefaultConfig();
        config.deviceCount = 4;
        wcscpy(config.devices[1].name, L"Гарнитура");
        config.devices[1].active = VARIANT_TRUE;
        wcscpy(config.devices[2].name, L"ｘ-pad");
        config.devices[2].active = VARIANT_TRUE;
        wcscpy(config.devices[3].name, L"x-pad");
        config.devices[3].active = VARIANT_FALSE;
        manager->Configure(config);
    }
    void TearDown() override { manager.reset(); }

    std::wstring NameReceived() const
    {
        const DeviceManagerStats stats = manager->Stats();
        return std::wstring(stats.lastName, stats.lastNameLength);
    }
};

}  // namespace

TEST_F(UnicodeDeviceTest, InitWHandsTheDeviceNameToTheDeviceManagerAsGiven)
{
    // Under a Greek thread locale too: the name goes through no code page at all.
    const LCID before = GetThreadLocale();
    ASSERT_TRUE(SetThreadLocale(MAKELCID(MAKELANGID(LANG_GREEK, SUBLANG_DEFAULT), SORT_DEFAULT)));
    struct Case {
        const wchar_t* name;
        int active;
    } const cases[] = {{L"Гарнитура", 1}, {L"ｘ-pad", 1}, {L"x-pad", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(sktest::ToAnsi(c.name));
        ASSERT_EQ(dll->InitW(c.name), 0);
        int active = UNTOUCHED;
        EXPECT_EQ(dll->IsDeviceActive(&active), 0) << Failure().text;
        EXPECT_EQ(active, c.active);
        EXPECT_EQ(NameReceived(), c.name);
    }
    SetThreadLocale(before);

    // A null or empty name asks for the first listed device, as SKControlInit does.
    for (const wchar_t* first : {static_cast<const wchar_t*>(nullptr), L""}) {
        ASSERT_EQ(dll->InitW(first), 0);
        int active = UNTOUCHED;
        EXPECT_EQ(dll->IsDeviceActive(&active), 0);
        EXPECT_EQ(NameReceived(), L"Wireless Headset");
    }
}

TEST_F(UnicodeDeviceTest, AFailureNamesTheDeviceExactlyInUtf16)
{
    ASSERT_EQ(dll->InitW(L"Наушники"), 0);
    int active = UNTOUCHED;
    ASSERT_EQ(dll->IsDeviceActive(&active), 1);
    EXPECT_EQ(active, UNTOUCHED);
    EXPECT_EQ(NameReceived(), L"Наушники");
    const skcontrol::WideLastFailure wide = WideFailure();
    EXPECT_EQ(wide.cause, SKCONTROL_CAUSE_DEVICE_NOT_FOUND);
    EXPECT_NE(wide.text.find(L"did not give device \"Наушники\""), std::wstring::npos) << sktest::ToAnsi(wide.text);
    const skcontrol::LastFailure ansi = Failure();
    EXPECT_EQ(ansi.cause, wide.cause);
    EXPECT_EQ(ansi.systemCode, wide.systemCode);
    EXPECT_NE(ansi.text.find("did not give device \"????????\""), std::string::npos) << ansi.text;
}

// An ANSI name reaches the device manager in the code page of the thread's locale, not the ANSI
// code page (1252 here): both texts name the device as the manager was asked for it.
TEST_F(UnicodeDeviceTest, AFailureNamesAnAnsiDeviceAsTheThreadsCodePageConvertedIt)
{
    const LCID before = GetThreadLocale();
    ASSERT_TRUE(SetThreadLocale(MAKELCID(MAKELANGID(LANG_RUSSIAN, SUBLANG_DEFAULT), SORT_DEFAULT)));
    ASSERT_EQ(dll->Init("\xCD\xE0\xF3\xF8\xED\xE8\xEA\xE8"), 0);  // Наушники in code page 1251
    int active = UNTOUCHED;
    const int rc = dll->IsDeviceActive(&active);
    const skcontrol::WideLastFailure wide = WideFailure();
    const skcontrol::LastFailure ansi = Failure();
    SetThreadLocale(before);
    ASSERT_EQ(rc, 1);
    EXPECT_EQ(NameReceived(), L"Наушники");
    EXPECT_EQ(wide.cause, SKCONTROL_CAUSE_DEVICE_NOT_FOUND);
    EXPECT_NE(wide.text.find(L"did not give device \"Наушники\""), std::wstring::npos) << sktest::ToAnsi(wide.text);
    // The ANSI code page lacks the letters: its text shows them as it shows any such name.
    EXPECT_NE(ansi.text.find("did not give device \"????????\""), std::string::npos) << ansi.text;
}

TEST_F(UnicodeExportsTest, FailureTextNamesACyrillicFolderExactlyInUtf16)
{
    sktest::ScratchFolder scratch(L"unicode-failure-");
    const std::wstring folder = scratch.Folder(L"Тестовая папка");
    ASSERT_TRUE(scratch.Copy(L"SKControl.dll", folder, L"SKControl.dll"));  // no client beside it
    SkDll copy(folder + L"SKControl.dll");
    ASSERT_TRUE(copy.loaded());
    ASSERT_EQ(copy->Init(nullptr), 0);
    ASSERT_EQ(copy->Start(), 1);

    skcontrol::WideLastFailure wide;
    ASSERT_TRUE(skcontrol::ReadLastFailure(*copy, wide));
    EXPECT_EQ(wide.cause, SKCONTROL_CAUSE_CLIENT_LAUNCH);
    EXPECT_EQ(wide.systemCode, unsigned(ERROR_FILE_NOT_FOUND));
    const std::wstring client = folder + L"Skarlo.exe";
    EXPECT_EQ(wide.text.find(L"cannot launch " + client + L": its folder's name is outside the ANSI code page"), 0u)
        << sktest::ToAnsi(wide.text);

    skcontrol::LastFailure ansi;
    ASSERT_TRUE(skcontrol::ReadLastFailure(*copy, ansi));
    EXPECT_EQ(ansi.cause, wide.cause);
    EXPECT_NE(ansi.text.find("\\???????? ?????\\Skarlo.exe"), std::string::npos) << ansi.text;

    // Cut to cchText - 1 characters, always terminated; nothing written past the zero.
    for (int cchText : {0, 1, 5, 40}) {
        SCOPED_TRACE(cchText);
        std::vector<wchar_t> buffer(64, WIDE_GUARD);
        int cause = UNTOUCHED;
        unsigned code = 0;
        EXPECT_EQ(copy->GetLastFailureW(&cause, &code, buffer.data(), cchText), 0);
        EXPECT_EQ(cause, SKCONTROL_CAUSE_CLIENT_LAUNCH);
        const std::size_t kept = cchText > 0 ? std::size_t(cchText - 1) : 0;
        if (cchText > 0) {
            EXPECT_EQ(std::wstring(buffer.data()), wide.text.substr(0, kept));
        }
        const std::size_t untouchedFrom = cchText > 0 ? kept + 1 : 0;
        EXPECT_TRUE(std::all_of(buffer.begin() + std::ptrdiff_t(untouchedFrom), buffer.end(),
                                [](wchar_t c) { return c == WIDE_GUARD; }));
    }
    EXPECT_EQ(copy->GetLastFailureW(nullptr, nullptr, nullptr, 64), 0);

    // A successful call leaves nothing to report, in either form.
    ASSERT_EQ(copy->Init(nullptr), 0);
    wchar_t text[8] = {WIDE_GUARD};
    EXPECT_EQ(copy->GetLastFailureW(nullptr, nullptr, text, 8), 1);
    EXPECT_EQ(text[0], WIDE_GUARD);
}
