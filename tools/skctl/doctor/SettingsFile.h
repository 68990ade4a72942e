#pragma once
// The settings file shipped with the library (share\SKControl\ of the bundle and of the build),
// read for the value it gives each setting.
#define SKCTL_SETTINGS_FILE "skarlo-settings.reg"

#include <map>
#include <string>

namespace skctl {

// The values of a REGEDIT4 settings file (ANSI text, as the shipped one is), by name: a dword as
// its decimal number, a text as it stands. Other kinds of value are left out.
std::map<std::string, std::string> ReadSettingsFile(const std::string& text);

}  // namespace skctl
