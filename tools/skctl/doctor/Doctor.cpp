#include "Doctor.h"

#include "FixLines.h"
#include "FixSteps.h"
#include "Json.h"
#include "Surroundings.h"
#include "checks/Checks.h"
#include "Settings.h"

#include <algorithm>
#include <set>


namespace skctl {

namespace doctor {

namespace {

// One row of the table: a check made once, or one made for each of the library's settings.
struct CheckRow {
    CheckUnit once;
    SettingCheckUnit perSetting;
};

// The doctor's checks, in the order it runs and shows them (checks/Checks.h).
constexpr CheckRow CHECKS[] = {
    {Library, nullptr},
    {LibraryView, nullptr},
    {LibraryCauses, nullptr},
    {LibraryVersion, nullptr},
    {SettingsKey, nullptr},
    {nullptr, StoredSetting},
    {ClientPath, nullptr},
    {ClientFile, nullptr},
    {ClientProgram, nullptr},
    {ClientUnheld, nullptr},
    {ClientEnvironment, nullptr},
    {SessionWindow, nullptr},
    {DeviceManagerRegistration, nullptr},
    {DeviceManagerUser, nullptr},
    {DeviceManagerFile, nullptr},
    {DeviceManagerThreading, nullptr},
    {DeviceManagerEnvironment, nullptr},
    {DeviceManagerQuery, nullptr},
};

}  // namespace

}  // namespace doctor

std::vector<Check> RunDoctor(const DoctorSubject& subject)
{
    const doctor::Surroundings surroundings(subject);
    std::vector<Check> checks;
    auto add = [&checks](std::optional<Check> check) {
        if (check)
            checks.push_back(std::move(*check));
    };
    for (const doctor::CheckRow& row : doctor::CHECKS) {
        if (row.once)
            add(row.once(surroundings));
        else
            for (int id = 0; id < static_cast<int>(Settings().size()); ++id)
                add(row.perSetting(surroundings, id));
    }
    return checks;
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

bool RunningUnderWine()
{
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll && GetProcAddress(ntdll, "wine_get_version") != nullptr;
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
