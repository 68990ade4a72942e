// devicemanager.registration: the device manager's class is registered in the library's view, in a
// place that COM in this process reads.
#include "doctor/checks/Checks.h"
#include "doctor/MakeCheck.h"
#include "doctor/Registration.h"
#include "doctor/RegistryKey.h"

#include "Text.h"

namespace skctl::doctor {

std::optional<Check> DeviceManagerRegistration(const Surroundings& surroundings)
{
    const Views& views = surroundings.views;
    const Registration& registration = surroundings.registration();
    const std::string& clsid = registration.clsid;
    const bool userRead = registration.user.open() && SUCCEEDED(registration.loaded.created);
    if (registration.machine.open() || userRead)
        return Make("devicemanager.registration", Verdict::Pass,
                    clsid + " in the " + views.ownName + " view: " + registration.where() + " = " +
                        registration.used().Text(nullptr));
    Check check;
    if (registration.user.open()) {
        // Wine's COM reads the machine's classes only; on Windows the per-user file itself failed.
        check = Make("devicemanager.registration", Verdict::Fail,
                     clsid + " is registered only per user (" + registration.where() + " = " +
                         registration.user.Text(nullptr) + "), and " + registration.loadedText() +
                         ": the library creates it from the machine-wide registration of the " + views.ownName + " view");
    } else {
        RegKey otherMachine(HKEY_LOCAL_MACHINE, registration.machinePath, views.other);
        RegKey otherUser(HKEY_CURRENT_USER, registration.userPath, views.other);
        const RegKey& other = otherUser.open() ? otherUser : otherMachine;
        check = Make("devicemanager.registration", Verdict::Fail,
                     views.otherExists && other.open()
                         ? clsid + " is registered only in the " + views.otherName + " view (" +
                               Utf8FromWide(ServerFile(other.Text(nullptr))) + "); the library creates it from the " +
                               views.ownName + " view"
                         : clsid + " is not registered (no InprocServer32 in the " + views.ownName + " view)");
    }
    SetRegisterFix(check, registration, surroundings.views, surroundings.locations);
    return check;
}

}  // namespace skctl::doctor
