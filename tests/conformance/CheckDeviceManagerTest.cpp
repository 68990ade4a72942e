// skctl check-device-manager against every fault of the sample device manager (chosen through
// its environment, which skctl passes on to the copy it loads): exactly the expected clauses fail.
#include "SampleDeviceManager.h"
#include "SampleDeviceManagerFaults.h"
#include "SkctlHarness.h"
#include "Verdicts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>

using namespace conformancetest;
using skctltest::SkctlProcess;

namespace {

// Expected pairs letter i of a verdict string with entry i here and is not told the array's
// length, so each string needs exactly eight letters. The ids must also be spelled as skctl writes
// them in its JSON, because the two maps are compared whole.
const char* const MANAGER_CLAUSES[] = {"registered",   "create",       "names-type", "names-bounds",
                                       "get-device",   "device-state", "references", "repeat"};

// The fault string serves three ends: it selects the sample's behaviour, names the test case and
// is the key by which the coverage test below finds the row.
struct FaultCase {
    const char* fault;     // DEVICE_MANAGER_FAULT
    const char* verdicts;  // one letter per clause, in MANAGER_CLAUSES order
};

void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.fault; }

class CheckDeviceManagerTest : public testing::TestWithParam<FaultCase> {
protected:
    // GoogleTest builds a new fixture for each case, so every fault starts with its own manager,
    // which outlives the skctl process object declared in the test body.
    sktest::SampleDeviceManager manager;
};

TEST_P(CheckDeviceManagerTest, FailsExactlyTheExpectedClauses)
{
    ASSERT_TRUE(manager.registered());
    // Must come before skctl is launched, since a child process gets its copy of the environment
    // when it is created.
    sktest::DeviceManagerFault environment(GetParam().fault);
    SkctlProcess skctl("--json check-device-manager");
    ASSERT_TRUE(skctl.started());
    const std::string expected = GetParam().verdicts;
    // Only an 'f' makes the exit status 1. "active-one" expects "pppppwpp", a warning on
    // device-state and no failure, so skctl must still exit with 0.
    EXPECT_EQ(skctl.Finish(), expected.find('f') == std::string::npos ? 0u : 1u) << skctl.err();
    EXPECT_EQ(VerdictsOf(skctl.out()), Expected(MANAGER_CLAUSES, expected)) << skctl.out();
}

// A clause that can't be judged after an earlier failure is skipped, not failed. "names-fail"
// reads "ppfssspf": names-type fails, names-bounds, get-device and device-state are skipped,
// references still passes and repeat fails.
const FaultCase FAULTS[] = {
    {"none", "pppppppp"},
    {"names-fail", "ppfssspf"},
    {"variant-array", "ppfssspf"},
    {"lone-bstr", "ppfssspf"},
    {"byref-array", "ppfssspf"},
    {"null-array", "pppfsspf"},
    {"lower-bound-1", "pppfpppf"},
    // Index 0 is the second name: hosts that name no device still get one, but the list does not
    // start at 0.
    {"lower-bound-minus-1", "pppfpppp"},
    {"empty-list", "pppfsspf"},
    {"null-name", "pppfpppp"},
    {"get-device-fails", "ppppfspf"},
    {"query-state-fails", "pppppfpf"},
    {"get-active-fails", "pppppfpf"},
    {"active-one", "pppppwpp"},
    {"leak-reference", "ppppppfp"},
    {"leak-memory", "pppppppf"},
    {"cyrillic-name", "pppppppp"},
};

std::string FaultName(const testing::TestParamInfo<FaultCase>& info)
{
    // GoogleTest accepts only letters, digits and underscores in a parameter name, so
    // "lower-bound-1" becomes "lower_bound_1". Names must stay unique after the change.
    std::string name = info.param.fault;
    for (char& c : name)
        if (c == '-')
            c = '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(Faults, CheckDeviceManagerTest, testing::ValuesIn(FAULTS), FaultName);

}  // namespace

TEST(CheckDeviceManager, EveryFaultOfTheSampleHasItsExpectedVerdicts)
{
    // Fails when the sample gains a fault that has no row in FAULTS. The check runs one way: a row
    // whose fault the sample doesn't list goes unnoticed here.
    for (const sample::DeviceManagerFaultRow& row : sample::DEVICE_MANAGER_FAULT_ROWS) {
        const bool covered = std::any_of(std::begin(FAULTS), std::end(FAULTS),
                                         [&](const FaultCase& c) { return row.name == c.fault; });
        EXPECT_TRUE(covered) << row.name;
    }
}

TEST(CheckDeviceManager, AnUnregisteredManagerFailsRegistrationAndCreation)
{
    sktest::SampleDeviceManager manager(sktest::Registration::Unregistered);
    // Asks for loaded(), not registered(): the sample itself must be there, so that the failures
    // below come from the missing registration alone.
    ASSERT_TRUE(manager.loaded());
    SkctlProcess skctl("--json check-device-manager");
    ASSERT_TRUE(skctl.started());
    EXPECT_EQ(skctl.Finish(), 1u);
    // With no object created, the six clauses after create have nothing to examine and are
    // skipped.
    EXPECT_EQ(VerdictsOf(skctl.out()), Expected(MANAGER_CLAUSES, "ffssssss")) << skctl.out();
    EXPECT_EQ(DetailOf(skctl.out(), "create"), "CoCreateInstance gave 0x80040154 REGDB_E_CLASSNOTREG (class not registered)")
        << skctl.out();
}

// A failing step's HRESULT is shown with its name and meaning, not as a bare number.
TEST(CheckDeviceManager, NamesTheHResultsOfFailingSteps)
{
    sktest::SampleDeviceManager manager;
    ASSERT_TRUE(manager.registered());
    const struct {
        const char* fault;
        const char* clause;
        // Searched for as plain text, not as a regular expression, so the parentheses need no
        // escaping.
        const char* says;
    } cases[] = {
        {"names-fail", "names-type", "GetDeviceNames gave 0x80004005 E_FAIL (unspecified failure)"},
        {"query-state-fails", "device-state", "QueryInterface for IDeviceState gave 0x80004002 E_NOINTERFACE (no such interface)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fault);
        // Lives for one pass of the loop, so each skctl run is started under its own fault while
        // the registered manager is shared by both.
        sktest::DeviceManagerFault environment(c.fault);
        SkctlProcess skctl("--json check-device-manager");
        ASSERT_TRUE(skctl.started());
        EXPECT_EQ(skctl.Finish(), 1u);
        EXPECT_NE(DetailOf(skctl.out(), c.clause).find(c.says), std::string::npos) << skctl.out();
    }
}

TEST(Devices, ListsEachDeviceWithItsState)
{
    sktest::SampleDeviceManager manager;
    ASSERT_TRUE(manager.registered());
    SkctlProcess skctl("devices");
    ASSERT_TRUE(skctl.started());
    EXPECT_EQ(skctl.Finish(), 0u) << skctl.err();
    // The whole output is compared, so order, wording and the final newline are all fixed.
    EXPECT_EQ(skctl.out(), "devices: 3 listed\n"
                           "  Wireless Headset: active (index 0: the device of a host that names none)\n"
                           "  Wireless Mouse: inactive\n"
                           "  Wireless Keypad: active\n");
    SkctlProcess json("--json devices");
    ASSERT_TRUE(json.started());
    EXPECT_EQ(json.Finish(), 0u);
    // "default" follows the index, not the state: the keypad at index 2 is active yet not the
    // default.
    EXPECT_EQ(json.out(), "{\"command\":\"devices\",\"ok\":true,\"devices\":["
                          "{\"name\":\"Wireless Headset\",\"index\":0,\"active\":true,\"default\":true},"
                          "{\"name\":\"Wireless Mouse\",\"index\":1,\"active\":false,\"default\":false},"
                          "{\"name\":\"Wireless Keypad\",\"index\":2,\"active\":true,\"default\":false}]}\n");
}
