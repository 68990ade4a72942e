#include "Doctor.h"

#include "Json.h"
#include "Surroundings.h"
#include "checks/Checks.h"
#include "doctor/CheckRun.h"
#include "Settings.h"

#include <algorithm>

namespace skctl {

namespace doctor {

namespace {

// One row of the table: a check made once, or one made for each of the library's settings; with
// its id (a setting's check: the id's start, the setting's name follows), for a check that throws.
struct CheckRow {
    const char* id;
    CheckUnit once;
    SettingCheckUnit perSetting;
};

// The doctor's checks, in the order it runs and shows them (checks/Checks.h).
constexpr CheckRow CHECKS[] = {
    {"library", Library, nullptr},
    {"library.view", LibraryView, nullptr},
    {"library.causes", LibraryCauses, nullptr},
    {"library.version", LibraryVersion, nullptr},
    {"settings.key", SettingsKey, nullptr},
    {"settings.", nullptr, StoredSetting},
    {"client.path", ClientPath, nullptr},
    {"client.file", ClientFile, nullptr},
    {"client.program", ClientProgram, nullptr},
    {"client.unheld", ClientUnheld, nullptr},
    {"client.environment", ClientEnvironment, nullptr},
    {"session.window", SessionWindow, nullptr},
    {"devicemanager.registration", DeviceManagerRegistration, nullptr},
    {"devicemanager.user", DeviceManagerUser, nullptr},
    {"devicemanager.file", DeviceManagerFile, nullptr},
    {"devicemanager.threading", DeviceManagerThreading, nullptr},
    {"devicemanager.environment", DeviceManagerEnvironment, nullptr},
    {"devicemanager.query", DeviceManagerQuery, nullptr},
};

}  // namespace

}  // namespace doctor

std::vector<Check> RunDoctor(const DoctorSubject& subject)
{
    const doctor::Surroundings surroundings(subject);
    std::vector<doctor::CheckCall> calls;
    for (const doctor::CheckRow& row : doctor::CHECKS) {
        if (row.once != nullptr) {
            calls.push_back({row.id, [&surroundings, &row] { return row.once(surroundings); }});
            continue;
        }
        for (int id = 0; id < static_cast<int>(Settings().size()); ++id)
            calls.push_back({std::string(row.id) + Settings()[std::size_t(id)].name,
                             [&surroundings, &row, id] { return row.perSetting(surroundings, id); }});
    }
    return doctor::RunChecks(calls);
}

namespace {

// `line` as the next fix line of its form, or, when the check's fix (`fix`, as FixText gives it)
// has no such line, what to do.
void AddFixLine(const Check& check, const std::string& fix, const std::string& line, std::vector<std::string>& lines,
                std::vector<std::string>& byHand)
{
    if (line.empty())
        byHand.push_back(check.id + ": " + fix);
    else if (std::find(lines.begin(), lines.end(), line) == lines.end())
        lines.push_back(line);
}

}  // namespace

DoctorReport ReportDoctor(const std::vector<Check>& checks, bool underWine)
{
    DoctorReport report;
    VerdictCount count;
    std::string items;
    for (const Check& check : checks) {
        count.Add(check.verdict);
        const std::string fix = FixText(check);
        const std::string windowsForm = WindowsFix(check);
        const std::string posixForm = PosixFix(check);
        if (!fix.empty()) {
            AddFixLine(check, fix, windowsForm, report.windowsFixLines, report.windowsByHand);
            AddFixLine(check, fix, posixForm, report.posixFixLines, report.posixByHand);
        }
        // The POSIX shell's form, under Wine, when it is not the only form already.
        const std::string posix = underWine ? posixForm : "";
        const bool posixShown = !posix.empty() && posix != fix;
        // Why the POSIX form stands alone, and what it needs, when it is shown.
        const bool posixGiven = posixShown || (!posixForm.empty() && fix == posixForm);
        std::string note = posixGiven ? WindowsFixLimit(check) : "";
        const std::string locale = posixGiven ? PosixFixNote(check) : "";
        note += (note.empty() || locale.empty() ? "" : "; ") + locale;
        report.lines += "\n  " + VerdictColumn(check.verdict, DOCTOR_WORDS) + " " + check.id + ": " + check.found;
        if (!fix.empty())
            report.lines += "\n           fix: " + fix;
        if (posixShown)
            report.lines += "\n           fix (POSIX shell): " + posix;
        if (!note.empty())
            report.lines += "\n           note: " + note;
        JsonObject item;
        item.Text("check", check.id).Text("verdict", VerdictName(check.verdict, DOCTOR_WORDS)).Text("message", check.found);
        if (fix.empty())
            item.Null("fix");
        else
            item.Text("fix", fix);
        if (posixShown)
            item.Text("fix_posix", posix);
        else
            item.Null("fix_posix");
        if (note.empty())
            item.Null("fix_note");
        else
            item.Text("fix_note", note);
        items += (items.empty() ? "" : ",") + item.str();
    }
    report.problems = count[Verdict::Fail];
    report.warnings = count[Verdict::Warning];
    report.summary = SummaryText(count, DOCTOR_WORDS);
    report.json = "[" + items + "]";
    return report;
}

}  // namespace skctl
