// start: launch the client.
#include "CommandFunctions.h"
#include "Session.h"
#include "Timing.h"

namespace skctl::commands {

void Start(Session& session, Answer& a, const Args&)
{
    if (!session.NeedControl(a))
        return;
    ControlState& control = session.control();
    const Clock::time_point startTick = Clock::now();
    bool ok = session.lib().Start() == 0;
    Failure why = ok ? Failure() : session.LastFailure();
    double seconds = SecondsSince(startTick);
    if (DWORD pid = session.clients().LookForNew(); pid != 0 && ok)
        control.heldPid = pid;
    control.heldAClient = control.heldAClient || ok;
    if (ok)
        a.text = "client running" + (control.heldPid ? " (process " + std::to_string(control.heldPid) + ")" : std::string());
    else
        session.FailWith(a, why, "the client was not launched or no window of it answered");
    a.fields.Bool("running", ok).Seconds("elapsed_s", seconds);
    if (ok && control.heldPid)
        a.fields.Int("pid", control.heldPid);
}

}  // namespace skctl::commands
