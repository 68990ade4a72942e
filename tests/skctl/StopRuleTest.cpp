// When stop says the library terminated the client: only after both shutdown sends ran out (each
// waits up to APP_EXIT_TIMEOUT), and only with the termination's exit code. A client that ends
// itself with that code after one send ran out, or at once, ended itself.
#include "commands/CommandFunctions.h"

#include "SKControlClient.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

struct StopCase {
    const char* name;
    double seconds;
    unsigned long exitCode;
    bool terminated;
};

void PrintTo(const StopCase& c, std::ostream* os) { *os << c.name; }

class StopRule : public testing::TestWithParam<StopCase> {};

TEST_P(StopRule, SaysTerminatedOnlyAfterBothSendsRanOut)
{
    const StopCase& c = GetParam();
    EXPECT_EQ(skctl::commands::TerminatedByTheLibrary(c.seconds, c.exitCode), c.terminated);
}

constexpr double SEND_S = APP_EXIT_TIMEOUT / 1000.0;

INSTANTIATE_TEST_SUITE_P(
    Stops, StopRule,
    testing::Values(StopCase{"at_once", 0.2, APP_TERMINATE_EXIT_CODE, false},
                    StopCase{"after_one_send", SEND_S + 0.5, APP_TERMINATE_EXIT_CODE, false},
                    StopCase{"just_before_the_second_send_ends", 2 * SEND_S - 1.0, APP_TERMINATE_EXIT_CODE, false},
                    StopCase{"after_both_sends", 2 * SEND_S + 0.1, APP_TERMINATE_EXIT_CODE, true},
                    StopCase{"after_both_sends_by_a_coarse_clock", 2 * SEND_S - 0.05, APP_TERMINATE_EXIT_CODE, true},
                    StopCase{"after_both_sends_with_its_own_code", 2 * SEND_S + 0.1, 0, false}),
    [](const testing::TestParamInfo<StopCase>& info) { return std::string(info.param.name); });

}  // namespace
