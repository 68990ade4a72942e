#include "Doctor.h"

#include "FixLines.h"
#include "FixSteps.h"
#include "Json.h"
#include "Surroundings.h"
#include "checks/Checks.h"
#include "doctor/CheckRun.h"
#include "Settings.h"

#include <algorithm>
#include <set>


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

// The steps of the fixes of `checks`, in order, each once (two checks may need the same step);
// only of the checks that `fixed` does not name.
std::vector<MadeStep> PlanFixes(const std::vector<Check>& checks, const std::set<std::string>& fixed)
{
    std::vector<MadeStep> plan;
    std::set<std::string> planned;
    for (const Check& check : checks)
        for (const FixStep& step : check.steps)
            if (fixed.count(check.id) == 0 && planned.insert(StepText(step)).second)
                plan.push_back(MadeStep{check.id, step, ""});
    return plan;
}

std::set<std::string> IdsOf(const std::vector<Check>& checks)
{
    std::set<std::string> ids;
    for (const Check& check : checks)
        ids.insert(check.id);
    return ids;
}

}  // namespace

std::vector<Check> FixDoctor(const DoctorSubject& subject, bool dryRun, FixRecord& record)
{
    record.dryRun = dryRun;
    std::vector<Check> checks = RunDoctor(subject);
    std::vector<MadeStep> plan = PlanFixes(checks, {});
    const bool elevated = RunningElevated();
    for (const MadeStep& planned : plan)
        if (!elevated && NeedsElevation(planned.step) &&
            std::find(record.needElevation.begin(), record.needElevation.end(), planned.check) ==
                record.needElevation.end())
            record.needElevation.push_back(planned.check);
    if (dryRun || !record.needElevation.empty()) {
        record.steps = std::move(plan);
        return checks;
    }
    // A check made only once the fixes before it ran (the settings of a key just imported, the
    // file of a registration just made) is fixed in the same run.
    for (int round = 0; round < 2 && !plan.empty(); ++round) {
        for (MadeStep& step : plan) {
            step.error = !elevated && NeedsElevation(step.step) ? "it writes machine-wide, and skctl is not elevated"
                                                                : ApplyStep(step.step);
            record.steps.push_back(step);
        }
        std::vector<Check> after = RunDoctor(subject);
        plan = round == 0 ? PlanFixes(after, IdsOf(checks)) : std::vector<MadeStep>();
        checks = std::move(after);
    }
    return checks;
}

DoctorReport ReportDoctor(const std::vector<Check>& checks)
{
    DoctorReport report;
    VerdictCount count;
    std::string items;
    for (const Check& check : checks) {
        count.Add(check.verdict);
        const std::string fix = FixText(check);
        report.lines += "\n  " + VerdictColumn(check.verdict, DOCTOR_WORDS) + " " + check.id + ": " + check.found;
        if (!fix.empty())
            report.lines += "\n           fix: " + fix;
        JsonObject item;
        item.Text("check", check.id).Text("verdict", VerdictName(check.verdict, DOCTOR_WORDS)).Text("message", check.found);
        if (fix.empty())
            item.Null("fix");
        else
            item.Text("fix", fix);
        items += (items.empty() ? "" : ",") + item.str();
    }
    report.problems = count[Verdict::Fail];
    report.warnings = count[Verdict::Warning];
    report.summary = SummaryText(count, DOCTOR_WORDS);
    report.json = "[" + items + "]";
    return report;
}

}  // namespace skctl
