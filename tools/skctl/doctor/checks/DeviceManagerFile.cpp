// devicemanager.file: the registered file is a DLL of this architecture, and the one COM loads.
#include "doctor/checks/Checks.h"
#include "Architecture.h"
#include "base/Files.h"
#include "doctor/MakeCheck.h"
#include "doctor/Registration.h"
#include "doctor/RegistryKey.h"

#include <cstring>

namespace skctl::doctor {

std::optional<Check> DeviceManagerFile(const Surroundings& surroundings)
{
    const Registration& registration = surroundings.registration();
    if (!registration.used().open())
        return std::nullopt;
    const RegKey& machine = registration.machine;
    const RegKey& user = registration.user;
    const LoadedServer& loaded = registration.loaded;
    const std::string registered = registration.used().Text(nullptr);
    const std::wstring file = ServerFile(registered);
    const std::wstring machineFile = ServerFile(machine.Text(nullptr));
    const bool created = SUCCEEDED(loaded.created);
    const bool loadedUsed = created && SamePath(loaded.module, file);
    const bool loadedMachine = created && machine.open() && SamePath(loaded.module, machineFile);
    // What COM in this process did, when it is not what this registration says. Wine's COM
    // reads only the machine's classes; Windows gives a per-user registration precedence. With no
    // machine-wide registration, devicemanager.registration says why COM made nothing.
    std::string notLoaded;
    if (!created && machine.open() && user.open())
        notLoaded = "; this COM reads the machine's classes only, and from the machine-wide registration " +
                    registration.loadedText().substr(std::strlen("COM in this process ")) + " (see devicemanager.user)";
    else if (!created && machine.open())
        notLoaded = "; " + registration.loadedText();
    else if (loadedMachine && user.open())
        notLoaded = "; " + registration.loadedText() +
                    ", the machine-wide registration's file (this COM reads the "
                    "machine's classes only), while Windows loads the per-user one";
    else if (created && !loadedUsed)
        notLoaded = "; " + registration.loadedText() + ", which this registration does not name";

    PeFacts pe = ReadPeFile(file);
    auto fixFile = [&](Check check) {
        // A per-user registration in the way of a good machine-wide one: removing it is the fix.
        if (user.open() && MachineServerFits(registration))
            check.steps = {RemoveUserRegistration(registration, surroundings.views)};
        else
            SetRegisterFix(check, registration, surroundings.views, surroundings.locations);
        return check;
    };
    const std::string of = user.open() ? " of the per-user registration (HKCU)" : "";
    if (registered.empty() || !FileExists(file))
        return fixFile(Make("devicemanager.file", Verdict::Fail,
                            "the registered file" + of + " " + Quote(registered) + " does not exist" + notLoaded));
    if (!pe.valid || !pe.dll)
        return fixFile(Make("devicemanager.file", Verdict::Fail, Shown(file) + of + " is not a DLL" + notLoaded));
    if (pe.machine != ThisMachine())
        return fixFile(Make("devicemanager.file", Verdict::Fail,
                            Shown(file) + of + " is a " + MachineName(pe.machine) + " DLL: a " +
                                MachineName(ThisMachine()) + " process cannot load it" + notLoaded));
    const std::string fits = Shown(file) + of + ", " + MachineName(pe.machine);
    if (created || !machine.open() || user.open())
        return Make("devicemanager.file", Verdict::Pass, fits + (loadedUsed ? "; COM in this process loaded it" : notLoaded));
    // A DLL that fits, from which COM made nothing: the bundle's own refuses by itself (the checks of
    // its contract say why); another is replaced by the bundle's.
    Check check = Make("devicemanager.file", Verdict::Fail, fits + notLoaded);
    if (SamePath(file, BundleServer(surroundings.locations)))
        check.fix = "the device manager refuses to be created: skctl check-device-manager says which clause of its "
                    "contract fails";
    else
        SetRegisterFix(check, registration, surroundings.views, surroundings.locations);
    return check;
}

}  // namespace skctl::doctor
