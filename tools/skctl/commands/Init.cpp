// init [device-name]: a new control object.
#include "CommandFunctions.h"
#include "Session.h"
#include "Text.h"
#include "base/StopCommand.h"
#include "conformance/Conformance.h"

#include <windows.h>

namespace skctl::commands {

namespace {

// The library takes any name; the device manager may not know it.
void WarnUnlistedDevice(Answer& a, const std::string& name)
{
    std::vector<ListedDevice> devices;
    skcontrol::LastFailure unused;
    if (!ListDevices(devices, unused, false)) {
        a.fields.Null("listed");
        return;
    }
    std::string names;
    bool listed = false;
    for (const ListedDevice& device : devices) {
        listed = listed || device.name == name;
        names += (names.empty() ? "\"" : ", \"") + device.name + "\"";
    }
    a.fields.Bool("listed", listed);
    if (!listed)
        a.text += "; warning: the device manager's list does not hold \"" + name + "\" (" +
                  (names.empty() ? std::string("it is empty") : "it holds " + names) + ")";
}

}  // namespace

void Init(Session& session, Answer& a, const Args& args)
{
    const bool named = !args.empty() && !args[0].empty();
    if (!session.library().Need(a))
        return;
    // Only the loaded library tells whether a name needs the ANSI code page, so this is no check of
    // the line before it runs.
    if (named && session.control().CannotNameDevice(args[0])) {
        a.Fail(ErrorKind::Usage, "the device name \"" + args[0] + "\" holds characters that the ANSI code page (" +
                                     std::to_string(GetACP()) +
                                     ") cannot hold, and this library takes the name only as ANSI text (it lacks SKControlInitW)");
        return;
    }
    const bool letGo = session.control().initialised() && session.control().Done() == 0;
    const DWORD letGoPid = letGo ? session.control().heldPid() : 0;
    if (session.control().Make(args.empty() ? nullptr : &args[0]))
        a.text = "control object ready (" + (named ? "device \"" + args[0] + "\"" : "device at index 0") + ")";
    else
        FailWith(a, session.library().LastFailure(), "no control object");
    if (named)
        a.fields.Text("device", args[0]);
    else
        a.fields.Null("device");
    // The old control object is gone, and with it the only hold on its client.
    if (letGo) {
        const std::string pid = letGoPid ? " (process " + std::to_string(letGoPid) + ")" : std::string();
        a.text += "; warning: the client held until now" + pid + " is let go and runs on, untracked";
        if (letGoPid) {
            const StopCommand stop = StopCommandFor({letGoPid});
            a.text += "; stop it with: " + stop.windows + (stop.posix.empty() ? "" : " (in a POSIX shell: " + stop.posix + ")");
            a.fields.Int("untracked_pid", letGoPid);
        } else {
            a.fields.Null("untracked_pid");
        }
    }
    if (session.control().initialised() && named)
        WarnUnlistedDevice(a, args[0]);
}

}  // namespace skctl::commands
