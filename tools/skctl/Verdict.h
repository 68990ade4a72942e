#pragma once
// A verdict of the doctor's checks and of the conformance checks' clauses, and the one renderer of
// verdicts: each kind of report has its words for them, and says their count in its summary.
#include <string>

namespace skctl {

enum class Verdict {
    Pass,
    Warning,  // allowed, but a host suffers
    Fail,
    Skipped,  // not judged: something it needs failed
};

constexpr int VERDICT_KINDS = 4;

// The words one kind of report uses: a verdict's name on its line and in JSON, and, in the order
// of the report's summary, the verdicts it counts with their words for one and for more.
struct VerdictWords {
    const char* names[VERDICT_KINDS];  // indexed by Verdict
    struct Counted {
        Verdict verdict;
        const char* one;
        const char* many;
    };
    Counted summary[VERDICT_KINDS];
    int summaryLength;
};

// The doctor's: "ok", "warning", "problem"; "1 problem, 0 warnings".
extern const VerdictWords DOCTOR_WORDS;
// The conformance checks': "pass", "warning", "fail", "skipped"; "7 passed, 0 warnings, 0 failed, 0 skipped".
extern const VerdictWords CLAUSE_WORDS;

const char* VerdictName(Verdict verdict, const VerdictWords& words);
// The name left-aligned in the verdict column of a report's line.
std::string VerdictColumn(Verdict verdict, const VerdictWords& words);

// How many of each verdict a report holds.
class VerdictCount {
public:
    void Add(Verdict verdict) { ++m_counts[static_cast<int>(verdict)]; }
    int operator[](Verdict verdict) const { return m_counts[static_cast<int>(verdict)]; }

private:
    int m_counts[VERDICT_KINDS] = {};
};

// The report's summary of `count` in its words.
std::string SummaryText(const VerdictCount& count, const VerdictWords& words);

}  // namespace skctl
