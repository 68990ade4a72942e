// start: launch the client.
#include "CommandFunctions.h"
#include "Session.h"
#include "Timing.h"

namespace skctl::commands {

namespace {

// The process of the launch that just ran, taken up by the session's clients: from the library
// (which says which process it made, whether or not its window answered), or, from a library
// older than SKControlGetClientProcess, found by a look at skctl's child processes.
DWORD LaunchedProcess(Session& session)
{
    void* process = nullptr;
    if (session.lib().GetClientProcess == nullptr)
        return session.clients().LookForNew();
    return session.lib().GetClientProcess(&process) == 0 ? session.clients().Take(process) : 0;
}

}  // namespace

void Start(Session& session, Answer& a, const Args&)
{
    if (!session.NeedControl(a))
        return;
    ControlState& control = session.control();
    const Clock::time_point startTick = Clock::now();
    bool ok = session.lib().Start() == 0;
    Failure why = ok ? Failure() : session.LastFailure();
    double seconds = SecondsSince(startTick);
    if (DWORD pid = LaunchedProcess(session); pid != 0 && ok)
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
