// settings.key: the settings key exists in the registry view that the library reads.
#include "doctor/Scene.h"

#include "Text.h"

#include "SKControl.h"

namespace skctl::doctor {

std::optional<Check> SettingsKey(const DoctorScene& scene)
{
    const Views& views = scene.views;
    const std::string key = "HKLM\\" SKCONTROL_SETTINGS_KEY;
    const RegKey& own = scene.storedSettings().key;
    if (own.open())
        return Make("settings.key", Verdict::Ok, key + " in the " + views.ownName + " view");
    RegKey other(HKEY_LOCAL_MACHINE, SKCONTROL_SETTINGS_KEY, views.other);
    if (own.status() != ERROR_FILE_NOT_FOUND)
        return Make("settings.key", Verdict::Problem,
                    key + " cannot be opened in the " + views.ownName + " view (error " + std::to_string(own.status()) +
                        ")");
    if (views.otherExists && other.open()) {
        std::string copy = TempFolder() + "skarlo-settings-" + views.otherName + ".reg";
        return Make("settings.key", Verdict::Problem,
                    key + " is absent in the " + views.ownName + " view, which the library reads, but present in the " +
                        views.otherName + " view",
                    {FixCommand{{"reg", "export", key, copy, views.otherSwitch, "/y"}},
                     FixCommand{{"reg", "import", copy, views.ownSwitch}}});
    }
    const std::string found =
        key + " is absent" + (views.otherExists ? " in both views" : "") + ": every setting fails to read (" + CauseSaid(SKCONTROL_CAUSE_SETTINGS_KEY) + ")";
    if (!scene.place.settingsFile.empty())
        return Make("settings.key", Verdict::Problem, found,
                    {FixCommand{{"reg", "import", Utf8FromWide(scene.place.settingsFile), views.ownSwitch}}});
    return Make("settings.key", Verdict::Problem, found,
                "reg import the shipped " SKCTL_SETTINGS_FILE
                " (share\\SKControl\\ of the bundle, samples\\settings\\ of the sources) "
                "by its full path, with " + views.ownSwitch);
}

}  // namespace skctl::doctor
