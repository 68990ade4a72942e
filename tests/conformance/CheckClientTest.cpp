// skctl check-client against every misbehaviour of the sample client: exactly the expected
// verdict on each clause, the exit status that follows, and no client left running.
#include "SkctlHarness.h"
#include "Verdicts.h"

#include <gtest/gtest.h>

#include <string>

using namespace conformancetest;
using skctltest::ClientRecord;
using skctltest::SkctlProcess;

namespace {

const char* const CLIENT_CLAUSES[] = {"gui", "idle", "answer", "exit-message", "window-gone", "process-exit", "close"};

struct ClientCase {
    const char* name;
    const char* mode;    // SKARLO_MODE, or null
    const char* script;  // SKARLO_SCRIPT, or null
    const char* verdicts;  // one letter per clause, in CLIENT_CLAUSES order
};

void PrintTo(const ClientCase& c, std::ostream* os) { *os << c.name; }

// Sets the sample client's steering for the clients launched while it lives.
class Steering {
public:
    Steering(const char* mode, const char* script)
    {
        SetEnvironmentVariableA("SKARLO_MODE", mode);
        SetEnvironmentVariableA("SKARLO_SCRIPT", script);
    }
    ~Steering()
    {
        SetEnvironmentVariableA("SKARLO_MODE", nullptr);
        SetEnvironmentVariableA("SKARLO_SCRIPT", nullptr);
    }
};

class CheckClientTest : public testing::TestWithParam<ClientCase> {};

TEST_P(CheckClientTest, GivesTheExpectedVerdictOnEachClause)
{
    const ClientCase& c = GetParam();
    ClientRecord record;
    Steering steering(c.mode, c.script);
    SkctlProcess skctl("--json check-client");
    ASSERT_TRUE(skctl.started());
    const DWORD status = skctl.Finish(120000);
    const std::string expected = c.verdicts;
    EXPECT_EQ(status, expected.find('f') == std::string::npos ? 0u : 1u) << skctl.err();
    EXPECT_EQ(VerdictsOf(skctl.out()), Expected(CLIENT_CLAUSES, expected)) << skctl.out();
    // One JSON object, on one line.
    EXPECT_EQ(skctl.out().find('\n'), skctl.out().size() - 1) << skctl.out();
    EXPECT_FALSE(record.StartedPids().empty());
    EXPECT_TRUE(skctl.ReapClients().empty()) << "check-client left a client running";
}

// Two windows of one thread: the first sleeps past the request's limit, so a host waits 5 s.
constexpr const char* SLOW_FIRST_WINDOW = "name=slow,hidden=1,answerDelay=6000;name=main";

const ClientCase QUICK_CASES[] = {
    {"normal", "normal", nullptr, "ppppppp"},
    {"hidden", "hidden", nullptr, "ppppppp"},
    {"zero_first", "zero-first", nullptr, "ppppppp"},
    {"two_answering", "two-answering", nullptr, "ppppppp"},
    {"exit_later", "exit-later", nullptr, "ppppppp"},
    {"no_answer", "no-answer", nullptr, "ppfssss"},
    {"not_idle", "not-idle", nullptr, "pfsssss"},
    {"slow_first_window", nullptr, SLOW_FIRST_WINDOW, "ppwpppp"},
};

// Each waits out one of the real 15 s limits.
const ClientCase SLOW_CASES[] = {
    {"exit_hangs", "exit-hangs", nullptr, "pppfssp"},
    {"exit_slow", "exit-slow", nullptr, "pppfssp"},
    {"keep_window", "keep-window", nullptr, "ppppffp"},
    {"destroy_window", "destroy-window", nullptr, "pppppfp"},
    {"close_ignored", nullptr, "close=ignore", "ppppppf"},
};

std::string CaseName(const testing::TestParamInfo<ClientCase>& info) { return info.param.name; }

}  // namespace

#ifdef CONFORMANCE_SLOW
INSTANTIATE_TEST_SUITE_P(Slow, CheckClientTest, testing::ValuesIn(SLOW_CASES), CaseName);
#else
INSTANTIATE_TEST_SUITE_P(Quick, CheckClientTest, testing::ValuesIn(QUICK_CASES), CaseName);

TEST(CheckClient, FailsAConsoleProgramAtOnce)
{
    SkctlProcess skctl("--json check-client skctl.exe");
    ASSERT_TRUE(skctl.started());
    EXPECT_EQ(skctl.Finish(), 1u);
    EXPECT_EQ(VerdictsOf(skctl.out()), Expected(CLIENT_CLAUSES, "ffsssss")) << skctl.out();
}

TEST(CheckClient, AMissingFileOrASecondPathIsAUsageError)
{
    SkctlProcess missing("check-client no-such-client.exe");
    ASSERT_TRUE(missing.started());
    EXPECT_EQ(missing.Finish(), 2u);
    EXPECT_NE(missing.err().find("no such program file"), std::string::npos) << missing.err();
    SkctlProcess twoPaths("check-client Skarlo.exe Skarlo.exe");
    ASSERT_TRUE(twoPaths.started());
    EXPECT_EQ(twoPaths.Finish(), 2u);
}

TEST(CheckClient, ReportsEachClauseWithItsFigureForPeople)
{
    ClientRecord record;
    SkctlProcess skctl("check-client");
    ASSERT_TRUE(skctl.started());
    EXPECT_EQ(skctl.Finish(), 0u) << skctl.err();
    EXPECT_NE(skctl.out().find("7 passed, 0 warnings, 0 failed, 0 skipped"), std::string::npos) << skctl.out();
    EXPECT_TRUE(std::regex_search(skctl.out(), std::regex("\n  idle +pass +[0-9]+ ms  input-idle\n")))
        << skctl.out();
    EXPECT_TRUE(skctl.ReapClients().empty());
}
#endif
