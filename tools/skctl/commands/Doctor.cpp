// doctor: the library's environment, check by check, with the fix for each problem.
#include "CommandFunctions.h"
#include "Json.h"
#include "Output.h"
#include "Session.h"
#include "Settings.h"
#include "conformance/Conformance.h"
#include "doctor/Doctor.h"

#include "SKControl.h"

#include <objbase.h>

#include <algorithm>

namespace skctl::commands {

namespace {

// A control object for the doctor's calls, made for the device at index 0 when the session has
// none yet.
bool NewControlObject(Session& session)
{
    return session.control().initialised || session.NewControlObject(nullptr);
}

// What one read of setting `id` gave: through the export of one kind of host, and why not when it
// cannot. Without a control object the library says so itself.
LibraryRead ReadOnce(Session& session, int id, bool wide)
{
    NewControlObject(session);
    LibraryRead library;
    std::string value;
    Failure why;
    library.read = Settings()[id].isText ? ReadTextParam(session, id, wide, value, why) : ReadParam(session, id, value, why);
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
    reads.wideMade = Settings()[id].isText && session.lib().GetParamW != nullptr;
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
    if (!session.control().initialised) {
        if (!NewControlObject(session)) {
            Failure why = session.LastFailure();
            check.verdict = Verdict::Fail;
            check.found = "no control object: " + (why.known ? Session::CauseText(why) : std::string("SKControlInit failed"));
            return check;
        }
    }
    const std::string& named = session.control().device;
    const std::string device = named.empty() ? IndexZeroDevice() : "device \"" + named + "\"";
    int active = 0;
    if (session.lib().IsDeviceActive(&active) == 0) {
        check.found = "the device manager answered: " + device + " is " + (active ? "active" : "not active");
        return check;
    }
    Failure why = session.LastFailure();
    check.verdict = Verdict::Fail;
    check.found = "the query of " + device + " failed" + (why.known ? ": " + Session::CauseText(why) : std::string());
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
    return check;
}

}  // namespace

// `doctor fixes` and `doctor posix-fixes`: the fix lines alone, of the form named.
constexpr const char* WINDOWS_FIXES = "fixes";
constexpr const char* POSIX_FIXES = "posix-fixes";

std::string DoctorArgs(const Args& args)
{
    if (args.empty() || args[0] == WINDOWS_FIXES || args[0] == POSIX_FIXES)
        return std::string();
    return "bad argument \"" + args[0] + "\": doctor [" + WINDOWS_FIXES + "|" + POSIX_FIXES + "]";
}

void Doctor(Session& session, Answer& a, const Args& args)
{
    DoctorSubject subject;
    subject.libraryPath = session.options().libraryPath;
    if (session.LoadLibraryOnce(subject.loadError)) {
        subject.library = session.library().module();
        subject.tellsCauses = session.lib().GetLastFailure != nullptr;
        subject.tellsVersion = skcontrol::ReadVersion(session.lib(), subject.version);
        subject.liveQuery = [&session] { return DeviceQuery(session); };
        subject.heldClients = session.HeldClients();
        subject.readSetting = [&session](int id) { return ReadSetting(session, id); };
    }
    DoctorReport report = ReportDoctor(RunDoctor(subject), RunningUnderWine());
    a.report = true;
    if (report.problems != 0)
        a.Fail(ErrorKind::Failed, report.summary);
    else
        a.text = report.summary;
    a.fields.Raw("checks", report.json).Int("problems", report.problems).Int("warnings", report.warnings);
    if (args.empty()) {
        // The checks are in "checks" for a program; the message is the verdict's summary.
        if (!session.options().json)
            a.text += report.lines;
        return;
    }
    const bool posix = args[0] == POSIX_FIXES;
    const std::vector<std::string>& lines = posix ? report.posixFixLines : report.windowsFixLines;
    const std::vector<std::string>& byHand = posix ? report.posixByHand : report.windowsByHand;
    a.fields.Texts("fix_lines", lines).Texts("by_hand", byHand);
    if (session.options().json)
        return;
    // Standard output holds the fix lines and nothing else, to be run one by one; what they leave
    // undone goes with the summary to standard error.
    std::string fixLines;
    for (const std::string& line : lines)
        fixLines += line + "\n";
    Write(stdout, fixLines);
    std::string said = "doctor: " + report.summary + "; " + std::to_string(lines.size()) +
                       (lines.size() == 1 ? " fix line" : " fix lines");
    for (const std::string& advice : byHand)
        said += "\n  by hand: " + advice;
    Write(stderr, said + "\n");
    a.text.clear();
}

}  // namespace skctl::commands
