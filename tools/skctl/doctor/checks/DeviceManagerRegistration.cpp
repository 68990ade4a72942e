// devicemanager.registration: the device manager's class is registered in the library's view.
#include "doctor/checks/Checks.h"

#include "Text.h"

namespace skctl::doctor {

std::optional<Check> DeviceManagerRegistration(const Surroundings& surroundings)
{
    const Views& views = surroundings.views;
    const Registration& registration = surroundings.registration();
    const std::string& clsid = registration.clsid;
    if (registration.used().open())
        return Make("devicemanager.registration", Verdict::Pass,
                    clsid + " in the " + views.ownName + " view: " + registration.where() + " = " +
                        registration.used().Text(nullptr));
    RegKey otherMachine(HKEY_LOCAL_MACHINE, registration.machinePath, views.other);
    RegKey otherUser(HKEY_CURRENT_USER, registration.userPath, views.other);
    const RegKey& other = otherUser.open() ? otherUser : otherMachine;
    std::wstring otherFile = other.open() ? ServerFile(other.Text(nullptr)) : L"";
    Check check = Make("devicemanager.registration", Verdict::Fail,
                       views.otherExists && other.open()
                           ? clsid + " is registered only in the " + views.otherName + " view (" +
                                 Utf8FromWide(otherFile) + "); the library creates it from the " + views.ownName +
                                 " view"
                           : clsid + " is not registered (no InprocServer32 in the " + views.ownName + " view)");
    SetRegisterFix(check, ServerToRegister({otherFile}, surroundings.locations));
    return check;
}

}  // namespace skctl::doctor
