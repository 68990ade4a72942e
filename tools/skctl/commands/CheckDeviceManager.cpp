// check-device-manager: the registered device manager through every clause of its contract.
#include "CommandFunctions.h"
#include "ShownCheck.h"

namespace skctl::commands {

// cppcheck-suppress constParameter ; the command table gives every command the same signature
void CheckDeviceManager(Session& session, Answer& a, const Args&)
{
    const std::string subject = "the registered device manager";
    ShownCheck shown(session.options(), a.command, subject);
    shown.Told(SampleDeviceManagerInstructions(), "the sample device manager refuses to be created", a.fields);
    PutReport(skctl::CheckDeviceManager(&shown), subject, shown, a);
}

}  // namespace skctl::commands
