// skctl reading the client's settings that the test writes: texts in the ANSI code page come out
// as valid UTF-8, in JSON and in the lines for people written to a file or pipe.
#include "Commands.h"

#include "settings/ParamExpectations.h"
#include "support/ChildProcess.h"
#include "support/Registry.h"
#include "support/TestPaths.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

// "Skärlo Édition – “beta”"
const std::string BRANDING_UTF8 = "Sk\xC3\xA4rlo \xC3\x89" "dition \xE2\x80\x93 \xE2\x80\x9C" "beta\xE2\x80\x9D";

std::string Skctl(const std::string& args) { return "\"" + sktest::ExeFolder() + "skctl.exe\" " + args; }

const int BRANDING = sktest::ParamIdOf("Branding");
const std::string BRANDING_ID = std::to_string(BRANDING);

bool IsUtf8(const std::string& text)
{
    return MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), int(text.size()), nullptr, 0) > 0;
}

}  // namespace

TEST(SkctlSettings, JsonTextsAreUtf8)
{
    // The bytes that a host in this process's ANSI code page would store.
    std::string ansi = skctl::ConvertCodePage(BRANDING_UTF8, CP_UTF8, CP_ACP);
    ASSERT_EQ(skctl::ConvertCodePage(ansi, CP_ACP, CP_UTF8), BRANDING_UTF8)
        << "the ANSI code page " << GetACP() << " cannot hold the text";
    ASSERT_NE(ansi, BRANDING_UTF8) << "the test needs a code page other than UTF-8";
    sktest::TestKey key(sktest::CLIENT_SETTINGS_KEY);
    ASSERT_TRUE(key.ok());
    ASSERT_TRUE(key.SetString("Branding", ansi));

    sktest::ChildResult r = sktest::RunChild(Skctl("--json param Branding ; params"));
    EXPECT_EQ(r.exitCode, 1u) << "params: the other settings are not set; " << r.err;
    EXPECT_TRUE(IsUtf8(r.out)) << r.out;
    std::string line = "{\"command\":\"param\",\"ok\":true,\"id\":" + BRANDING_ID +
                       ",\"name\":\"Branding\",\"kind\":\"text\",\"value\":\"" + BRANDING_UTF8 + "\"}\n";
    EXPECT_NE(r.out.find(line), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("{\"id\":" + BRANDING_ID + ",\"name\":\"Branding\",\"kind\":\"text\",\"value\":\"" +
                         BRANDING_UTF8 + "\"}"),
              std::string::npos)
        << r.out;

    r = sktest::RunChild(Skctl("init ; param Branding"));
    EXPECT_NE(r.out.find("\nparam: " + BRANDING_ID + " Branding = \"" + BRANDING_UTF8 + "\"\n"), std::string::npos)
        << "a pipe gets UTF-8 too: " << r.out;
}

// A text that the ANSI code page cannot hold comes through SKControlGetParamW as it is stored.
TEST(SkctlSettings, ATextTheAnsiCodePageCannotHoldIsShownAsStored)
{
    const std::wstring wide = L"\x0422\x0435\x0441\x0442 \x30C6\x30B9\x30C8";  // "Test" in Cyrillic and in katakana
    const std::string utf8 = "\xD0\xA2\xD0\xB5\xD1\x81\xD1\x82 \xE3\x83\x86\xE3\x82\xB9\xE3\x83\x88";
    ASSERT_NE(skctl::ConvertCodePage(skctl::ConvertCodePage(utf8, CP_UTF8, CP_ACP), CP_ACP, CP_UTF8), utf8)
        << "the test needs an ANSI code page that cannot hold the text; code page " << GetACP();
    sktest::TestKey key(sktest::CLIENT_SETTINGS_KEY);
    ASSERT_TRUE(key.ok());
    ASSERT_TRUE(key.SetWideString("Branding", wide));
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
        char line[80];
        std::snprintf(line, sizeof(line), "\n  %-3d %-22s %-7s %s\n", id, sktest::EXPECTED_PARAMS[id].name,
                      sktest::EXPECTED_PARAMS[id].isText ? "text" : "number", value.c_str());
        return std::string(line);
    };
    EXPECT_NE(r.out.find(row(sktest::ParamIdOf("RetryInterval"), "not read: SETTING_MISSING")), std::string::npos)
        << r.out;
    const std::string last = row(sktest::PARAM_COUNT - 1, sktest::LAST_PARAM.isText ? "\"value\"" : "30") + hint + "\n";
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
