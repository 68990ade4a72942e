// doctor: the library's environment, check by check, with the fix for each problem.
#include "CommandFunctions.h"
#include "Json.h"
#include "Output.h"
#include "Session.h"
#include "Settings.h"
#include "conformance/Conformance.h"
#include "doctor/Doctor.h"
#include "doctor/FixLines.h"

#include "SKControl.h"

#include <objbase.h>

#include <algorithm>

namespace skctl::commands {

namespace {

// A control object for the doctor's calls, made for the device at index 0 when the session has
// none yet.
bool NewControlObject(Session& session)
{
    return session.control().initialised() || session.control().Make(nullptr);
}

// What one read of setting `id` gave: through the export of one kind of host, and why not when it
// cannot. Without a control object the library says so itself.
LibraryRead ReadOnce(Session& session, int id, bool wide)
{
    NewControlObject(session);
    LibraryRead library;
    std::string value;
    Failure why;
    const SessionLibrary& lib = session.library();
    library.read = Settings()[id].isText ? ReadTextParam(lib, id, wide, value, why) : ReadParam(lib, id, value, why);
    library.causeKnown = !library.read && why.known;
    library.cause = why.last.cause;
    library.systemCode = why.last.systemCode;
    return library;
}

// Setting `id` as each kind of host reads it: a text through SKControlGetParam and, when the
// library has it, SKControlGetParamW; a number once.
LibraryReads ReadSetting(Session& session, int id)
{
    LibraryReads reads;
    reads.ansi = ReadOnce(session, id, false);
    reads.wideMade = Settings()[id].isText && session.library().exports().GetParamW != nullptr;
    if (reads.wideMade)
        reads.wide = ReadOnce(session, id, true);
    return reads;
}

// The device that a control object without a name asks for, with its name when the list has one.
std::string IndexZeroDevice()
{
    std::vector<ListedDevice> devices;
    skcontrol::LastFailure unused;
    ListDevices(devices, unused, false);
    const auto first = std::find_if(devices.begin(), devices.end(), [](const ListedDevice& d) { return d.index == 0; });
    return first != devices.end() ? "the device at index 0 (\"" + first->name + "\")" : "the device at index 0";
}

// The device query as the host makes it, through the library on this thread (which has COM);
// it makes the session's control object when there is none yet.
Check DeviceQuery(Session& session)
{
    Check check;
    check.id = "devicemanager.query";
    if (!session.control().initialised()) {
        if (!NewControlObject(session)) {
            Failure why = session.library().LastFailure();
            check.verdict = Verdict::Fail;
            check.found = "no control object: " + (why.known ? CauseText(why) : std::string("SKControlInit failed"));
            return check;
        }
    }
    const std::string& named = session.control().device();
    const std::string device = named.empty() ? IndexZeroDevice() : "device \"" + named + "\"";
    int active = 0;
    if (session.library().exports().IsDeviceActive(&active) == 0) {
        check.found = "the device manager answered: " + device + " is " + (active ? "active" : "not active");
        return check;
    }
    Failure why = session.library().LastFailure();
    check.verdict = Verdict::Fail;
    check.found = "the query of " + device + " failed" + (why.known ? ": " + CauseText(why) : std::string());
    if (!why.known)
        return check;
    switch (why.last.cause) {
    case SKCONTROL_CAUSE_CLIENT_HELD:
        check.verdict = Verdict::Warning;
        check.fix = "stop";
        break;
    case SKCONTROL_CAUSE_DEVICE_NOT_FOUND:
        check.fix = "init \"<a device that the device manager lists>\"";
        break;
    case SKCONTROL_CAUSE_DEVICE_MANAGER_CREATE:
        if (why.last.systemCode == unsigned(CO_E_NOTINITIALIZED))
            check.fix = "call CoInitializeEx on the host's thread before SKControlIsDeviceActive";
        break;
    }
    // Every other cause: what the library's table says helps, after what the checks above mend.
    if (check.fix.empty())
        check.fix = std::string("mend what the devicemanager checks above say; then: ") + skcontrol::CauseHelp(why.last.cause);
    return check;
}

}  // namespace

// `doctor --fix [--dry-run]`: the doctor makes its fixes itself.
constexpr const char* FIX = "--fix";
constexpr const char* DRY_RUN = "--dry-run";

bool IsDoctorOption(const std::string& word) { return word == FIX || word == DRY_RUN; }

std::string DoctorArgs(const Args& args)
{
    const bool fix = !args.empty() && args[0] == FIX;
    if (args.empty() || (fix && (args.size() == 1 || args[1] == DRY_RUN)))
        return std::string();
    return "bad arguments: doctor [" + std::string(FIX) + " [" + DRY_RUN + "]]";
}

namespace {

DoctorSubject SubjectOf(Session& session)
{
    DoctorSubject subject;
    subject.libraryPath = session.options().libraryPath;
    if (session.library().Load(subject.loadError)) {
        subject.library = session.library().module();
        subject.tellsCauses = session.library().exports().GetLastFailure != nullptr;
        subject.tellsVersion = skcontrol::ReadVersion(session.library().exports(), subject.version);
        subject.liveQuery = [&session] { return DeviceQuery(session); };
        subject.heldClients = session.HeldClients();
        subject.readSetting = [&session](int id) { return ReadSetting(session, id); };
    }
    return subject;
}

// The steps of `doctor --fix` in JSON, and what they leave: the answer's verdict. Gives the steps,
// one per line, for the text.
std::string ReportFix(const FixRecord& record, const DoctorReport& report, Answer& a)
{
    std::string lines, items;
    size_t failed = 0;
    for (const MadeStep& made : record.steps) {
        failed += made.error.empty() ? 0 : 1;
        const char* said = record.dryRun ? "would   " : made.error.empty() ? "made    " : "failed  ";
        lines += "\n  " + std::string(said) + " " + made.check + ": " + StepText(made.step) +
                 (made.error.empty() ? "" : ": " + made.error);
        JsonObject item;
        item.Text("check", made.check).Text("step", StepText(made.step));
        if (record.dryRun || !record.needElevation.empty())
            item.Null("made");
        else
            item.Bool("made", made.error.empty());
        if (made.error.empty())
            item.Null("error");
        else
            item.Text("error", made.error);
        items += (items.empty() ? "" : ",") + item.str();
    }
    a.fields.Bool("dry_run", record.dryRun).Texts("need_elevation", record.needElevation).Raw("steps", "[" + items + "]");
    std::string ids;
    for (const std::string& id : record.needElevation)
        ids += (ids.empty() ? "" : ", ") + id;
    const size_t count = record.steps.size();
    const std::string steps = std::to_string(count) + (count == 1 ? " fix step" : " fix steps");
    if (!record.needElevation.empty())
        a.Fail(ErrorKind::Failed, "not elevated: the fixes of " + ids + " write machine-wide; run skctl doctor --fix "
                                  "at an elevated prompt (nothing was written)");
    else if (record.dryRun && report.problems != 0)
        a.Fail(ErrorKind::Failed, report.summary + "; --dry-run: " + steps + " to make, nothing written");
    else if (record.dryRun)
        a.text = report.summary + "; --dry-run: " + steps + " to make, nothing written";
    else if (failed != 0 || report.problems != 0 || report.warnings != 0)
        a.Fail(ErrorKind::Failed, report.summary + " after " + steps + (failed ? ", " + std::to_string(failed) + " failed" : ""));
    else
        a.text = report.summary + " after " + steps;
    return record.needElevation.empty() ? lines : std::string();
}

}  // namespace

void Doctor(Session& session, Answer& a, const Args& args)
{
    const DoctorSubject subject = SubjectOf(session);
    const bool fix = !args.empty();
    FixRecord record;
    const DoctorReport report =
        ReportDoctor(fix ? FixDoctor(subject, args.size() > 1, record) : RunDoctor(subject));
    a.report = true;
    a.fields.Raw("checks", report.json).Int("problems", report.problems).Int("warnings", report.warnings);
    std::string steps;
    if (fix)
        steps = ReportFix(record, report, a);
    else if (report.problems != 0)
        a.Fail(ErrorKind::Failed, report.summary);
    else
        a.text = report.summary;
    // The checks are in "checks" for a program; the message is the verdict's summary.
    if (!session.options().json)
        a.text += steps + report.lines;
}

}  // namespace skctl::commands
