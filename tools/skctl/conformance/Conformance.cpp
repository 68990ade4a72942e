#include "Conformance.h"

#include "TextRules.h"
#include "Json.h"

#include <windows.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace skctl {

bool AnyFailed(const CheckReport& report)
{
    return std::any_of(report.clauses.begin(), report.clauses.end(),
                       [](const Clause& clause) { return clause.verdict == Verdict::Fail; });
}

std::string ClauseLine(const Clause& clause)
{
    char measured[32] = "";
    if (clause.ms >= 0)
        std::snprintf(measured, sizeof(measured), "%.0f ms", clause.ms);
    char line[128];
    std::snprintf(line, sizeof(line), "  %-13s %s %9s  ", clause.id.c_str(), VerdictColumn(clause.verdict, CLAUSE_WORDS).c_str(),
                  measured);
    return line + clause.detail;
}

std::string ReportSummary(const CheckReport& report)
{
    VerdictCount count;
    for (const Clause& clause : report.clauses)
        count.Add(clause.verdict);
    std::string text = SummaryText(count, CLAUSE_WORDS);
    for (const std::string& note : report.notes)
        text += "\n" + note;
    return text;
}

std::string ReportText(const CheckReport& report)
{
    std::string text;
    for (const Clause& clause : report.clauses)
        text += ClauseLine(clause) + "\n";
    return text + ReportSummary(report);
}

std::string ClausesJson(const CheckReport& report)
{
    std::string items;
    for (const Clause& clause : report.clauses) {
        JsonObject item;
        item.Text("id", clause.id).Text("verdict", VerdictName(clause.verdict, CLAUSE_WORDS));
        if (clause.ms >= 0)
            item.Int("ms", std::llround(clause.ms));
        else
            item.Null("ms");
        item.Text("detail", ConvertCodePage(clause.detail, CP_ACP, CP_UTF8));
        items += (items.empty() ? "" : ",") + item.str();
    }
    return "[" + items + "]";
}

Clause SkippedClause(const std::string& id, const std::string& needed)
{
    // The verdict stays at its default, Skipped, and ms at -1, which ClausesJson writes as null.
    Clause clause;
    clause.id = id;
    clause.detail = "not checked: needs " + needed;
    return clause;
}

Clause ThrownClause(const std::string& id, const std::string& thrown)
{
    Clause clause(id);
    clause.verdict = Verdict::Fail;
    clause.detail = "the clause stopped inside skctl on " + thrown;
    return clause;
}

void EndWithThrown(CheckReport& report, const std::vector<const char*>& order, const std::string& thrown)
{
    const auto made = [&report](const std::string& id) {
        return std::any_of(report.clauses.begin(), report.clauses.end(),
                           [&id](const Clause& clause) { return clause.id == id; });
    };
    std::string stopped;
    for (const char* id : order) {
        if (made(id))
            continue;
        if (stopped.empty()) {
            stopped = id;
            report.clauses.push_back(ThrownClause(id, thrown));
        } else {
            report.clauses.push_back(SkippedClause(id, stopped));
        }
    }
}

}  // namespace skctl
