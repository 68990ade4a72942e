// status: whether the client runs.
#include "CommandFunctions.h"
#include "Session.h"
#include "Timing.h"

namespace skctl::commands {

void Status(Session& session, Answer& a, const Args&)
{
    if (!session.NeedControl(a))
        return;
    const Clock::time_point startTick = Clock::now();
    int done = session.control().Done();
    double seconds = SecondsSince(startTick);
    if (done < 0) {
        FailWith(a, session.library().LastFailure(), "no answer");
        return;
    }
    a.fields.Bool("running", done == 0).Seconds("elapsed_s", seconds);
    // "done" only of a client that this control object held; of any other it knows nothing.
    a.text = done == 0 ? "running" : session.control().heldAClient() ? "done" : "no client held by this session";
    if (!done && session.control().heldPid())
        a.fields.Int("pid", session.control().heldPid());
    a.text += session.UnheldClientsText(a.fields);
}

}  // namespace skctl::commands
