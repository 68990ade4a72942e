// settings.<name>: one setting as the library reads it, and what the registry holds for it.
#include "Settings.h"
#include "doctor/Scene.h"

#include "SKControl.h"

namespace skctl::doctor {

std::optional<Check> StoredSetting(const DoctorScene& scene, int id)
{
    const StoredSettings& stored = scene.storedSettings();
    if (!stored.key.open() || !scene.subject.library || !scene.subject.readSetting)
        return std::nullopt;
    const SettingInfo& setting = Settings()[id];
    auto value = stored.shipped.find(setting.name);
    return JudgeSetting(setting.name, setting.isText, stored.key.Read(setting.name), scene.subject.readSetting(id),
                        "HKLM\\" SKCONTROL_SETTINGS_KEY, scene.views.ownSwitch,
                        value != stored.shipped.end() ? value->second : "");
}

}  // namespace skctl::doctor
