// skctl and the device manager: the device list's failures with their cause, the device at index 0
// that a host naming no device gets, and an init for a device that the list does not hold.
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

// The JSON field "detail" of an answer line.
std::string DetailOf(const std::string& line)
{
    std::smatch match;
    return std::regex_search(line, match, std::regex("\"detail\":\"((?:[^\"\\\\]|\\\\.)*)\"")) ? match[1].str()
                                                                                               : std::string();
}

}  // namespace

// The list's failure is the library's own, word for word: the device query that the library makes
// for `device` fails at the same step with the same account.
TEST(SkctlDevices, AListThatCannotBeHadGivesItsCauseAsDeviceDoes)
{
    sktest::SampleDeviceManager manager(sktest::Registration::Unregistered);
    ASSERT_TRUE(manager.loaded());
    sktest::ChildResult r = sktest::RunChild(Skctl("--json devices ; device"));
    EXPECT_EQ(r.exitCode, 1u);
    const std::string devices = r.out.substr(0, r.out.find('\n'));
    EXPECT_TRUE(std::regex_match(
        devices, std::regex("\\{\"command\":\"devices\",\"ok\":false,\"error\":\"failed\",\"cause\":\"DEVICE_MANAGER_CREATE\","
                            "\"cause_code\":31,\"system_code\":" + std::to_string(unsigned(REGDB_E_CLASSNOTREG)) +
                            ",\"detail\":\"[^\"]+\",\"message\":\"failed: DEVICE_MANAGER_CREATE: [^\"]+\",\"devices\":\\[\\]\\}")))
        << r.out;
    const std::string device = r.out.substr(r.out.find("{\"command\":\"device\""));
    EXPECT_FALSE(DetailOf(devices).empty()) << r.out;
    EXPECT_EQ(DetailOf(devices), DetailOf(device)) << r.out;

    r = sktest::RunChild(Skctl("devices"));
    EXPECT_EQ(r.exitCode, 1u);
    EXPECT_EQ(r.err.find("devices: failed: DEVICE_MANAGER_CREATE: cannot create the device manager"), 0u) << r.err;
}

// A host that names no device gets the name at index 0 of the list, which is not its first element
// when the list starts below 0: `devices` marks that device, `init ; device` answers for it, and the
// doctor names it.
TEST(SkctlDevices, MarksTheDeviceAtIndexZeroThatAHostNamingNoneGets)
{
    sktest::SampleDeviceManager manager;
    ASSERT_TRUE(manager.registered());
    const struct {
        const char* fault;
        const char* marked;  // the device at index 0, null when the list has none
        const char* listNote;
        const char* deviceOut;
        const char* deviceErr;
    } cases[] = {
        {"none", "Wireless Headset", "", "device: active\n", ""},
        {"lower-bound-minus-1", "Wireless Mouse", "", "device: inactive\n", ""},
        {"lower-bound-1", nullptr, "; none at index 0, so a host that names no device gets DEVICE_LIST_EMPTY", "",
         "device: failed: DEVICE_LIST_EMPTY: "},
    };
    const struct {
        const char* name;
        const char* state;
    } sampleDevices[] = {{"Wireless Headset", "active"}, {"Wireless Mouse", "inactive"}, {"Wireless Keypad", "active"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fault);
        sktest::DeviceManagerFault environment(c.fault);
        std::string listed = std::string("devices: 3 listed") + c.listNote + "\n";
        for (const auto& device : sampleDevices)
            listed += std::string("  ") + device.name + ": " + device.state +
                      (c.marked && std::string(c.marked) == device.name ? " (index 0: the device of a host that names none)"
                                                                         : "") +
                      "\n";
        sktest::ChildResult r = sktest::RunChild(Skctl("devices ; init ; device"));
        EXPECT_EQ(r.out, listed + "init: control object ready (device at index 0)\n" + c.deviceOut) << r.err;
        EXPECT_EQ(r.err.find(c.deviceErr), 0u) << r.err;
    }

    sktest::DeviceManagerFault environment("lower-bound-minus-1");
    sktest::ChildResult r = sktest::RunChild(Skctl("--json devices"));
    EXPECT_EQ(r.exitCode, 0u) << r.err;
    EXPECT_EQ(r.out, "{\"command\":\"devices\",\"ok\":true,\"devices\":["
                     "{\"name\":\"Wireless Headset\",\"index\":-1,\"active\":true,\"default\":false},"
                     "{\"name\":\"Wireless Mouse\",\"index\":0,\"active\":false,\"default\":true},"
                     "{\"name\":\"Wireless Keypad\",\"index\":1,\"active\":true,\"default\":false}]}\n");

    r = sktest::RunChild(Skctl("doctor"));
    EXPECT_NE(r.out.find("devicemanager.query: the device manager answered: the device at index 0 (\"Wireless Mouse\") "
                         "is not active"),
              std::string::npos)
        << r.out;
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
