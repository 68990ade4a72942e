#include "Conformance.h"

#include "LineParser.h"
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
    for (const Clause& clause : report.clauses)
        if (clause.verdict == ClauseVerdict::Fail)
            return true;
    return false;
}

std::string ClauseLine(const Clause& clause)
{
    char measured[32] = "";
    if (clause.ms >= 0)
        std::snprintf(measured, sizeof(measured), "%.0f ms", clause.ms);
    char line[128];
    std::snprintf(line, sizeof(line), "  %-13s %-8s %9s  ", clause.id.c_str(), VerdictName(clause.verdict), measured);
    return line + clause.detail;
}

std::string SummaryText(const CheckReport& report)
{
    int counts[4] = {};
    for (const Clause& clause : report.clauses)
        ++counts[static_cast<int>(clause.verdict)];
    const int warnings = counts[static_cast<int>(ClauseVerdict::Warning)];
    std::string text = std::to_string(counts[static_cast<int>(ClauseVerdict::Pass)]) + " passed, " +
                       std::to_string(warnings) + (warnings == 1 ? " warning, " : " warnings, ") +
                       std::to_string(counts[static_cast<int>(ClauseVerdict::Fail)]) + " failed, " +
                       std::to_string(counts[static_cast<int>(ClauseVerdict::Skipped)]) + " skipped";
    for (const std::string& note : report.notes)
        text += "\n" + note;
    return text;
}

std::string ReportText(const CheckReport& report)
{
    std::string text;
    for (const Clause& clause : report.clauses)
        text += ClauseLine(clause) + "\n";
    return text + SummaryText(report);
}

std::string ClausesJson(const CheckReport& report)
{
    std::string items;
    for (const Clause& clause : report.clauses) {
        JsonObject item;
        item.Text("id", clause.id).Text("verdict", VerdictName(clause.verdict));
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
    Clause clause;
    clause.id = id;
    clause.detail = "not checked: needs " + needed;
    return clause;
}

}  // namespace skctl
