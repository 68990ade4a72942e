// The doctor's settings checks: what it says of a stored setting and of the library's two reads
// of it (SKControlGetParam and SKControlGetParamW), and its fixes. The rules on their inputs, then
// real values of the client's settings key read by skctl and the real library, and their fixes
// pasted at a prompt. Run under code page 1252 (LC_ALL=C.UTF-8), which cannot hold Cyrillic.
#include "DoctorFixtures.h"
#include "SkctlHarness.h"
#include "Architecture.h"
#include "FixLines.h"
#include "SettingsFile.h"
#include "SettingVerdict.h"

#include "Text.h"

#include "SKControlLoader.h"
#include "settings/ParamExpectations.h"
#include "support/CodePage.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

using namespace doctortest;

namespace {

const wchar_t* const TEST_CYRILLIC = L"\u0422\u0435\u0441\u0442";                          // Тест
const wchar_t* const HEADSET = L"\u0413\u0430\u0440\u043D\u0438\u0442\u0443\u0440\u0430";  // Гарнитура

// UTF-16 data as RegQueryValueExW gives it: `units`, lowest byte first.
std::vector<unsigned char> Utf16(const std::wstring& units)
{
    std::vector<unsigned char> data;
    for (wchar_t unit : units) {
        data.push_back(static_cast<unsigned char>(unit & 0xFF));
        data.push_back(static_cast<unsigned char>(unit >> 8));
    }
    return data;
}

std::wstring WithZero(const std::wstring& text) { return text + L'\0'; }

}  // namespace

TEST(SkctlDoctorSettingsRules, SaysWhatIsStoredInUtf16AndWhatEachKindOfHostGets)
{
    using skctl::Verdict;
    const skctl::LibraryRead reads{true, false, 0, 0};
    auto fails = [](int cause, unsigned systemCode) { return skctl::LibraryRead{false, true, cause, systemCode}; };
    // A number is read once; a text through both exports, here both with the same outcome.
    const skctl::LibraryReads numberReads{reads, false, {}};
    auto numberFails = [&](int cause, unsigned code = 0) { return skctl::LibraryReads{fails(cause, code), false, {}}; };
    const skctl::LibraryReads textReads{reads, true, reads};
    auto textFails = [&](int cause, unsigned code = 0) {
        return skctl::LibraryReads{fails(cause, code), true, fails(cause, code)};
    };
    const std::wstring innerZero = std::wstring(L"abc") + L'\0' + std::wstring(300, L'x');
    const std::string cyrillic = skctl::Utf8FromWide(TEST_CYRILLIC);
    const std::string headset = skctl::Utf8FromWide(HEADSET);
    struct Case {
        bool isText;
        skctl::StoredValue stored;
        skctl::LibraryReads library;
        Verdict verdict;
        std::string found;
        std::string data;  // the fix's reg add data, as a Windows prompt takes it; "" when there is no command
        const char* advice = "";  // in the fix's advice, when there is no command
    };
    const Case cases[] = {
        {false, {ERROR_SUCCESS, REG_DWORD, {30, 0, 0, 0}}, numberReads, Verdict::Pass,
         "REG_DWORD of 4 bytes: 30; the library reads it", ""},
        {false, {ERROR_SUCCESS, REG_DWORD, {30, 0}}, numberFails(SKCONTROL_CAUSE_SETTING_TYPE), Verdict::Fail,
         "REG_DWORD of 2 bytes; the library does not read it: SETTING_TYPE", "3"},
        {false, {ERROR_SUCCESS, REG_QWORD, {30, 0, 0, 0, 0, 0, 0, 0}}, numberFails(SKCONTROL_CAUSE_SETTING_TYPE),
         Verdict::Fail, "REG_QWORD of 8 bytes; the library does not read it: SETTING_TYPE", "3"},
        // The library's cause as it gives it, whatever the doctor would think of the value.
        {false, {ERROR_SUCCESS, REG_DWORD, {30, 0, 0, 0, 0, 0, 0, 0}},
         numberFails(SKCONTROL_CAUSE_SETTING_READ, ERROR_MORE_DATA), Verdict::Fail,
         "REG_DWORD of 8 bytes; the library does not read it: SETTING_READ (error 234)", ""},
        {false, {ERROR_SUCCESS, REG_SZ, Utf16(WithZero(L"42"))}, numberFails(SKCONTROL_CAUSE_SETTING_TYPE),
         Verdict::Fail,
         "REG_SZ of 6 bytes: a text of 2 UTF-16 characters and its zero; the library does not read it: SETTING_TYPE",
         "42"},
        {false, {ERROR_FILE_NOT_FOUND, REG_NONE, {}}, numberFails(SKCONTROL_CAUSE_SETTING_MISSING, ERROR_FILE_NOT_FOUND),
         Verdict::Warning, "missing; the library does not read it: SETTING_MISSING (error 2)", "3"},
        {false, {ERROR_SUCCESS, REG_DWORD, {30, 0, 0, 0}}, {{false, false, 0, 0}, false, {}}, Verdict::Fail,
         "REG_DWORD of 4 bytes: 30; the library does not read it, and gives no cause", ""},
        // The library's limit: 259 units and the zero.
        {true, {ERROR_SUCCESS, REG_SZ, Utf16(WithZero(std::wstring(259, L'a')))}, textReads, Verdict::Pass,
         "REG_SZ of 520 bytes: a text of 259 UTF-16 characters and its zero; the library reads it", ""},
        {true, {ERROR_SUCCESS, REG_SZ, Utf16(std::wstring(259, L'a'))}, textReads, Verdict::Pass,
         "REG_SZ of 518 bytes: a text of 259 UTF-16 characters without its zero; the library reads it", ""},
        {true, {ERROR_SUCCESS, REG_SZ, Utf16(std::wstring(260, L'a'))},
         textFails(SKCONTROL_CAUSE_SETTING_TOO_LONG, ERROR_MORE_DATA), Verdict::Fail,
         "REG_SZ of 520 bytes: a text of 260 UTF-16 characters without its zero; the library does not read it: "
         "SETTING_TOO_LONG (error 234)",
         "Sample"},
        // A text ends at its first zero: what follows is said to be no part of it, and the fix keeps the text.
        {true, {ERROR_SUCCESS, REG_SZ, Utf16(innerZero)}, textFails(SKCONTROL_CAUSE_SETTING_TOO_LONG, ERROR_MORE_DATA),
         Verdict::Fail,
         "REG_SZ of 608 bytes: a text of 3 UTF-16 characters up to its first zero, and 600 bytes after that zero, "
         "which are no part of the text; the library does not read it: SETTING_TOO_LONG (error 234)",
         "abc"},
        {true, {ERROR_SUCCESS, REG_SZ, Utf16(innerZero)}, textReads, Verdict::Pass,
         "REG_SZ of 608 bytes: a text of 3 UTF-16 characters up to its first zero, and 600 bytes after that zero, "
         "which are no part of the text; the library reads it",
         ""},
        {true, {ERROR_SUCCESS, REG_SZ, {'a', 0, 'b', 0, 'c', 0, 'd'}}, textReads, Verdict::Pass,
         "REG_SZ of 7 bytes: a text of 3 UTF-16 characters without its zero, and 1 byte that is no whole character; "
         "the library reads it",
         ""},
        {true, {ERROR_SUCCESS, REG_EXPAND_SZ, Utf16(WithZero(L"%TEMP%"))}, textFails(SKCONTROL_CAUSE_SETTING_TYPE),
         Verdict::Fail,
         "REG_EXPAND_SZ of 14 bytes: a text of 6 UTF-16 characters and its zero; the library does not read it: "
         "SETTING_TYPE",
         "\"\"%\"TEMP\"%\"\""},  // each % outside the quotes, so that cmd expands nothing
        // The doctor's boundary: a text of 259 characters is kept, one of 260 is not what the library reads.
        {true, {ERROR_SUCCESS, REG_EXPAND_SZ, Utf16(WithZero(std::wstring(259, L'e')))},
         textFails(SKCONTROL_CAUSE_SETTING_TYPE), Verdict::Fail,
         "REG_EXPAND_SZ of 520 bytes: a text of 259 UTF-16 characters and its zero; the library does not read it: "
         "SETTING_TYPE",
         std::string(259, 'e')},
        {true, {ERROR_SUCCESS, REG_EXPAND_SZ, Utf16(WithZero(std::wstring(260, L'e')))},
         textFails(SKCONTROL_CAUSE_SETTING_TYPE), Verdict::Fail,
         "REG_EXPAND_SZ of 522 bytes: a text of 260 UTF-16 characters and its zero; the library does not read it: "
         "SETTING_TYPE",
         "Sample"},
        // A text that the ANSI code page may not hold is counted and kept as stored, in UTF-16.
        {true, {ERROR_SUCCESS, REG_EXPAND_SZ, Utf16(WithZero(TEST_CYRILLIC))}, textFails(SKCONTROL_CAUSE_SETTING_TYPE),
         Verdict::Fail,
         "REG_EXPAND_SZ of 10 bytes: a text of 4 UTF-16 characters and its zero; the library does not read it: "
         "SETTING_TYPE",
         cyrillic},
        {true, {ERROR_SUCCESS, REG_MULTI_SZ, Utf16(WithZero(WithZero(L"a") + WithZero(L"bc")))},
         textFails(SKCONTROL_CAUSE_SETTING_TYPE), Verdict::Fail,
         "REG_MULTI_SZ of 12 bytes: a first text of 1 UTF-16 character, and 8 bytes after that zero; the library does "
         "not read it: SETTING_TYPE",
         "\"a bc\""},  // every string kept, side by side
        {true, {ERROR_SUCCESS, REG_MULTI_SZ, Utf16(WithZero(WithZero(HEADSET) + WithZero(L"Mouse")))},
         textFails(SKCONTROL_CAUSE_SETTING_TYPE), Verdict::Fail,
         "REG_MULTI_SZ of 34 bytes: a first text of 9 UTF-16 characters, and 14 bytes after that zero; the library "
         "does not read it: SETTING_TYPE",
         "\"" + headset + " Mouse\""},
        {true, {ERROR_SUCCESS, REG_DWORD, {7, 0, 0, 0}}, textFails(SKCONTROL_CAUSE_SETTING_TYPE), Verdict::Fail,
         "REG_DWORD of 4 bytes: 7; the library does not read it: SETTING_TYPE", "7"},
        {true, {ERROR_SUCCESS, REG_BINARY, {'a', 'b', 'c'}}, textFails(SKCONTROL_CAUSE_SETTING_TYPE), Verdict::Fail,
         "REG_BINARY of 3 bytes; the library does not read it: SETTING_TYPE", "Sample"},
        // A cause that no `reg add` mends: the library's own advice for it.
        {true, {ERROR_ACCESS_DENIED, REG_NONE, {}}, textFails(SKCONTROL_CAUSE_SETTING_READ, ERROR_ACCESS_DENIED),
         Verdict::Fail, "the registry does not give it (error 5); the library does not read it: SETTING_READ (error 5)",
         "", "see the system code (5: access denied)"},
        // Read by one kind of host only: a warning that names what the other gets, and advice that keeps the value.
        {true, {ERROR_SUCCESS, REG_SZ, Utf16(WithZero(TEST_CYRILLIC))},
         {fails(SKCONTROL_CAUSE_SETTING_CODE_PAGE, 0), true, reads}, Verdict::Warning,
         "REG_SZ of 10 bytes: a text of 4 UTF-16 characters and its zero; SKControlGetParamW reads it, "
         "SKControlGetParam does not read it: SETTING_CODE_PAGE",
         "", "store a text that the ANSI code page holds, or read the setting in the host with SKControlGetParamW"},
        {true, {ERROR_SUCCESS, REG_SZ, Utf16(WithZero(std::wstring(200, L'\u30C6')))},
         {fails(SKCONTROL_CAUSE_SETTING_TOO_LONG, ERROR_MORE_DATA), true, reads}, Verdict::Warning,
         "REG_SZ of 402 bytes: a text of 200 UTF-16 characters and its zero; SKControlGetParamW reads it, "
         "SKControlGetParam does not read it: SETTING_TOO_LONG (error 234)",
         "", "store a text of at most 259 bytes in the ANSI code page, or read the setting in the host with "
             "SKControlGetParamW"},
        // A library without SKControlGetParamW: its one read's cause.
        {true, {ERROR_SUCCESS, REG_SZ, Utf16(WithZero(TEST_CYRILLIC))},
         {fails(SKCONTROL_CAUSE_SETTING_CODE_PAGE, 0), false, {}}, Verdict::Warning,
         "REG_SZ of 10 bytes: a text of 4 UTF-16 characters and its zero; the library does not read it: "
         "SETTING_CODE_PAGE",
         "", "read the setting in the host with SKControlGetParamW"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.found);
        const skctl::Check check = skctl::JudgeSetting("Name", c.isText, c.stored, c.library, L"K", KEY_WOW64_32KEY,
                                                       c.isText ? "Sample" : "3");
        EXPECT_EQ(check.id, "settings.Name");
        EXPECT_EQ(check.verdict, c.verdict);
        EXPECT_EQ(check.found, c.found);
        const std::string fix = c.data.empty() ? ""
                                               : "reg add \"HKLM\\K\" /v Name /t " +
                                                     std::string(c.isText ? "REG_SZ" : "REG_DWORD") + " /d " + c.data +
                                                     " /f /reg:32";
        EXPECT_EQ(skctl::WindowsFix(check), fix);
        if (*c.advice) {
            EXPECT_NE(check.fix.find(c.advice), std::string::npos) << check.fix;
        }
    }
    // No shipped file and no value the stored one means: no step, and no placeholder in a line.
    const skctl::StoredValue missing{ERROR_FILE_NOT_FOUND, REG_NONE, {}};
    for (bool isText : {false, true}) {
        const skctl::Check byHand = skctl::JudgeSetting(
            "Retries", isText, missing,
            isText ? textFails(SKCONTROL_CAUSE_SETTING_MISSING, ERROR_FILE_NOT_FOUND)
                   : numberFails(SKCONTROL_CAUSE_SETTING_MISSING, ERROR_FILE_NOT_FOUND),
            L"K", KEY_WOW64_32KEY);
        EXPECT_TRUE(byHand.steps.empty());
        const std::string said = skctl::FixText(byHand);
        EXPECT_EQ(said.rfind("store Retries by hand", 0), 0u) << said;
        EXPECT_EQ(said.find('<'), std::string::npos) << said;
    }
    // A cause of the device manager's is named as an HRESULT.
    EXPECT_EQ(skctl::CauseWithCode(SKCONTROL_CAUSE_DEVICE_MANAGER_CREATE, 0x80040154u), "DEVICE_MANAGER_CREATE (0x80040154)");
}

// Whatever cause of the library's table a failed read of a setting ends with, and a library that
// gives none, the doctor's verdict comes with a fix: a command that mends the stored value, or
// advice. A settings cause added to the table does not build until the verdict chooses its fix;
// a cause of another group takes its help from the table, which this holds.
TEST(SkctlDoctorSettingsRules, EveryCauseOfAFailedReadComesWithAFix)
{
    const skctl::StoredValue stored{ERROR_SUCCESS, REG_BINARY, {'a', 'b', 'c'}};
    auto judged = [&](bool isText, const skctl::LibraryRead& failed) {
        const skctl::LibraryReads reads{failed, isText, isText ? failed : skctl::LibraryRead{}};
        return skctl::JudgeSetting("Name", isText, stored, reads, L"K", KEY_WOW64_32KEY, isText ? "Sample" : "3");
    };
    for (const skcontrol::CauseRow& row : skcontrol::CAUSES) {
        for (bool isText : {true, false}) {
            SCOPED_TRACE(std::string(row.name) + (isText ? " of a text" : " of a number"));
            const skctl::Check check = judged(isText, skctl::LibraryRead{false, true, row.number, 0});
            EXPECT_NE(check.verdict, skctl::Verdict::Pass);
            EXPECT_NE(skctl::FixText(check), "");
        }
    }
    for (bool isText : {true, false}) {
        const skctl::Check check = judged(isText, skctl::LibraryRead{false, false, 0, 0});
        EXPECT_EQ(check.verdict, skctl::Verdict::Fail);
        EXPECT_NE(skctl::FixText(check), "") << "a library that gives no cause";
    }
}

// A text that no command line carries exactly (a control character, half of a surrogate pair, a !
// that cmd expands): the step stores every UTF-16 unit as it is, and the report has no line for it
// but points to `doctor --fix`, on one line.
TEST(SkctlDoctorSettingsRules, ATextNoLineCarriesIsStoredByTheDoctorItself)
{
    struct Case {
        std::wstring text;
        bool line;  // a line typed at a prompt stores it
    };
    const Case cases[] = {
        {L"a\nb", false},          {L"a\r\nb", false},        {L"tab\there", false}, {L"\x1B[0m", false},
        {L"us\x1F", false},        {L"del\x7F", false},        {L"c1\x85", false},    {L"\xD83D", false},
        {L"x\xDE00", false},       {L"x!TEMP!y", false},       {L"\xD83D\xDE00", true}, {L"\u0422\u0435", true},
        {L"say \"hi\" & go", false}, {L"a\"b^c", false},        {L"a\"b|c", false},   {L"say \"hi\"", true},
        {L"a^b&c", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(skctl::Utf8FromWide(c.text));
        const skctl::Check check = skctl::JudgeSetting(
            "Name", true, {ERROR_SUCCESS, REG_EXPAND_SZ, Utf16(WithZero(c.text))},
            {{false, true, SKCONTROL_CAUSE_SETTING_TYPE, 0}, true, {false, true, SKCONTROL_CAUSE_SETTING_TYPE, 0}},
            L"SOFTWARE\\K", KEY_WOW64_64KEY, "Sample");
        ASSERT_EQ(check.steps.size(), 1u);
        EXPECT_EQ(check.steps[0].does, skctl::FixStep::Does::SetText);
        EXPECT_EQ(check.steps[0].text, c.text) << "every unit as stored";
        EXPECT_EQ(check.steps[0].view, REGSAM(KEY_WOW64_64KEY));
        EXPECT_EQ(skctl::WindowsFix(check).empty(), !c.line) << skctl::WindowsFix(check);
        const std::string said = skctl::FixText(check);
        if (!c.line) {
            EXPECT_EQ(said.rfind("run skctl doctor --fix at an elevated prompt", 0), 0u) << said;
        }
        EXPECT_EQ(std::find_if(said.begin(), said.end(), [](char u) { return static_cast<unsigned char>(u) < 0x20 || u == 0x7F; }),
                  said.end())
            << "the report stays on its line: " << said;
    }
}

namespace {

const int BRANDING = sktest::ParamIdOf("Branding");

// A stored value as RegQueryValueExW gives it; type REG_NONE when it cannot be read.
struct StoredWide {
    DWORD type = REG_NONE;
    std::wstring units;
};

StoredWide ReadStored(const char* name)
{
    StoredWide stored;
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, Wide(SKCONTROL_SETTINGS_KEY).c_str(), 0, KEY_QUERY_VALUE, &key) !=
        ERROR_SUCCESS)
        return stored;
    wchar_t data[1024] = {};
    DWORD size = sizeof(data);
    if (RegQueryValueExW(key, Wide(name).c_str(), nullptr, &stored.type, reinterpret_cast<BYTE*>(data), &size) ==
        ERROR_SUCCESS)
        stored.units.assign(data, size / sizeof(wchar_t));
    else
        stored.type = REG_NONE;
    RegCloseKey(key);
    return stored;
}

// The fix of a check as JSON gives it, as it is pasted: the text of the string literal.
std::string PastedFix(const CheckResult& check)
{
    return check.fix == "null" ? "" : JsonUnescaped(check.fix.substr(1, check.fix.size() - 2));
}

// A fix pasted at a prompt, `cmd /s /c "<fix>"` with the UTF-16 command line; a fix that waits for
// an answer is ended after 20 s (exit code 259).
sktest::ChildResult Paste(const std::string& fix)
{
    return sktest::RunAtPrompt(L"cmd /s /c \"" + Wide(fix, CP_UTF8) + L"\"", Wide(fix, CP_UTF8), 20000);
}

// The state of a case of a text's fix: every setting good but Branding, stored as REG_EXPAND_SZ
// (which the library does not read) with `text`, and skctl away from the bin folder, where other
// tests' clients run (--fix ends the clients nobody holds).
void StoreBrandingToFix(PrefixState& state, const std::wstring& text)
{
    state.settings = GoodSettings();
    state.Private();
    ASSERT_TRUE(state.settings->SetWideRaw("Branding", REG_EXPAND_SZ, WithZero(text)));
}

}  // namespace

// The doctor looks at a setting in UTF-16, as it is stored: sizes as stored, and each fix keeps the
// text exactly, whatever the ANSI code page holds.
TEST(SkctlDoctorSettings, AFixOfATextKeepsItsUtf16ValueAndEverySizeIsTheStoredOne)
{
    SK_SKIP_UNLESS_ANSI_CODE_PAGE(1252);
    PrefixState state;
    state.settings = GoodSettings();
    ASSERT_TRUE(state.settings->SetWideRaw("Branding", REG_EXPAND_SZ, WithZero(TEST_CYRILLIC)));
    ASSERT_TRUE(state.settings->SetWideRaw("KoraBackupUrl", REG_MULTI_SZ, WithZero(WithZero(HEADSET) + WithZero(L"Mouse"))));
    struct Case {
        const char* check;
        const char* name;
        std::string found;
        std::wstring kept;
    };
    const Case cases[] = {
        {"settings.Branding", "Branding",
         "REG_EXPAND_SZ of 10 bytes: a text of 4 UTF-16 characters and its zero; the library does not read it: "
         "SETTING_TYPE",
         TEST_CYRILLIC},
        {"settings.KoraBackupUrl", "KoraBackupUrl",
         "REG_MULTI_SZ of 34 bytes: a first text of 9 UTF-16 characters, and 14 bytes after that zero; the library "
         "does not read it: SETTING_TYPE",
         std::wstring(HEADSET) + L" Mouse"},
    };
    std::map<std::string, CheckResult> before = ChecksOf(state.Run("--json doctor").out);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.check);
        const CheckResult& check = before[c.check];
        EXPECT_EQ(check.verdict, "problem");
        EXPECT_EQ(check.message, c.found);
        const std::string fix = PastedFix(check);
        ASSERT_NE(fix, "");
        const sktest::ChildResult pasted = Paste(fix);
        EXPECT_EQ(pasted.exitCode, 0u) << fix << "\n" << pasted.out << pasted.err;
        const StoredWide stored = ReadStored(c.name);
        EXPECT_EQ(stored.type, DWORD(REG_SZ)) << fix;
        EXPECT_EQ(stored.units, WithZero(c.kept)) << fix;
    }
    // What the fixes stored, read by both kinds of host: only SKControlGetParamW gets it.
    std::map<std::string, CheckResult> after = ChecksOf(state.Run("--json doctor").out);
    for (const Case& c : cases) {
        EXPECT_EQ(after[c.check].verdict, "warning") << after[c.check].message;
        EXPECT_NE(after[c.check].message.find("SKControlGetParamW reads it, SKControlGetParam does not read it: "
                                              "SETTING_CODE_PAGE"),
                  std::string::npos)
            << after[c.check].message;
    }
}

// REG_SZ Тест under code page 1252: the real library's ANSI read refuses it with SETTING_CODE_PAGE
// and its UTF-16 read gives it; the doctor says both.
TEST(SkctlDoctorSettings, ATextOnlyTheUtf16ReadGetsIsAWarningThatNamesTheAnsiReadsCause)
{
    SK_SKIP_UNLESS_ANSI_CODE_PAGE(1252);
    PrefixState state;
    state.settings = GoodSettings();
    ASSERT_TRUE(state.settings->SetWideString("Branding", TEST_CYRILLIC));
    {
        skcontrol::Library library(sktest::ExeFolder() + "SKControl.dll");
        ASSERT_TRUE(library.loaded()) << library.error();
        const skcontrol::Exports& lib = library.exports();
        ASSERT_EQ(lib.Init(nullptr), 0);
        char ansi[SKCONTROL_TEXT_BUFFER_SIZE] = {};
        EXPECT_EQ(lib.GetParam(BRANDING, ansi), 1);
        skcontrol::LastFailure why;
        ASSERT_TRUE(skcontrol::ReadLastFailure(lib, why));
        EXPECT_EQ(why.cause, SKCONTROL_CAUSE_SETTING_CODE_PAGE);
        wchar_t wide[SKCONTROL_TEXT_BUFFER_SIZE] = {};
        EXPECT_EQ(lib.GetParamW(BRANDING, wide), 0);
        EXPECT_EQ(std::wstring(wide), TEST_CYRILLIC);
    }
    std::map<std::string, CheckResult> checks = ChecksOf(state.Run("--json doctor").out);
    const CheckResult& branding = checks["settings.Branding"];
    EXPECT_EQ(branding.verdict, "warning");
    EXPECT_EQ(branding.message, "REG_SZ of 10 bytes: a text of 4 UTF-16 characters and its zero; SKControlGetParamW "
                                "reads it, SKControlGetParam does not read it: SETTING_CODE_PAGE");
    EXPECT_NE(branding.fix.find("SKControlGetParamW"), std::string::npos) << branding.fix;
    // A text of the ANSI code page is read by both.
    EXPECT_EQ(checks["settings.RetryType"].verdict, "ok");
    EXPECT_EQ(checks["settings.RetryType"].message,
              "REG_SZ of 12 bytes: a text of 5 UTF-16 characters and its zero; the library reads it");
}

// Texts that no line typed at a prompt carries, and hostile and non-ASCII ones: `doctor --fix`
// stores each exactly, every UTF-16 unit as it is, runs nothing that it holds, and the next run
// finds nothing to fix in it.
TEST(SkctlDoctorSettings, DoctorFixStoresEveryTextExactly)
{
    const std::wstring mark = Wide("C:\\skctl-doctor-" + std::to_string(GetCurrentProcessId()) + "-ran");
    const std::wstring texts[] = {
        L"first line\r\nsecond\tline\n" + std::wstring(120, L'x'),
        L"x\" & type nul > " + mark + L" & \"",
        L"x & type nul > " + mark,
        L"x | type nul > " + mark,
        L"%TEMP% !TEMP! ^& \"a\" (b) <c> ^",
        L"x\r\ntype nul > " + mark,
        L"\u0413\u0430\u0440\u043D\u0438\u0442\u0443\u0440\u0430 \u65E5\u672C G\u00E4r\u00E4t \xD83D\xDE00",
        L"lone \xD83D high, lone \xDE00 low",
        L"c1 \x85 \x9F del \x7F us \x1F",
        std::wstring(259, L'\u0422'),
    };
    for (const std::wstring& text : texts) {
        SCOPED_TRACE(skctl::Utf8FromWide(text));
        PrefixState state;
        ASSERT_NO_FATAL_FAILURE(StoreBrandingToFix(state, text));
        const sktest::ChildResult fixed = state.Run("--json doctor --fix");
        EXPECT_NE(fixed.out.find("\"check\":\"settings.Branding\",\"step\":"), std::string::npos) << fixed.out;
        const StoredWide stored = ReadStored("Branding");
        EXPECT_EQ(stored.type, DWORD(REG_SZ));
        EXPECT_EQ(stored.units, WithZero(text));
        EXPECT_EQ(GetFileAttributesW(mark.c_str()), INVALID_FILE_ATTRIBUTES) << "a part of the text ran";
        DeleteFileW(mark.c_str());
        const std::string verdict = ChecksOf(state.Run("--json doctor").out)["settings.Branding"].verdict;
        EXPECT_NE(verdict, "problem") << "stored as REG_SZ, the library reads it (one kind of host at least)";
    }
}

// Each printed fix line, pasted at a Windows prompt as `cmd /c LINE`, stores exactly what
// `doctor --fix` stores; a text that cmd would change has no line, and the fix points to --fix.
TEST(SkctlDoctorSettings, APrintedFixLinePastedAtAPromptStoresWhatDoctorFixStores)
{
    const std::wstring texts[] = {
        L"x%TEMP%y",       L"a^b&c|d<e>f",   L"say \"hi\"",      L"a\"b^c",         L"a\"b&c",
        L"x!TEMP!y",       L"pct%TEMP%x\\d\\", L"\u0413\u0430\u0440\u043D\u0438\u0442\u0443\u0440\u0430 G\u00E4r\u00E4t",
        L"\u65E5\u672C \xD83D\xDE00", L"(group) & more",
    };
    for (const std::wstring& text : texts) {
        SCOPED_TRACE(skctl::Utf8FromWide(text));
        PrefixState state;
        ASSERT_NO_FATAL_FAILURE(StoreBrandingToFix(state, text));
        const std::string fix = PastedFix(ChecksOf(state.Run("--json doctor").out)["settings.Branding"]);
        if (fix.rfind("reg add ", 0) == 0) {
            const sktest::ChildResult pasted = sktest::RunAtPrompt(L"cmd /c " + Wide(fix, CP_UTF8), Wide(fix, CP_UTF8), 20000);
            EXPECT_EQ(pasted.exitCode, 0u) << fix << "\n" << pasted.out << pasted.err;
            const StoredWide stored = ReadStored("Branding");
            EXPECT_EQ(stored.type, DWORD(REG_SZ)) << fix;
            EXPECT_EQ(stored.units, WithZero(text)) << "pasted: " << fix;
            ASSERT_TRUE(state.settings->SetWideRaw("Branding", REG_EXPAND_SZ, WithZero(text)));
        } else {
            EXPECT_EQ(fix.rfind("run skctl doctor --fix at an elevated prompt", 0), 0u) << fix;
        }
        state.Run("doctor --fix");
        const StoredWide stored = ReadStored("Branding");
        EXPECT_EQ(stored.type, DWORD(REG_SZ));
        EXPECT_EQ(stored.units, WithZero(text)) << "--fix";
    }
}

// `param` gives a text exactly in JSON (every control character as its escape, a lone half of a
// surrogate pair as its \uD8xx escape), and in text shows CR and LF alike, as <U+XXXX>.
TEST(SkctlDoctorSettings, ParamGivesEveryUnitOfATextInJsonAndShowsControlCharactersInText)
{
    PrefixState state;
    state.settings = GoodSettings();
    ASSERT_TRUE(state.settings->SetWideRaw("Branding", REG_SZ, WithZero(L"a\x7F\x85\x1F\xD800" L"b\r\nc")));
    const sktest::ChildResult json = state.Run("--json init ; param Branding");
    EXPECT_NE(json.out.find("\"value\":\"a\\u007f\\u0085\\u001f\\ud800b\\r\\nc\"}"), std::string::npos) << json.out;
    const sktest::ChildResult text = state.Run("init ; param Branding");
    EXPECT_NE(text.out.find(" Branding = \"a<U+007F><U+0085><U+001F><U+D800>b<U+000D><U+000A>c\"\n"), std::string::npos)
        << text.out;
}
