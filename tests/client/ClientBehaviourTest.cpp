// What the sample client can be told through its environment: the parser of its modes and script
// steps (SampleClientBehaviour.h), and the client itself refusing what that parser does not know,
// run directly and through SKControl.dll.
#include "ClientHarness.h"
#include "SampleClientBehaviour.h"
#include "support/ChildProcess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

using namespace clienttest;

namespace {

// Sets a variable for the clients started while it lives.
class Variable {
public:
    Variable(const char* name, const char* value) : m_name(name) { SetEnvironmentVariableA(name, value); }
    ~Variable() { SetEnvironmentVariableA(m_name, nullptr); }
    Variable(const Variable&) = delete;
    Variable& operator=(const Variable&) = delete;

private:
    const char* m_name;
};

// An environment the client must refuse, and what its line must name.
struct Refused {
    const char* mode;
    const char* script;
    const char* blockMs;
    std::vector<std::string> named;  // the bad value and a list of what is known instead
};

std::string Known(const std::string& names) { return "(known: " + names + ")"; }

const std::vector<Refused>& RefusedEnvironments()
{
    static const std::vector<Refused> cases = {
        {"no-anwser", nullptr, nullptr, {"SKARLO_MODE", "\"no-anwser\"", Known(sample::KnownNames(sample::CLIENT_MODES))}},
        // A script takes the place of the mode, but the misspelt mode is refused all the same.
        {"hiden", "answer=1", nullptr, {"SKARLO_MODE", "\"hiden\""}},
        {nullptr, "answer=0;answr=1", nullptr,
         {"SKARLO_SCRIPT window 2", "\"answr=1\"", Known(sample::KnownNames(sample::SCRIPT_KEYS))}},
        {nullptr, "exit=hnag", nullptr, {"\"exit=hnag\"", "\"hnag\"", Known(sample::KnownNames(sample::REACTIONS))}},
        {nullptr, "answerDelay=6s", nullptr, {"\"answerDelay=6s\"", "\"6s\"", "decimal number"}},
        {nullptr, "hidden", nullptr, {"\"hidden\"", "key=value"}},
        {"exit-hangs", nullptr, "2s", {"SKARLO_BLOCK_MS", "\"2s\""}},
    };
    return cases;
}

std::string Describe(const Refused& c)
{
    return std::string("SKARLO_MODE=") + (c.mode ? c.mode : "(unset)") + " SKARLO_SCRIPT=" +
           (c.script ? c.script : "(unset)") + " SKARLO_BLOCK_MS=" + (c.blockMs ? c.blockMs : "(unset)");
}

}  // namespace

TEST(ClientBehaviourParserTest, ScriptStepsSetTheirWindowAndUnknownOnesNameThemselves)
{
    std::vector<sample::WindowScript> windows;
    std::string problem;
    ASSERT_TRUE(sample::ParseClientScript("name=slow,hidden=1,answer=-7,answerDelay=6000,exit=hang,closeEnd=0;;"
                                          "create=0,exitEndDelay=4294967295",
                                          windows, problem))
        << problem;
    ASSERT_EQ(windows.size(), 3u) << "windows are separated by ';', an empty one is a default window";
    EXPECT_EQ(windows[0].name, "slow");
    EXPECT_TRUE(windows[0].hidden);
    EXPECT_EQ(windows[0].requestAnswer, -7);
    EXPECT_EQ(windows[0].requestDelayMs, 6000u);
    EXPECT_EQ(windows[0].onExit.reaction, sample::Reaction::Hang);
    EXPECT_FALSE(windows[0].onClose.end);
    EXPECT_TRUE(windows[0].onExit.end) << "close... keys leave the shutdown message alone";
    EXPECT_EQ(windows[1].name, "w1");
    EXPECT_TRUE(windows[1].create);
    EXPECT_FALSE(windows[2].create);
    EXPECT_EQ(windows[2].onExit.endDelayMs, 4294967295u);

    // A refused script names its bad step and leaves the windows as they were.
    const std::pair<const char*, const char*> refused[] = {
        {"answerDelay=4294967296", "\"answerDelay=4294967296\""}, {"answer=", "\"answer=\""},
        {"exitDelay=-1", "\"exitDelay=-1\""}, {"create=1x", "\"create=1x\""},
        {"name=a;closex=1", "window 2, step \"closex=1\""}};
    for (const auto& [script, step] : refused) {
        SCOPED_TRACE(script);
        std::vector<sample::WindowScript> kept(1);
        std::string why;
        EXPECT_FALSE(sample::ParseClientScript(script, kept, why));
        EXPECT_EQ(kept.size(), 1u);
        EXPECT_NE(why.find(step), std::string::npos) << why;
    }
}

TEST(ClientBehaviourParserTest, EveryModeOfTheTableIsKnownAndNothingElse)
{
    for (const sample::ClientModeRow& row : sample::CLIENT_MODES) {
        sample::ClientMode mode = sample::ClientMode::Normal;
        EXPECT_TRUE(sample::ParseClientMode(row.name, mode)) << row.name;
        EXPECT_EQ(mode, row.mode) << row.name;
        EXPECT_EQ(sample::ClientBehaviourProblem(row.name, ""), "") << row.name;
    }
    EXPECT_EQ(sample::ClientBehaviourProblem("", ""), "") << "unset is normal";
    for (const char* unknown : {"Normal", "normal ", "no-anwser", "none"})
        EXPECT_NE(sample::ClientBehaviourProblem(unknown, ""), "") << unknown;
}

// The client refuses at once: exit code, one line on its standard error, the same in its log,
// and no window.
TEST(UnknownBehaviourClientTest, EndsWithoutAWindowAndNamesTheValueAndTheKnownOnes)
{
    for (const Refused& c : RefusedEnvironments()) {
        SCOPED_TRACE(Describe(c));
        ClientLog log;
        Variable logVariable("SKARLO_LOG", log.path().c_str());
        Variable mode("SKARLO_MODE", c.mode);
        Variable script("SKARLO_SCRIPT", c.script);
        Variable block("SKARLO_BLOCK_MS", c.blockMs);

        const DWORD before = GetTickCount();
        const sktest::ChildResult child = sktest::RunChild("\"" + ClientExePath() + "\"", "", 15000);
        ASSERT_TRUE(child.started);
        EXPECT_LT(GetTickCount() - before, 5000u) << "refused at once, not after a block or an idle wait";
        EXPECT_EQ(child.exitCode, unsigned(sample::CLIENT_EXIT_UNKNOWN_BEHAVIOUR)) << child.err;

        ASSERT_EQ(std::count(child.err.begin(), child.err.end(), '\n'), 1) << "one line: " << child.err;
        for (const std::string& part : c.named)
            EXPECT_NE(child.err.find(part), std::string::npos) << "\"" << child.err << "\" lacks " << part;

        const std::vector<ClientEvent> events = log.Read();
        ASSERT_FALSE(events.empty());
        const DWORD pid = events.front().pid;
        const std::vector<std::string> refusals = log.Details(pid, "unknown-behaviour");
        ASSERT_EQ(refusals.size(), 1u);
        EXPECT_NE(child.err.find(refusals[0]), std::string::npos) << "the log gives the line stderr gives";
        EXPECT_TRUE(log.Of(pid, "window").empty()) << "no window made";
        EXPECT_TRUE(log.Of(pid, "ready").empty());
    }
}

// What a host's test sees: the start of a client told a misspelt mode fails (it would otherwise
// start a well-behaved client), and the library's text carries the client's exit code.
class UnknownModeStartTest : public ClientFixture {};

TEST_F(UnknownModeStartTest, FailsWithTheClientsExitCodeInTheText)
{
    ClientEnvironment environment("no-anwser", log.path());
    EXPECT_EQ(dll->Start(), 1);
    ASSERT_EQ(Launches(), 1u);
    EXPECT_EQ(ExitCodeAfterEnd(Process(0)), unsigned(sample::CLIENT_EXIT_UNKNOWN_BEHAVIOUR));
    int cause = 0;
    char text[512] = {};
    ASSERT_NE(dll->GetLastFailure, nullptr);
    ASSERT_EQ(dll->GetLastFailure(&cause, nullptr, text, sizeof(text)), 0);
    EXPECT_EQ(cause, SKCONTROL_CAUSE_CLIENT_NO_WINDOW) << text;
    EXPECT_NE(std::string(text).find("exit code " + std::to_string(sample::CLIENT_EXIT_UNKNOWN_BEHAVIOUR)),
              std::string::npos)
        << text;
    int done = -1;
    EXPECT_EQ(dll->IsDone(&done), 0);
    EXPECT_EQ(done, 1);
}
