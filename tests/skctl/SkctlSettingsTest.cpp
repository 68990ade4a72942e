// skctl reading the client's settings that the test writes: texts in the ANSI code page come out
// as valid UTF-8, in JSON and in the lines for people written to a file or pipe.
#include "LineParser.h"
#include "TextRules.h"

#include "settings/ParamExpectations.h"
#include "support/CodePage.h"
#include "support/ChildProcess.h"
#include "support/Registry.h"
#include "support/TestPaths.h"

#include <windows.h>
#include <sddl.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// "Skärlo Édition – “beta”"
const std::string BRANDING_UTF8 = "Sk\xC3\xA4rlo \xC3\x89" "dition \xE2\x80\x93 \xE2\x80\x9C" "beta\xE2\x80\x9D";

// The quotes keep a path with blanks one word of the command line; `args` follows as written, so
// callers add their own quotes where an argument needs them.
std::string Skctl(const std::string& args) { return "\"" + sktest::ExeFolder() + "skctl.exe\" " + args; }

// Looked up by name, so the expected lines hold whatever id the table gives Branding.
const int BRANDING = sktest::ParamIdOf("Branding");
const std::string BRANDING_ID = std::to_string(BRANDING);

// With a null buffer of size 0 the call counts the wide characters needed; MB_ERR_INVALID_CHARS
// makes it return 0 on an ill-formed sequence instead of putting a substitute there. Empty text
// also gives 0, so a run that printed nothing fails the check too.
bool IsUtf8(const std::string& text)
{
    return MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), int(text.size()), nullptr, 0) > 0;
}

}  // namespace

TEST(SkctlSettings, JsonTextsAreUtf8)
{
    SK_SKIP_UNLESS_ANSI_CODE_PAGE(1252);  // which holds the text, a byte a letter
    // The bytes that a host in this process's ANSI code page would store.
    std::string ansi = skctl::ConvertCodePage(BRANDING_UTF8, CP_UTF8, CP_ACP);
    // There and back must give the same text. Had the code page substituted a letter, the stored
    // bytes would no longer stand for the text expected below.
    ASSERT_EQ(skctl::ConvertCodePage(ansi, CP_ACP, CP_UTF8), BRANDING_UTF8)
        << "the ANSI code page " << GetACP() << " cannot hold the text";
    // In a UTF-8 code page both strings hold the same bytes, and a skctl that copied them without
    // converting would pass.
    ASSERT_NE(ansi, BRANDING_UTF8) << "the test needs a code page other than UTF-8";
    sktest::TestKey key(sktest::CLIENT_SETTINGS_KEY);
    ASSERT_TRUE(key.ok());
    ASSERT_TRUE(key.SetString("Branding", ansi));

    sktest::ChildResult r = sktest::RunChild(Skctl("--json param Branding ; params"));
    EXPECT_EQ(r.exitCode, 1u) << "params: the other settings are not set; " << r.err;
    EXPECT_TRUE(IsUtf8(r.out)) << r.out;
    // The object that `param` writes, matched up to its line feed. It starts with its command,
    // which tells it from the entry with the same id, name and value in the array of `params`.
    std::string line = "{\"command\":\"param\",\"ok\":true,\"id\":" + BRANDING_ID +
                       ",\"name\":\"Branding\",\"kind\":\"text\",\"value\":\"" + BRANDING_UTF8 + "\"}\n";
    EXPECT_NE(r.out.find(line), std::string::npos) << r.out;
    // The entry of `params`: `{` stands right before "id" here, while in the object of `param` the
    // id comes third.
    EXPECT_NE(r.out.find("{\"id\":" + BRANDING_ID + ",\"name\":\"Branding\",\"kind\":\"text\",\"value\":\"" +
                         BRANDING_UTF8 + "\"}"),
              std::string::npos)
        << r.out;

    // `init` prints a line first, so the leading \n of the pattern pins the setting to the start
    // of a line.
    r = sktest::RunChild(Skctl("init ; param Branding"));
    EXPECT_NE(r.out.find("\nparam: " + BRANDING_ID + " Branding = \"" + BRANDING_UTF8 + "\"\n"), std::string::npos)
        << "a pipe gets UTF-8 too: " << r.out;
}

// A text that the ANSI code page cannot hold comes through SKControlGetParamW as it is stored.
TEST(SkctlSettings, ATextTheAnsiCodePageCannotHoldIsShownAsStored)
{
    SK_SKIP_UNLESS_ANSI_CODE_PAGE(1252);  // which holds none of the text (932 holds all of it)
    const std::wstring wide = L"\x0422\x0435\x0441\x0442 \x30C6\x30B9\x30C8";  // "Test" in Cyrillic and in katakana
    // Two bytes a Cyrillic letter and three a katakana one: 8 + 1 + 9 = 18 with the blank.
    const std::string utf8 = "\xD0\xA2\xD0\xB5\xD1\x81\xD1\x82 \xE3\x83\x86\xE3\x82\xB9\xE3\x83\x88";
    // The reverse of the guard in the test before: here the round trip must lose the text, or a
    // value read through the ANSI code page would pass as well.
    ASSERT_NE(skctl::ConvertCodePage(skctl::ConvertCodePage(utf8, CP_UTF8, CP_ACP), CP_ACP, CP_UTF8), utf8)
        << "the test needs an ANSI code page that cannot hold the text; code page " << GetACP();
    sktest::TestKey key(sktest::CLIENT_SETTINGS_KEY);
    ASSERT_TRUE(key.ok());
    ASSERT_TRUE(key.SetWideString("Branding", wide));
    // Asked for by id here and by name in the JSON run below, so both ways of naming a setting are
    // covered.
    sktest::ChildResult r = sktest::RunChild(Skctl("init ; param " + BRANDING_ID));
    EXPECT_EQ(r.exitCode, 0u) << r.err;
    EXPECT_NE(r.out.find("\nparam: " + BRANDING_ID + " Branding = \"" + utf8 + "\"\n"), std::string::npos) << r.out << r.err;
    r = sktest::RunChild(Skctl("--json param Branding"));
    EXPECT_NE(r.out.find("\"value\":\"" + utf8 + "\"}"), std::string::npos) << r.out;
}

TEST(SkctlSettings, ParamsFailsWhenASettingCannotBeReadAndPointsToDoctor)
{
    const std::string hint = "1 of " + std::to_string(sktest::PARAM_COUNT) +
                             " settings could not be read; skctl doctor says why and how to fix it";
    sktest::TestKey key(sktest::CLIENT_SETTINGS_KEY);
    ASSERT_TRUE(key.ok());
    // Gives each setting of the table a value of its own kind, so that the first run has nothing
    // to complain of and the removal below is the one cause of the failure.
    for (const sktest::ExpectedParam& param : sktest::EXPECTED_PARAMS)
        ASSERT_TRUE(param.isText ? key.SetString(param.name, "value") : key.SetDword(param.name, 30)) << param.name;
    sktest::ChildResult r = sktest::RunChild(Skctl("init ; params"));
    EXPECT_EQ(r.exitCode, 0u) << r.err;
    EXPECT_EQ(r.out.find("could not be read"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\nparams: the client's " + std::to_string(sktest::PARAM_COUNT) + " settings\n"),
              std::string::npos)
        << r.out;

    ASSERT_TRUE(key.Remove("RetryInterval"));
    r = sktest::RunChild(Skctl("init ; params"));
    EXPECT_EQ(r.exitCode, 1u);
    // A row of the table as params shows it: id, name and kind in their columns, then the value.
    auto row = [](int id, const std::string& value) {
        // Line ends, blanks and columns take 39 characters and the closing zero one, which leaves
        // 40 for the value; "not read: SETTING_MISSING" takes 25. snprintf would cut a longer
        // value, and the row would no longer match.
        char line[80];
        std::snprintf(line, sizeof(line), "\n  %-3d %-22s %-7s %s\n", id, sktest::EXPECTED_PARAMS[id].name,
                      sktest::EXPECTED_PARAMS[id].isText ? "text" : "number", value.c_str());
        return std::string(line);
    };
    EXPECT_NE(r.out.find(row(sktest::ParamIdOf("RetryInterval"), "not read: SETTING_MISSING")), std::string::npos)
        << r.out;
    // The last row is expected with its value, so the setting removed above must not be the last
    // of the table.
    const std::string last = row(sktest::PARAM_COUNT - 1, sktest::LAST_PARAM.isText ? "\"value\"" : "30") + hint + "\n";
    // Without this check a short output would make the unsigned subtraction below wrap round, and
    // substr would throw.
    ASSERT_GE(r.out.size(), last.size()) << r.out;
    EXPECT_EQ(r.out.substr(r.out.size() - last.size()), last) << "the table is a report, on stdout";
    EXPECT_EQ(r.err, "");

    r = sktest::RunChild(Skctl("--json params"));
    EXPECT_EQ(r.exitCode, 1u);
    EXPECT_NE(r.out.find("\n{\"command\":\"params\",\"ok\":false,\"error\":\"failed\",\"message\":\"" + hint +
                         "\",\"settings\":[{\"id\":0,"),
              std::string::npos)
        << r.out;
}

namespace {

// The settings key's permissions replaced, while it lives, by ones that let nobody query its values.
class DeniedKey {
public:
    explicit DeniedKey(const std::string& path)
    {
        // These two rights suffice to read and replace the DACL. Access is checked when a key is
        // opened, so the handle keeps them whatever DACL is set later, and the destructor can
        // restore through it.
        if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, READ_CONTROL | WRITE_DAC, &m_key) != ERROR_SUCCESS)
            return;
        DWORD size = 0;
        // With a size of 0 the call fails but stores the size needed; if that stays 0, the chain
        // below stops at its first term.
        RegGetKeySecurity(m_key, DACL_SECURITY_INFORMATION, nullptr, &size);
        m_saved.resize(size);
        PSECURITY_DESCRIPTOR denying = nullptr;
        // The old DACL is saved before the new one is set, and m_denied becomes true when the
        // whole chain worked, so the destructor restores just what was changed. Entries are read
        // in order: the first refuses KEY_QUERY_VALUE (0x1), the second grants the other rights.
        // KEY_READ (0x20019) includes 0x1, so opening with it fails.
        m_denied = size > 0 &&
                   RegGetKeySecurity(m_key, DACL_SECURITY_INFORMATION, m_saved.data(), &size) == ERROR_SUCCESS &&
                   ConvertStringSecurityDescriptorToSecurityDescriptorA("D:(D;;0x1;;;WD)(A;;KA;;;WD)", SDDL_REVISION_1,
                                                                        &denying, nullptr) &&
                   RegSetKeySecurity(m_key, DACL_SECURITY_INFORMATION, denying) == ERROR_SUCCESS;
        // LocalFree accepts the null pointer left when the chain stopped early.
        LocalFree(denying);
    }
    ~DeniedKey()
    {
        if (m_denied)
            RegSetKeySecurity(m_key, DACL_SECURITY_INFORMATION, m_saved.data());
        if (m_key)
            RegCloseKey(m_key);
    }
    DeniedKey(const DeniedKey&) = delete;
    DeniedKey& operator=(const DeniedKey&) = delete;
    bool denied() const { return m_denied; }

private:
    HKEY m_key = nullptr;
    std::vector<BYTE> m_saved;
    bool m_denied = false;
};

}  // namespace

// A settings key that this user may not read: the library fails with SETTINGS_KEY (error 5), and the
// doctor says so with what helps.
TEST(SkctlSettings, ADeniedSettingsKeyGetsAdvice)
{
    sktest::TestKey key(sktest::CLIENT_SETTINGS_KEY);
    ASSERT_TRUE(key.ok());
    ASSERT_TRUE(key.SetString("Branding", "x"));
    // Declared after `key`, so it is destroyed first and the old permissions are back before the
    // destructor of `key` runs.
    DeniedKey denied(sktest::CLIENT_SETTINGS_KEY);
    ASSERT_TRUE(denied.denied());
    HKEY probe = nullptr;
    const LONG status = RegOpenKeyExA(HKEY_LOCAL_MACHINE, sktest::CLIENT_SETTINGS_KEY, 0, KEY_READ, &probe);
    if (probe)
        RegCloseKey(probe);
    ASSERT_EQ(status, ERROR_ACCESS_DENIED) << "the system lets the key be read all the same";

    sktest::ChildResult param = sktest::RunChild(Skctl("param Branding"));
    EXPECT_NE(param.err.find("failed: SETTINGS_KEY: "), std::string::npos) << param.err;
    const sktest::ChildResult doctor = sktest::RunChild(Skctl("--json doctor"));
    // Four backslashes here are two in the output, which is how JSON writes one of the path.
    EXPECT_NE(doctor.out.find("{\"check\":\"settings.key\",\"verdict\":\"problem\",\"message\":\"HKLM\\\\SOFTWARE"
                              "\\\\Quorvane\\\\Skarlo cannot be opened in the "),
              std::string::npos)
        << doctor.out;
    EXPECT_NE(doctor.out.find("every setting fails to read (SETTINGS_KEY (error 5))\",\"fix\":\"give the users who run "
                              "the host Read permission on HKLM\\\\SOFTWARE\\\\Quorvane\\\\Skarlo"),
              std::string::npos)
        << doctor.out;
}
