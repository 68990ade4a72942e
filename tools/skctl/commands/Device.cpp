// device: whether the control object's device is active.
#include "CommandFunctions.h"
#include "Session.h"

namespace skctl::commands {

void Device(Session& session, Answer& a, const Args&)
{
    if (!session.NeedControl(a))
        return;
    int active = 0;
    bool answered = session.library().exports().IsDeviceActive(&active) == 0;
    if (!answered)
        FailWith(a, session.library().LastFailure(), "no answer from the device manager, or a client is held");
    else
        a.text = active ? "active" : "inactive";
    if (answered)
        a.fields.Bool("active", active != 0);
    else
        a.fields.Null("active");
}

}  // namespace skctl::commands
