// settings.key: the settings key exists in the registry view that the library reads.
#include "doctor/checks/Checks.h"
#include "doctor/FixLines.h"
#include "doctor/MakeCheck.h"
#include "doctor/RegistryKey.h"
#include "doctor/SettingVerdict.h"
#include "doctor/SettingsFile.h"
#include "doctor/StoredSettings.h"

#include "Text.h"

#include "SKControl.h"

namespace skctl::doctor {

// Judges the settings key by how it opened in the view that the library reads, and chooses the
// remedy from the reason it did not. An open key passes, while denied access or another error gets
// advice in words. Only a key that was not found goes on to the repairs, tried in order: a copy
// from the other view, an import of the settings file at hand, and last an import that the user
// runs.
std::optional<Check> SettingsKey(const Surroundings& surroundings)
{
    const Views& views = surroundings.views;
    const std::string key = "HKLM\\" SKCONTROL_SETTINGS_KEY;
    const RegKey& own = surroundings.storedSettings().key;
    if (own.open())
        return Make("settings.key", Verdict::Pass, key + " in the " + views.ownName + " view");
    if (own.status() == ERROR_ACCESS_DENIED)
        return Make("settings.key", Verdict::Fail,
                    key + " cannot be opened in the " + views.ownName +
                        " view: the key's permissions do not let this user read it, so every setting fails to read (" +
                        CauseWithCode(SKCONTROL_CAUSE_SETTINGS_KEY, ERROR_ACCESS_DENIED) + ")",
                    "give the users who run the host Read permission on " + key + " (regedit: the key's "
                    "Permissions...), or run the host as a user who may read it");
    // Any error but "not found" leaves open whether the key exists, so no step is attached.
    // Everything below relies on the key being absent.
    if (own.status() != ERROR_FILE_NOT_FOUND)
        return Make("settings.key", Verdict::Fail,
                    key + " cannot be opened in the " + views.ownName + " view, so every setting fails to read (" +
                        CauseWithCode(SKCONTROL_CAUSE_SETTINGS_KEY, DWORD(own.status())) + ")",
                    "the system's error " + std::to_string(own.status()) + " says why the key cannot be opened; "
                    "mend that, or import the shipped " SKCTL_SETTINGS_FILE " again");
    const RegKey other(HKEY_LOCAL_MACHINE, SKCONTROL_SETTINGS_KEY, views.other);
    // Both repairs write the same key into the library's view, so these fields are filled once and
    // each branch adds only what it does and from where.
    FixStep step;
    step.key = WideFromUtf8(SKCONTROL_SETTINGS_KEY);
    step.view = views.own;
    // The copy comes before the import because the other view holds the settings as this machine
    // has them, not as they were shipped.
    if (views.otherExists && other.open()) {
        step.does = FixStep::Does::CopyKey;
        return Make("settings.key", Verdict::Fail,
                    key + " is absent in the " + views.ownName + " view, which the library reads, but present in the " +
                        views.otherName + " view",
                    {step});
    }
    const std::string found =
        key + " is absent" + (views.otherExists ? " in both views" : "") + ": every setting fails to read (" + CauseWithCode(SKCONTROL_CAUSE_SETTINGS_KEY) + ")";
    if (!surroundings.locations.settingsFile.empty()) {
        step.does = FixStep::Does::ImportFile;
        step.file = surroundings.locations.settingsFile;
        return Make("settings.key", Verdict::Fail, found, {step});
    }
    // The advice names the view switch because reg otherwise writes to the view of its own
    // architecture, which may not be the library's.
    return Make("settings.key", Verdict::Fail, found,
                "reg import the shipped " SKCTL_SETTINGS_FILE
                " (share\\SKControl\\ of the bundle, samples\\settings\\ of the sources) "
                "by its full path, with " + ViewSwitch(views.own));
}

}  // namespace skctl::doctor
