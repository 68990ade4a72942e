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
    const skcontrol::Exports& lib = session.library().exports();
    if (lib.GetClientProcess == nullptr)
        return session.clients().LookForNew();
    return lib.GetClientProcess(&process) == 0 ? session.clients().Take(process) : 0;
}

}  // namespace

void Start(Session& session, Answer& a, const Args&)
{
    if (!session.NeedControl(a))
        return;
    ControlObject& control = session.control();
    const Clock::time_point startTick = Clock::now();
    bool ok = session.library().exports().Start() == 0;
    Failure why = ok ? Failure() : session.library().LastFailure();
    double seconds = SecondsSince(startTick);
    control.Launched(ok, LaunchedProcess(session));
    if (ok)
        a.text = "client running" + (control.heldPid() ? " (process " + std::to_string(control.heldPid()) + ")" : std::string());
    else
        FailWith(a, why, "the client was not launched or no window of it answered");
    a.fields.Bool("running", ok).Seconds("elapsed_s", seconds);
    if (ok && control.heldPid())
        a.fields.Int("pid", control.heldPid());
}

}  // namespace skctl::commands
