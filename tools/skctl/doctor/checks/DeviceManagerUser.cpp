// devicemanager.user: no per-user registration shadows the machine-wide one.
#include "doctor/checks/Checks.h"

#include "Text.h"

namespace skctl::doctor {

// The fix removes the per-user registration; when the machine-wide one that is then in force names
// no DLL that this process can load, it registers one machine-wide after the removal (so that the
// registration does not go to the per-user classes), the per-user one's file when it fits.
std::optional<Check> DeviceManagerUser(const Surroundings& surroundings)
{
    const Registration& registration = surroundings.registration();
    if (!registration.used().open())
        return std::nullopt;
    const bool user = registration.user.open();
    if (!user || !registration.machine.open())
        return Make("devicemanager.user", Verdict::Pass,
                    user ? "only a per-user registration (HKCU)" : "no per-user registration");
    Check check = Make("devicemanager.user", Verdict::Warning,
                       "a per-user registration (HKCU) shadows the machine-wide one: Windows loads " +
                           registration.user.Text(nullptr) + ", not " + registration.machine.Text(nullptr));
    const FixCommand removeUser{{"reg", "delete", registration.userClassKey, "/f", surroundings.views.ownSwitch}};
    if (MachineServerFits(registration)) {
        check.commands = {removeUser};
        return check;
    }
    check.found += ", which names no DLL that this process can load";
    SetRegisterFix(check, ServerToRegister({ServerFile(registration.user.Text(nullptr))}, surroundings.locations));
    if (check.commands.empty())
        check.fix = "remove the per-user registration (reg delete " + Quote(registration.userClassKey) + " /f " +
                    surroundings.views.ownSwitch + "), then " + check.fix;
    else
        check.commands.insert(check.commands.begin(), removeUser);
    return check;
}

}  // namespace skctl::doctor
