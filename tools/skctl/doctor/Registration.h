#pragma once
// The device manager's class registration as the doctor's checks judge it, and the fixes that
// mend it: where COM finds the server, which file it loads, and the bundle's own device manager.
#include "Check.h"
#include "Locations.h"
#include "RegistryKey.h"

#include <windows.h>

#include <string>

namespace skctl::doctor {

// What COM of this process loads for the class: the module of the created object's first table of
// functions (a proxy's, when COM put the object in another apartment).
struct LoadedServer {
    HRESULT created = E_FAIL;
    std::wstring module;
};

// The device manager's class registration in the library's view, per user and machine-wide, and
// what COM in this process makes of it.
struct Registration {
    Registration(const Views& views, const Locations& locations);
    std::string clsid;
    std::string machinePath;   // under HKLM
    std::string userPath;      // under HKCU
    std::wstring userClassKey;  // Software\Classes\CLSID\{...} below HKCU, what a fix deletes
    RegKey machine;
    RegKey user;
    LoadedServer loaded;
    // What COM reads on Windows: the per-user classes over the machine's.
    const RegKey& used() const { return user.open() ? user : machine; }
    std::string where() const { return user.open() ? "HKCU\\" + userPath : "HKLM\\" + machinePath; }
    std::string loadedText() const;
    // The fixes of this run register the bundle's own device manager machine-wide (BundleServer):
    // when there is one, and nothing that COM in this process reads is registered, or the
    // machine-wide registration names no DLL that this process can load.
    bool bundleRegistered = false;
    // When the fixes register no device manager, the registration in force once the doctor's fixes
    // of this run ran, in their order: the machine-wide one when there is one (the fixes remove a
    // per-user one over it), else the per-user one. A later fix changes this one, never one that an
    // earlier removes.
    const RegKey& afterFixes() const { return machine.open() ? machine : user; }
};

// The file COM loads for a registration: its path as written, or found on the search path.
std::wstring ServerFile(const std::string& registered);
// The bundle's own device manager, DeviceManager.dll beside skctl (found by skctl's own path), when
// it is a DLL of this process's architecture; "" when not. The doctor registers only this one, never
// a file that a registration names (any program of the user can write HKCU).
std::wstring BundleServer(const Locations& locations);
// The steps that register the bundle's own device manager machine-wide, after removing the per-user
// registration when there is one (the system writes a registration to the per-user classes while
// one is there); with no such DLL, what to do by hand.
void SetRegisterFix(Check& check, const Registration& registration, const Views& views, const Locations& locations);
// The step that removes the per-user registration.
FixStep RemoveUserRegistration(const Registration& registration, const Views& views);
// The machine-wide registration names an existing DLL of this process's architecture.
bool MachineServerFits(const Registration& registration);

}  // namespace skctl::doctor
