// The sample settings file (samples/settings/skarlo-settings.reg, which the build copies to
// share\SKControl\ as the bundle ships it) holds one value of the kind the library reads for each
// row of the settings' table, and nothing else below the settings key.
#include "SKControl.h"
#include "settings/ParamExpectations.h"
#include "support/TestPaths.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <string>

TEST(SampleSettingsFile, HoldsOneValueOfTheRightKindPerSetting)
{
    const std::string path = sktest::ExeFolder() + "..\\share\\SKControl\\skarlo-settings.reg";
    std::ifstream file(path, std::ios::binary);
    ASSERT_TRUE(file) << path;
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    ASSERT_EQ(text.rfind("REGEDIT4\r\n", 0), 0u) << "an ANSI file, as reg import takes it";
    ASSERT_NE(text.find("\r\n[HKEY_LOCAL_MACHINE\\" SKCONTROL_SETTINGS_KEY "]\r\n"), std::string::npos);
    // Each value line: a dword of eight hex digits (REG_DWORD), or a quoted text (REG_SZ), whose
    // quotes and backslashes are escaped.
    const std::regex valueLine("\r\n\"([^\"]+)\"=(?:(dword:[0-9a-fA-F]{8})|(\"(?:[^\"\\\\\r\n]|\\\\.)*\")|([^\r\n]*))");
    std::map<std::string, int> seen;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), valueLine); it != std::sregex_iterator(); ++it) {
        const std::string name = (*it)[1];
        ++seen[name];
        const int id = sktest::ParamIdOf(name.c_str());
        ASSERT_GE(id, 0) << name << " is no setting of the table";
        const bool isText = sktest::EXPECTED_PARAMS[id].isText;
        EXPECT_TRUE(isText ? (*it)[3].matched : (*it)[2].matched)
            << name << " should be " << (isText ? "a text (REG_SZ)" : "a number (dword:)") << ", not "
            << (*it)[0].str().substr(2);
    }
    for (const sktest::ExpectedParam& row : sktest::EXPECTED_PARAMS)
        EXPECT_EQ(seen[row.name], 1) << row.name << " once in " << path;
}
