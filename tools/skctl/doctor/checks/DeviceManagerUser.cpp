// devicemanager.user: no per-user registration shadows the machine-wide one.
#include "doctor/Scene.h"

namespace skctl::doctor {

// Warns when the class has both a per-user and a machine-wide registration, since Windows then
// loads the per-user file. The fix deletes the HKCU class key in the library's own view and leaves
// the machine-wide one. A per-user registration alone is Ok.
std::optional<Check> DeviceManagerUser(const DoctorScene& scene)
{
    const Registration& registration = scene.registration();
    if (!registration.used().open())
        return std::nullopt;
    const bool user = registration.user.open();
    if (user && registration.machine.open())
        return Make("devicemanager.user", Verdict::Warning,
                    "a per-user registration (HKCU) shadows the machine-wide one: Windows loads " +
                        registration.user.Text(nullptr) + ", not " + registration.machine.Text(nullptr),
                    {FixCommand{{"reg", "delete", registration.userClassKey, "/f", scene.views.ownSwitch}}});
    return Make("devicemanager.user", Verdict::Ok,
                user ? "only a per-user registration (HKCU)" : "no per-user registration");
}

}  // namespace skctl::doctor
