#include "Verdict.h"

#include <cstdio>

namespace skctl {

const VerdictWords DOCTOR_WORDS = {
    {"ok", "warning", "problem", "skipped"},
    {{Verdict::Fail, "problem", "problems"}, {Verdict::Warning, "warning", "warnings"}},
    2,
};

const VerdictWords CLAUSE_WORDS = {
    {"pass", "warning", "fail", "skipped"},
    {{Verdict::Pass, "passed", "passed"},
     {Verdict::Warning, "warning", "warnings"},
     {Verdict::Fail, "failed", "failed"},
     {Verdict::Skipped, "skipped", "skipped"}},
    4,
};

const char* VerdictName(Verdict verdict, const VerdictWords& words)
{
    const int index = static_cast<int>(verdict);
    return index >= 0 && index < VERDICT_KINDS ? words.names[index] : words.names[static_cast<int>(Verdict::Fail)];
}

std::string VerdictColumn(Verdict verdict, const VerdictWords& words)
{
    char column[16];
    std::snprintf(column, sizeof(column), "%-8s", VerdictName(verdict, words));
    return column;
}

std::string SummaryText(const VerdictCount& count, const VerdictWords& words)
{
    std::string text;
    for (int i = 0; i < words.summaryLength; ++i) {
        const VerdictWords::Counted& counted = words.summary[i];
        const int n = count[counted.verdict];
        text += (i == 0 ? "" : ", ") + std::to_string(n) + " " + (n == 1 ? counted.one : counted.many);
    }
    return text;
}

}  // namespace skctl
