// settings.<name>: one setting as each kind of host reads it through the library, and what the
// registry holds for it.
#include "Settings.h"
#include "doctor/checks/Checks.h"

#include "Text.h"

#include "SKControl.h"
#include "internal/SKUniqueResource.h"

namespace skctl::doctor {

namespace {

// Writes `bytes` as the whole of the file at `path` (UTF-8), replacing one written before: 0, or
// the system's error.
DWORD WriteWholeFile(const std::string& path, const std::string& bytes)
{
    const sk::UniqueFile file(CreateFileW(WideFromUtf8(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                          FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file)
        return GetLastError();
    DWORD written = 0;
    const DWORD error = WriteFile(file.get(), bytes.data(), DWORD(bytes.size()), &written, nullptr) ? 0 : GetLastError();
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
    const StoredValue storedValue = stored.key.Read(setting.name);
    const LibraryReads reads = surroundings.subject.readSetting(id);
    auto judge = [&](SettingRegFile* regFile) {
        return JudgeSetting(setting.name, setting.isText, storedValue, reads, "HKLM\\" SKCONTROL_SETTINGS_KEY,
                            surroundings.views.ownSwitch, value != stored.shipped.end() ? value->second : "", regFile);
    };
    // A text that no command line carries reaches the registry through a .reg file of the doctor's.
    SettingRegFile regFile{TempFolder() + "skarlo-setting-" + setting.name + ".reg", ""};
    Check check = judge(&regFile);
    const DWORD error = regFile.bytes.empty() ? 0 : WriteWholeFile(regFile.path, regFile.bytes);
    if (error != 0) {
        // Judged as without a file, so that neither what was found nor the fix names the file.
        check = judge(nullptr);
        check.fix += ", and the doctor could not write " + Quote(regFile.path) + " (error " + std::to_string(error) + ")";
    }
    return check;
}

}  // namespace skctl::doctor
