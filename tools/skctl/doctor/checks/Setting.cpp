// settings.<name>: one setting as each kind of host reads it through the library, and what the
// registry holds for it.
#include "Settings.h"
#include "doctor/checks/Checks.h"

#include "Text.h"

#include "SKControl.h"

namespace skctl::doctor {

namespace {

// Writes `bytes` as the whole of the file at `path` (UTF-8), replacing one written before: 0, or
// the system's error.
DWORD WriteWholeFile(const std::string& path, const std::string& bytes)
{
    HANDLE file = CreateFileW(WideFromUtf8(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return GetLastError();
    DWORD written = 0;
    DWORD error = WriteFile(file, bytes.data(), DWORD(bytes.size()), &written, nullptr) ? 0 : GetLastError();
    CloseHandle(file);
    return error == 0 && written != bytes.size() ? ERROR_WRITE_FAULT : error;
}

}  // namespace

std::optional<Check> StoredSetting(const Surroundings& surroundings, int id)
{
    const StoredSettings& stored = surroundings.storedSettings();
    if (!stored.key.open() || !surroundings.subject.library || !surroundings.subject.readSetting)
        return std::nullopt;
    const SettingInfo& setting = Settings()[id];
    auto value = stored.shipped.find(setting.name);
    // A text that no command line carries reaches the registry through a .reg file of the doctor's.
    SettingRegFile regFile{TempFolder() + "skarlo-setting-" + setting.name + ".reg", ""};
    Check check = JudgeSetting(setting.name, setting.isText, stored.key.Read(setting.name),
                               surroundings.subject.readSetting(id), "HKLM\\" SKCONTROL_SETTINGS_KEY, surroundings.views.ownSwitch,
                               value != stored.shipped.end() ? value->second : "", &regFile);
    const DWORD error = regFile.bytes.empty() ? 0 : WriteWholeFile(regFile.path, regFile.bytes);
    if (error != 0) {
        check.commands.clear();
        check.fix = "store the text with regedit: it holds a character that no command line carries, and the doctor "
                    "could not write " + Quote(regFile.path) + " (error " + std::to_string(error) + ")";
    }
    return check;
}

}  // namespace skctl::doctor
