// settings.<name>: one setting as each kind of host reads it through the library, and what the
// registry holds for it.
#include "doctor/checks/Checks.h"
#include "Settings.h"
#include "doctor/Doctor.h"
#include "doctor/SettingVerdict.h"
#include "doctor/StoredSettings.h"

#include "Text.h"

#include "SKControl.h"

namespace skctl::doctor {

std::optional<Check> StoredSetting(const Surroundings& surroundings, int id)
{
    const StoredSettings& stored = surroundings.storedSettings();
    if (!stored.key.open() || !surroundings.subject.library || !surroundings.subject.readSetting)
        return std::nullopt;
    const SettingInfo& setting = Settings()[id];
    auto value = stored.shipped.find(setting.name);
    return JudgeSetting(setting.name, setting.isText, stored.key.Read(setting.name), surroundings.subject.readSetting(id),
                        WideFromUtf8(SKCONTROL_SETTINGS_KEY), surroundings.views.own,
                        value != stored.shipped.end() ? value->second : "");
}

}  // namespace skctl::doctor
