#include "ShownCheck.h"

#include "Text.h"

#include <algorithm>
#include <iterator>

namespace skctl {

ShownCheck::ShownCheck(const SessionOptions& options, const std::string& command, const std::string& subject)
    : m_clauses(!options.json), m_notices(options.progress != ProgressStyle::None), m_command(command)
{
    if (m_clauses)
        Write(stdout, command + ": " + subject + "\n");
}

void ShownCheck::Told(const DoubleInstructions& told, const std::string& consequence, JsonObject& fields) const
{
    if (told.variable.empty()) {
        fields.Null("environment");
        return;
    }
    const bool known = told.problem.empty();
    const std::string message = known ? told.told : told.problem + ": " + consequence;
    JsonObject item;
    item.Text("variable", told.variable).Bool("known", known).Text("message", message);
    fields.Raw("environment", item.str());
    if (m_clauses)
        Write(stdout, m_command + ": " + (known ? "" : "warning: ") + message + "\n");
}

void ShownCheck::ClauseEnded(const Clause& clause)
{
    if (m_clauses)
        Write(stdout, Utf8FromAnsi(ClauseLine(clause)) + "\n");
}

void ShownCheck::StillWaiting(const std::string& what)
{
    if (m_notices)
        Write(stderr, m_command + ": waiting for " + Utf8FromAnsi(what) + "\n");
}

void PutReport(const CheckReport& report, const std::string& subject, const ShownCheck& shown, Answer& a)
{
    // The checks' texts are ANSI, like the paths they name.
    a.text = shown.showsClauses() ? Utf8FromAnsi(ReportSummary(report)) : subject + "\n" + Utf8FromAnsi(ReportText(report));
    a.fields.Raw("clauses", ClausesJson(report));
    std::vector<std::string> notes;
    std::transform(report.notes.begin(), report.notes.end(), std::back_inserter(notes),
                   [](const std::string& note) { return Utf8FromAnsi(note); });
    a.fields.Texts("notes", notes);
    a.report = true;
    if (AnyFailed(report))
        a.error = ErrorKind::Failed;
}

}  // namespace skctl
