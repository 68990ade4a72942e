// The one renderer of verdicts: each report's words, and its summary of their count.
#include "Verdict.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

using skctl::Verdict;
using skctl::VerdictCount;

namespace {

// Counts through Add, one verdict at a time, so the summaries below test the counting too. An
// empty list returns an untouched count, which must already be all zeros.
VerdictCount Counted(std::initializer_list<Verdict> verdicts)
{
    VerdictCount count;
    for (Verdict verdict : verdicts)
        count.Add(verdict);
    return count;
}

}  // namespace

TEST(VerdictTest, EachReportNamesTheVerdictsInItsOwnWords)
{
    const struct {
        Verdict verdict;
        const char* doctor;
        const char* clause;
    } cases[] = {
        {Verdict::Pass, "ok", "pass"},
        {Verdict::Warning, "warning", "warning"},
        {Verdict::Fail, "problem", "fail"},
        {Verdict::Skipped, "skipped", "skipped"},
    };
    for (const auto& c : cases) {
        // STREQ compares the characters; EQ on two C strings would compare their addresses.
        EXPECT_STREQ(VerdictName(c.verdict, skctl::DOCTOR_WORDS), c.doctor);
        EXPECT_STREQ(VerdictName(c.verdict, skctl::CLAUSE_WORDS), c.clause);
    }
    // Both reports' lines keep their verdicts in one column of eight.
    EXPECT_EQ(VerdictColumn(Verdict::Pass, skctl::DOCTOR_WORDS), "ok      ");
    // The longest word here, "skipped" with seven letters, still gets one space after it, while
    // "ok" gets six.
    EXPECT_EQ(VerdictColumn(Verdict::Skipped, skctl::CLAUSE_WORDS), "skipped ");
}

TEST(VerdictTest, EachSummaryCountsItsVerdictsInOrderWithOneAndMany)
{
    // The doctor's summary leaves out passed and skipped verdicts. Its nouns are singular at one
    // only, so zero reads "0 problems". In the last row three passes stand against two failures
    // and no skips, so a summary that swapped those counts would not match.
    const struct {
        VerdictCount count;
        const char* doctor;
        const char* clause;
    } cases[] = {
        {Counted({}), "0 problems, 0 warnings", "0 passed, 0 warnings, 0 failed, 0 skipped"},
        {Counted({Verdict::Pass, Verdict::Warning, Verdict::Fail, Verdict::Skipped}), "1 problem, 1 warning",
         "1 passed, 1 warning, 1 failed, 1 skipped"},
        {Counted({Verdict::Fail, Verdict::Fail, Verdict::Warning, Verdict::Warning, Verdict::Pass, Verdict::Pass,
                  Verdict::Pass}),
         "2 problems, 2 warnings", "3 passed, 2 warnings, 2 failed, 0 skipped"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SummaryText(c.count, skctl::DOCTOR_WORDS), c.doctor);
        EXPECT_EQ(SummaryText(c.count, skctl::CLAUSE_WORDS), c.clause);
    }
}
