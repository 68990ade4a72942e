// devicemanager.user: no per-user registration shadows the machine-wide one.
#include "doctor/checks/Checks.h"
#include "base/Files.h"
#include "doctor/MakeCheck.h"
#include "doctor/Registration.h"

#include "Text.h"

namespace skctl::doctor {

// The fix removes the per-user registration (any program of the user can write it, so its file is
// never registered); when the machine-wide one that is then in force names no DLL that this process
// can load, it registers the bundle's own device manager machine-wide after the removal.
std::optional<Check> DeviceManagerUser(const Surroundings& surroundings)
{
    const Registration& registration = surroundings.registration();
    if (!registration.used().open())
        return std::nullopt;
    const bool user = registration.user.open();
    if (!user || !registration.machine.open())
        return Make("devicemanager.user", Verdict::Pass,
                    user ? "only a per-user registration (HKCU)" : "no per-user registration");
    const std::string userFile = registration.user.Text(nullptr), machineFile = registration.machine.Text(nullptr);
    Check check = Make("devicemanager.user", Verdict::Warning,
                       SamePath(ServerFile(userFile), ServerFile(machineFile))
                           ? "a per-user registration (HKCU) over the machine-wide one, both naming " + Quote(userFile) +
                                 ": Windows reads the per-user one, and its ThreadingModel"
                           : "a per-user registration (HKCU) shadows the machine-wide one: Windows loads " +
                                 Quote(userFile) + ", not " + Quote(machineFile));
    if (MachineServerFits(registration)) {
        check.steps = {RemoveUserRegistration(registration, surroundings.views)};
        return check;
    }
    check.found += "; the machine-wide one names no DLL that this process can load";
    SetRegisterFix(check, registration, surroundings.views, surroundings.locations);
    return check;
}

}  // namespace skctl::doctor
