/*
 * Turns the results of a conformance check into output. ReportText writes lines for people and
 * ClausesJson an array for programs, both from the same CheckReport and with the names from
 * VerdictName; AnyFailed sums a report up, and SkippedClause makes the entry for a clause that was
 * not reached.
 */
#include "Conformance.h"

#include "Commands.h"
#include "Json.h"

#include <windows.h>

#include <cstdio>

namespace skctl {

const char* VerdictName(ClauseVerdict verdict)
{
    switch (verdict) {
    case ClauseVerdict::Pass: return "pass";
    case ClauseVerdict::Warning: return "warning";
    case ClauseVerdict::Fail: return "fail";
    case ClauseVerdict::Skipped: return "skipped";
    }
    return "fail";
}

bool AnyFailed(const CheckReport& report)
{
    // Warnings and skipped clauses do not count as failures.
    for (const Clause& clause : report.clauses)
        if (clause.verdict == ClauseVerdict::Fail)
            return true;
    return false;
}

std::string ReportText(const CheckReport& report)
{
    int counts[4] = {};
    std::string text;
    for (const Clause& clause : report.clauses) {
        // The verdict's value is the index, so the order of the enumerators and that of the
        // summary must agree.
        ++counts[static_cast<int>(clause.verdict)];
        char measured[32] = "";
        if (clause.ms >= 0)
            std::snprintf(measured, sizeof(measured), "%.0f ms", clause.ms);
        char line[128];
        std::snprintf(line, sizeof(line), "  %-13s %-8s %9s  ", clause.id.c_str(), VerdictName(clause.verdict),
                      measured);
        // detail is appended outside the fixed buffer, so a long one is not cut.
        text += line + clause.detail + "\n";
    }
    char summary[128];
    std::snprintf(summary, sizeof(summary), "%d passed, %d warnings, %d failed, %d skipped", counts[0], counts[1],
                  counts[2], counts[3]);
    text += summary;
    for (const std::string& note : report.notes)
        text += "\n" + note;
    return text;
}

std::string ClausesJson(const CheckReport& report)
{
    std::string items;
    for (const Clause& clause : report.clauses) {
        JsonObject item;
        item.Text("id", clause.id).Text("verdict", VerdictName(clause.verdict));
        // Adding 0.5 before the cast rounds to the nearest millisecond: 12.6 becomes 13.
        if (clause.ms >= 0)
            item.Int("ms", static_cast<long long>(clause.ms + 0.5));
        else
            item.Null("ms");
        item.Text("detail", ConvertCodePage(clause.detail, CP_ACP, CP_UTF8));
        items += (items.empty() ? "" : ",") + item.str();
    }
    return "[" + items + "]";
}

Clause SkippedClause(const std::string& id, const std::string& needed)
{
    // The defaults supply the rest: verdict Skipped, and ms -1 for nothing measured.
    Clause clause;
    clause.id = id;
    clause.detail = "not checked: needs " + needed;
    return clause;
}

}  // namespace skctl
