// skctl and the device manager: the device list's failures with their cause, and an init for a
// device that the list does not hold.
#include "SampleDeviceManager.h"
#include "support/ChildProcess.h"
#include "support/TestPaths.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <regex>
#include <string>

namespace {

// The quotes keep a folder name with blanks in one piece. `args` follows as it stands, so a caller
// quotes its own names, as in init "Wireless Mouse".
std::string Skctl(const std::string& args) { return "\"" + sktest::ExeFolder() + "skctl.exe\" " + args; }

}  // namespace

TEST(SkctlDevices, AListThatCannotBeHadGivesItsCauseAsDeviceDoes)
{
    sktest::SampleDeviceManager manager(sktest::Registration::Unregistered);
    ASSERT_TRUE(manager.loaded());
    sktest::ChildResult r = sktest::RunChild(Skctl("--json devices"));
    EXPECT_EQ(r.exitCode, 1u);
    // The whole output must match, so nothing may stand before or after this one object. The
    // HRESULT is negative as a signed number; the cast makes it 2147746132, the form skctl prints.
    EXPECT_TRUE(std::regex_match(
        r.out, std::regex("\\{\"command\":\"devices\",\"ok\":false,\"error\":\"failed\",\"cause\":\"DEVICE_MANAGER_CREATE\","
                          "\"cause_code\":31,\"system_code\":" + std::to_string(unsigned(REGDB_E_CLASSNOTREG)) +
                          ",\"detail\":\"[^\"]+\",\"message\":\"failed: DEVICE_MANAGER_CREATE: [^\"]+\",\"devices\":\\[\\]\\}\n")))
        << r.out;

    r = sktest::RunChild(Skctl("devices"));
    EXPECT_EQ(r.exitCode, 1u);
    // Position 0 pins the message to the start of stderr.
    EXPECT_EQ(r.err.find("devices: failed: DEVICE_MANAGER_CREATE: "), 0u) << r.err;
    EXPECT_NE(r.err.find("0x80040154 REGDB_E_CLASSNOTREG (class not registered)"), std::string::npos) << r.err;
}

TEST(SkctlDevices, InitWarnsOfADeviceThatTheListDoesNotHold)
{
    sktest::SampleDeviceManager manager;
    ASSERT_TRUE(manager.registered());
    // Both commands run in one session. The first name brings a warning and no failure, so the
    // exit code stays 0.
    sktest::ChildResult r = sktest::RunChild(Skctl("init Nope ; init \"Wireless Mouse\""));
    EXPECT_EQ(r.exitCode, 0u) << "the library takes any name: " << r.err;
    EXPECT_EQ(r.out, "init: control object ready (device \"Nope\"); warning: the device manager's list does not hold "
                     "\"Nope\" (it holds \"Wireless Headset\", \"Wireless Mouse\", \"Wireless Keypad\")\n"
                     "init: control object ready (device \"Wireless Mouse\")\n");

    r = sktest::RunChild(Skctl("--json init Nope ; init \"Wireless Mouse\" ; init"));
    EXPECT_EQ(r.exitCode, 0u) << r.err;
    // An init without a name gives a null device and no "listed" field, as there is no name to
    // look up.
    EXPECT_EQ(r.out, "{\"command\":\"init\",\"ok\":true,\"device\":\"Nope\",\"listed\":false}\n"
                     "{\"command\":\"init\",\"ok\":true,\"device\":\"Wireless Mouse\",\"listed\":true}\n"
                     "{\"command\":\"init\",\"ok\":true,\"device\":null}\n");
}
