// A failure inside skctl's own code (an exception) ends only the command, doctor check or
// conformance clause it happened in: that line says what was thrown, and the run goes on.
#include "Session.h"
#include "commands/CommandTable.h"
#include "conformance/Conformance.h"
#include "doctor/CheckRun.h"

#include <gtest/gtest.h>

#include <new>
#include <stdexcept>

namespace {

using skctl::Verdict;

// Sets no verdict, yet the first test expects Pass of this check, so that expectation also covers
// the verdict of a check that reports nothing wrong.
skctl::Check Passed(const std::string& id)
{
    skctl::Check check;
    check.id = id;
    check.found = "all well";
    return check;
}

TEST(ThrownInsideSkctl, ADoctorCheckThatThrowsIsItsProblemAndTheNextChecksAreMade)
{
    // The two throwers stand between passing checks, so a run that stopped at the first throw
    // would lose the checks after it. bad_alloc is caught as a std::exception, but the int is not,
    // so it needs a catch-all handler.
    const std::vector<skctl::doctor::CheckCall> calls = {
        {"first.check", [] { return std::optional<skctl::Check>(Passed("first.check")); }},
        {"thrown.check", []() -> std::optional<skctl::Check> { throw std::bad_alloc(); }},
        {"odd.check", []() -> std::optional<skctl::Check> { throw 42; }},
        {"after.check", [] { return std::optional<skctl::Check>(Passed("after.check")); }},
    };
    const std::vector<skctl::Check> checks = skctl::doctor::RunChecks(calls);
    // An ASSERT, since the indexing below would read past the end if a check that threw were
    // dropped from the results.
    ASSERT_EQ(checks.size(), 4u);
    EXPECT_EQ(checks[0].verdict, Verdict::Pass);
    EXPECT_EQ(checks[1].id, "thrown.check");
    EXPECT_EQ(checks[1].verdict, Verdict::Fail);
    EXPECT_NE(checks[1].found.find("std::bad_alloc"), std::string::npos) << checks[1].found;
    EXPECT_FALSE(checks[1].fix.empty());
    EXPECT_EQ(checks[2].verdict, Verdict::Fail);
    // An int carries no what() text, so all that can be said of it is that it was no
    // std::exception.
    EXPECT_NE(checks[2].found.find("no std::exception"), std::string::npos) << checks[2].found;
    EXPECT_EQ(checks[3].id, "after.check");
    EXPECT_EQ(checks[3].verdict, Verdict::Pass);
}

void ThrowingCommand(skctl::Session&, skctl::Answer& a, const skctl::Args&)
{
    // Text and a field are written before the throw, so that the test can see whether anything of
    // a half-made answer survives into the failure's answer.
    a.text = "half an answer";
    a.fields.Text("half", "written");
    throw std::runtime_error("the command's own failure");
}

TEST(ThrownInsideSkctl, ACommandThatThrowsFailsWithWhatWasThrownAndTheSessionGoesOn)
{
    skctl::SessionOptions options;
    options.progress = skctl::ProgressStyle::None;
    skctl::Session session(options);
    // A copy of the row, so that putting the throwing function in it leaves the table's own help
    // row as it was.
    skctl::CommandRow row = *skctl::FindCommand("help");
    row.run = ThrowingCommand;

    skctl::Answer a;
    a.command = "thrower";
    skctl::RunCommand(row, session, a, {});
    EXPECT_EQ(a.error, skctl::ErrorKind::Failed);
    EXPECT_NE(a.text.find("the command's own failure"), std::string::npos) << a.text;
    EXPECT_EQ(a.text.find("half an answer"), std::string::npos) << a.text;
    // The field written before the throw must go as well as the text, or a reader of the fields
    // would take half a result for a whole one.
    EXPECT_EQ(a.fields.str().find("half"), std::string::npos);
    EXPECT_FALSE(session.Quit());

    // The next command of the same session runs as ever.
    EXPECT_EQ(session.Run({"help", "stop"}), skctl::ErrorKind::None);
    EXPECT_FALSE(session.Quit());
}

TEST(ThrownInsideSkctl, AClauseThatThrowsFailsAndTheCheckGoesOn)
{
    // The lambda's return type is written out because a body that only throws would be deduced as
    // returning void.
    const skctl::Clause thrown =
        skctl::GuardedClause("names-type", []() -> skctl::Clause { throw std::logic_error("a clause's own failure"); });
    EXPECT_EQ(thrown.id, "names-type");
    EXPECT_EQ(thrown.verdict, Verdict::Fail);
    EXPECT_NE(thrown.detail.find("a clause's own failure"), std::string::npos) << thrown.detail;

    const skctl::Clause made = skctl::GuardedClause("repeat", [] {
        skctl::Clause clause("repeat");
        clause.verdict = Verdict::Pass;
        return clause;
    });
    EXPECT_EQ(made.verdict, Verdict::Pass);

    // A conversation that throws midway: its next clause fails, the later ones are skipped for it.
    skctl::CheckReport report;
    report.clauses.push_back(made);
    // "repeat" already has its result in the report, so "idle" is the next one due and takes the
    // failure, and "answer" after it is skipped. That makes three clauses, not four, as "repeat"
    // isn't added again.
    skctl::EndWithThrown(report, {"repeat", "idle", "answer"}, "std::bad_alloc (out of memory)");
    ASSERT_EQ(report.clauses.size(), 3u);
    EXPECT_EQ(report.clauses[1].id, "idle");
    EXPECT_EQ(report.clauses[1].verdict, Verdict::Fail);
    EXPECT_EQ(report.clauses[2].id, "answer");
    EXPECT_EQ(report.clauses[2].verdict, Verdict::Skipped);
    // The skipped clause names the one that failed, which leads its reader to the cause.
    EXPECT_NE(report.clauses[2].detail.find("idle"), std::string::npos);
}

}  // namespace
