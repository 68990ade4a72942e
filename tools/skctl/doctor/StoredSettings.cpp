#include "StoredSettings.h"

#include "SettingsFile.h"
#include "Text.h"
#include "base/Files.h"

#include "SKControl.h"

namespace skctl::doctor {

StoredSettings::StoredSettings(const Locations& locations)
    : key(HKEY_LOCAL_MACHINE, SKCONTROL_SETTINGS_KEY, Views().own),
      // The shipped file is ANSI text, as reg writes it.
      shipped(ReadSettingsFile(Utf8FromAnsi(ReadWholeFile(locations.settingsFile))))
{
}

}  // namespace skctl::doctor
