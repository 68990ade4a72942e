// skctl check-client against every misbehaviour of the sample client: exactly the expected
// verdict on each clause, the exit status that follows, and no client left running.
#include "SampleClientBehaviour.h"
#include "SkctlHarness.h"
#include "Verdicts.h"
#include "Conformance.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <regex>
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
    const char* clause;  // a clause whose detail must say what happened, or null
    const char* detail;  // a regular expression its detail must match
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
    if (c.clause != nullptr) {
        EXPECT_TRUE(std::regex_search(DetailOf(skctl.out(), c.clause), std::regex(c.detail)))
            << c.clause << " should match " << c.detail << ": " << skctl.out();
    }
    // One JSON object, on one line.
    EXPECT_EQ(skctl.out().find('\n'), skctl.out().size() - 1) << skctl.out();
    EXPECT_FALSE(record.StartedPids().empty());
    EXPECT_TRUE(skctl.ReapClients().empty()) << "check-client left a client running";
}

// Two windows of one thread: the first sleeps past the request's limit, so a host waits 5 s.
constexpr const char* SLOW_FIRST_WINDOW = "name=slow,hidden=1,answerDelay=6000;name=main";

// The slow program (CONFORMANCE_SLOW) runs only SLOW_CASES.
[[maybe_unused]] const ClientCase QUICK_CASES[] = {
    {"normal", "normal", nullptr, "ppppppp", "answer", "^a window answered; 0 windows answered 0 and 0 windows"},
    {"hidden", "hidden", nullptr, "ppppppp", nullptr, nullptr},
    {"zero_first", "zero-first", nullptr, "ppppppp", "answer", "^a window answered; 1 window answered 0 and 0 windows"},
    // Hosts take whichever answers first, so two answering windows are worth a warning.
    {"two_answering", "two-answering", nullptr, "ppwpppp", "answer", "; 1 more window of the client answers non-zero"},
    {"exit_later", "exit-later", nullptr, "ppppppp", nullptr, nullptr},
    {"no_answer", "no-answer", nullptr, "ppfssss", "answer",
     "^no window of process [0-9]+ answered non-zero: 1 window answered 0 and 0 windows timed out"},
    {"exit_at_once", "exit-at-once", nullptr, "ppfssss", "answer",
     "^process [0-9]+ ended with exit code 3 before any window answered$"},
    {"exit_at_once_idle", "exit-at-once", nullptr, "ppfssss", "idle",
     // The client may end before the wait begins, which then fails at once.
     "^the wait (returned|failed at once), but the process had already ended \\(exit code 3\\)$"},
    {"message_only", "message-only", nullptr, "ppfssss", "answer",
     "^process [0-9]+ has no top-level window.*its 1 message-only window is not enumerated"},
    {"not_idle", "not-idle", nullptr, "pfsssss", "idle", "^not input-idle within 5000 ms$"},
    {"slow_first_window", nullptr, SLOW_FIRST_WINDOW, "ppwpppp", nullptr, nullptr},
    // The system's own input-method window, asked after the client's, is not counted as the client's.
    {"only_window_late", nullptr, "name=main,answerDelay=6000", "ppfssss", "answer",
     "^no window of process [0-9]+ answered non-zero: 0 windows answered 0 and 1 window timed out"},
};

// Each waits out one of the real 15 s limits.
const ClientCase SLOW_CASES[] = {
    {"exit_hangs", "exit-hangs", nullptr, "pppfssp", nullptr, nullptr},
    {"exit_slow", "exit-slow", nullptr, "pppfssp", nullptr, nullptr},
    {"keep_window", "keep-window", nullptr, "ppppffp", nullptr, nullptr},
    {"destroy_window", "destroy-window", nullptr, "pppppfp", "process-exit",
     "^process [0-9]+ still running after 15000 ms$"},
    {"close_ignored", nullptr, "close=ignore", "ppppppf", "close",
     "^send [0-9]+ ms, window still there after [0-9]+ ms, process still running after [0-9]+ ms$"},
};

std::string CaseName(const testing::TestParamInfo<ClientCase>& info) { return info.param.name; }

}  // namespace

#ifdef CONFORMANCE_SLOW
INSTANTIATE_TEST_SUITE_P(Slow, CheckClientTest, testing::ValuesIn(SLOW_CASES), CaseName);
#else
INSTANTIATE_TEST_SUITE_P(Quick, CheckClientTest, testing::ValuesIn(QUICK_CASES), CaseName);

TEST(CheckClient, EveryModeOfTheSampleHasItsExpectedVerdicts)
{
    for (const sample::ClientModeRow& row : sample::CLIENT_MODES) {
        const auto names = [&](const ClientCase& c) { return c.mode != nullptr && row.name == c.mode; };
        const bool covered = std::any_of(std::begin(QUICK_CASES), std::end(QUICK_CASES), names) ||
                             std::any_of(std::begin(SLOW_CASES), std::end(SLOW_CASES), names);
        EXPECT_TRUE(covered) << row.name;
    }
}

// How the idle wait ended, and whether the client had ended by then: a client that ended before
// the wait began (which Wine then fails at once, with no reason) is judged as one the wait saw end.
TEST(CheckClient, TheIdleClauseJudgesAnEndedClientAloneOfHowItsWaitEnded)
{
    struct Case {
        DWORD result, error;
        bool ended;
        skctl::Verdict verdict;
        const char* detail;  // a regular expression
    };
    const Case cases[] = {
        {0, 0, false, skctl::Verdict::Pass, "^input-idle$"},
        {0, 0, true, skctl::Verdict::Pass, "^the wait returned, but the process had already ended \\(exit code 3\\)$"},
        {WAIT_FAILED, 0, true, skctl::Verdict::Pass,
         "^the wait failed at once, but the process had already ended \\(exit code 3\\)$"},
        {WAIT_TIMEOUT, 0, true, skctl::Verdict::Pass,
         "^the wait ran out, but the process had already ended \\(exit code 3\\)$"},
        {WAIT_TIMEOUT, 0, false, skctl::Verdict::Fail, "^not input-idle within 5000 ms$"},
        {WAIT_FAILED, ERROR_ACCESS_DENIED, false, skctl::Verdict::Fail, "^the idle wait failed at once \\(error 5"},
        {WAIT_FAILED, 0, false, skctl::Verdict::Fail, "^the idle wait failed at once and the system gave no reason"},
    };
    for (const Case& c : cases) {
        const skctl::Clause idle = skctl::IdleClause(c.result, c.error, c.ended, 3, 12.5);
        SCOPED_TRACE(idle.detail);
        EXPECT_EQ(idle.id, "idle");
        EXPECT_EQ(idle.verdict, c.verdict);
        EXPECT_EQ(idle.ms, 12.5);
        EXPECT_TRUE(std::regex_search(idle.detail, std::regex(c.detail))) << c.detail;
    }
}

TEST(CheckClient, FailsAConsoleProgramAtOnceAndSaysWhy)
{
    SkctlProcess skctl("--json check-client skctl.exe");
    ASSERT_TRUE(skctl.started());
    EXPECT_EQ(skctl.Finish(), 1u);
    EXPECT_EQ(VerdictsOf(skctl.out()), Expected(CLIENT_CLAUSES, "ffsssss")) << skctl.out();
    // A failed wait is no timeout; the system's reason, or that it gave none.
    EXPECT_TRUE(std::regex_search(DetailOf(skctl.out(), "idle"),
                                  std::regex("^the idle wait failed at once (\\(error [0-9]+|and the system gave no reason)")))
        << skctl.out();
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

// The sample client copied to a path of exactly `length` characters (a name of the test's own
// in the temporary folder), removed at the end.
class ClientAtPathOf {
public:
    explicit ClientAtPathOf(size_t length)
    {
        char temp[MAX_PATH];
        const std::string folder = std::string(temp, GetTempPathA(MAX_PATH, temp)) + "check-client-" +
                                   std::to_string(GetCurrentProcessId()) + "\\";
        CreateDirectoryA(folder.c_str(), nullptr);
        m_folder = folder;
        const size_t name = length - folder.size() - std::string(".exe").size();
        m_path = folder + std::string(name, 'c') + ".exe";
        m_copied = CopyFileA("Skarlo.exe", m_path.c_str(), FALSE) != FALSE;
    }
    ~ClientAtPathOf()
    {
        DeleteFileA(m_path.c_str());
        RemoveDirectoryA(m_folder.c_str());
    }
    ClientAtPathOf(const ClientAtPathOf&) = delete;
    ClientAtPathOf& operator=(const ClientAtPathOf&) = delete;
    bool copied() const { return m_copied; }
    const std::string& path() const { return m_path; }

private:
    std::string m_folder, m_path;
    bool m_copied = false;
};

// The library launches its client only from a path shorter than MAX_PATH: one character less is
// checked, exactly MAX_PATH is refused as a usage error that says so.
TEST(CheckClient, ChecksAPathOneShorterThanMaxPathAndRefusesOneOfMaxPath)
{
    for (size_t length : {size_t(MAX_PATH - 1), size_t(MAX_PATH)}) {
        SCOPED_TRACE(length);
        ClientAtPathOf client(length);
        ASSERT_TRUE(client.copied()) << client.path();
        ASSERT_EQ(client.path().size(), length);
        ClientRecord record;
        SkctlProcess skctl("--json check-client " + client.path());
        ASSERT_TRUE(skctl.started());
        if (length < MAX_PATH) {
            EXPECT_EQ(skctl.Finish(), 0u) << skctl.out() << skctl.err();
            EXPECT_EQ(VerdictsOf(skctl.out()), Expected(CLIENT_CLAUSES, "ppppppp")) << skctl.out();
        } else {
            EXPECT_EQ(skctl.Finish(), 2u) << skctl.out() << skctl.err();
            EXPECT_NE(skctl.out().find("it is " + std::to_string(MAX_PATH) +
                                       " characters long, and the library launches its client only from a path shorter than " +
                                       std::to_string(MAX_PATH)),
                      std::string::npos)
                << skctl.out();
        }
        EXPECT_TRUE(skctl.ReapClients().empty());
    }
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

TEST(CheckClient, CountsOneWarningInTheSingular)
{
    ClientRecord record;
    Steering steering("two-answering", nullptr);
    SkctlProcess skctl("check-client");
    ASSERT_TRUE(skctl.started());
    EXPECT_EQ(skctl.Finish(), 0u) << skctl.err();
    EXPECT_NE(skctl.out().find("\ncheck-client: 6 passed, 1 warning, 0 failed, 0 skipped\n"), std::string::npos)
        << skctl.out();
    EXPECT_TRUE(skctl.ReapClients().empty());
}

// A person watching sees each clause when it ends, and what a long wait is for while it lasts:
// here the first window takes 6 s to answer.
TEST(CheckClient, ShowsEachClauseAsItEndsAndSaysWhatALongWaitIsFor)
{
    ClientRecord record;
    Steering steering(nullptr, SLOW_FIRST_WINDOW);
    SkctlProcess skctl("check-client");
    ASSERT_TRUE(skctl.started());
    ASSERT_TRUE(skctl.WaitForErr("check-client: waiting for a window of process ", 10000)) << skctl.err();
    const std::string early = skctl.out();
    EXPECT_NE(early.find("\n  idle          pass"), std::string::npos) << "the idle clause ended: " << early;
    EXPECT_EQ(early.find("\n  answer "), std::string::npos) << "the answer clause has not ended: " << early;
    EXPECT_EQ(skctl.Finish(), 0u) << skctl.err();
    EXPECT_NE(skctl.out().find("\n  answer        warning"), std::string::npos) << skctl.out();
    EXPECT_TRUE(skctl.ReapClients().empty());
}
#endif
