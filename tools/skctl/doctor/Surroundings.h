#pragma once
// What the doctor's checks look at, gathered once per run: where the library and skctl are, the
// registry views, and (on first need) the settings key and the device manager's registration. And
// the small helpers the checks share to say what they found and to write fixes.
#include "Doctor.h"
#include "Architecture.h"
#include "base/Files.h"
#include "FixLines.h"
#include "SettingsFile.h"
#include "SettingVerdict.h"

#include "internal/SKUniqueResource.h"

#include <windows.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace skctl::doctor {

// A registry key opened in one view. Every value is read in UTF-16, as it is stored: a setting's
// text and size as the registry holds them (the library's reads say what each kind of host gets),
// a server's path whatever folder it names.
class RegKey {
public:
    RegKey(HKEY root, const std::string& path, REGSAM view);

    bool open() const { return bool(m_key); }
    LONG status() const { return m_status; }

    StoredValue Read(const std::string& name) const;
    // A text value (REG_SZ, or REG_EXPAND_SZ expanded) in UTF-8; "" when missing.
    std::string Text(const wchar_t* name) const;

private:
    sk::UniqueHKey m_key;
    LONG m_status;
};

// The registry views: the library's (this process's) and, on 64-bit Windows, the other one.
struct Views {
    bool otherExists = Is64BitWindows();
    REGSAM own = THIS_IS_64_BIT ? KEY_WOW64_64KEY : KEY_WOW64_32KEY;
    REGSAM other = THIS_IS_64_BIT ? KEY_WOW64_32KEY : KEY_WOW64_64KEY;
    std::string ownName = BitnessName(THIS_IS_64_BIT);
    std::string otherName = BitnessName(!THIS_IS_64_BIT);
};

std::string Quote(const std::string& text);
std::string Shown(const std::wstring& path);
// A folder for a command line, without the closing backslash that would escape its quote.
std::string FolderWord(const std::wstring& folder);

Check Make(const std::string& id, Verdict verdict, std::string found, std::string fix = "");
Check Make(const std::string& id, Verdict verdict, std::string found, std::vector<FixStep> steps);

// Where skctl and its library are, and the files shipped with them.
struct Locations {
    std::wstring library;        // the library's path, loaded or not
    std::wstring libraryFolder;  // with its closing backslash
    std::wstring ownFolder;      // skctl's
    // The shipped settings file, where the bundle (and the build) put it: share\SKControl\ beside
    // the folder of the programs; "" when it is not there.
    std::wstring settingsFile;
};

// The settings key in the library's view, and the values of the shipped settings file.
struct StoredSettings {
    explicit StoredSettings(const Locations& locations);
    RegKey key;
    std::map<std::string, std::string> shipped;
};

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

class Surroundings {
public:
    explicit Surroundings(const DoctorSubject& subject);

    const DoctorSubject& subject;
    Locations locations;
    Views views;
    bool underWine;

    const StoredSettings& storedSettings() const;
    const Registration& registration() const;

private:
    mutable std::unique_ptr<StoredSettings> m_storedSettings;
    mutable std::unique_ptr<Registration> m_registration;
};

// "put the 32-bit (x86) SKControl.dll (bin\ of the ... bundle or build) in "<folder>"".
std::string PutLibraryText(const Locations& locations);
// The client the library launches: the one in its own folder.
std::wstring ClientPathW(const Locations& locations);
std::string PutClientText(const Locations& locations);
// The file COM loads for a registration: its path as written, or found on the search path.
std::wstring ServerFile(const std::string& registered);
// The bundle's own device manager, DeviceManager.dll beside skctl (found by skctl's own path), when
// it is a DLL of this process's architecture; "" when not. The doctor registers only this one, never
// a file that a registration names (any program of the user can write HKCU).
std::wstring BundleServer(const Locations& locations);
// The steps that register the bundle's own device manager machine-wide, after removing the per-user
// registration when there is one (the system writes a registration to the per-user classes while
// one is there); with no such DLL, what to do by hand.
void SetRegisterFix(Check& check, const Registration& registration, const Surroundings& surroundings);
// The step that removes the per-user registration.
FixStep RemoveUserRegistration(const Registration& registration, const Views& views);
// The machine-wide registration names an existing DLL of this process's architecture.
bool MachineServerFits(const Registration& registration);

// One check of the doctor: its verdict, what it found and its fix; none when what it looks at is
// not there (an earlier check says why).
using CheckUnit = std::optional<Check> (*)(const Surroundings&);
// A check made once for each of the library's settings.
using SettingCheckUnit = std::optional<Check> (*)(const Surroundings&, int setting);

}  // namespace skctl::doctor
