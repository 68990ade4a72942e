#include "Settings.h"

#include "Text.h"

#include "SKControlParams.h"

#include <windows.h>

#include <algorithm>
#include <iterator>

namespace skctl {

const std::vector<SettingInfo>& Settings()
{
// The macro drops id, so a row's position takes its place and the list must run in id order from
// 0.
#define SKCTL_SETTING(id, name, kind) {#name, SKCONTROL_PARAM_KIND_##kind == SKCONTROL_PARAM_KIND_TEXT},
    static const std::vector<SettingInfo> settings = {SKCONTROL_PARAMS(SKCTL_SETTING)};
#undef SKCTL_SETTING
    return settings;
}

const char* KindName(int id) { return Settings()[id].isText ? "text" : "number"; }

int ParamId(const std::string& arg)
{
    // A number must be in plain decimal form: "3" finds id 3, "03" does not.
    for (int id = 0; id < static_cast<int>(Settings().size()); ++id)
        if (_stricmp(arg.c_str(), Settings()[id].name) == 0 || arg == std::to_string(id))
            return id;
    return -1;
}

std::vector<std::string> SettingNames()
{
    std::vector<std::string> names;
    std::transform(Settings().begin(), Settings().end(), std::back_inserter(names),
                   [](const SettingInfo& setting) { return std::string(setting.name); });
    return names;
}

bool ReadTextParam(const SessionLibrary& library, int id, bool wide, std::string& value, Failure& why)
{
    if (wide && library.exports().GetParamW) {
        // The UTF-16 read gives a text that the ANSI code page cannot hold.
        wchar_t buffer[SKCONTROL_TEXT_BUFFER_SIZE] = {};
        if (library.exports().GetParamW(id, buffer) != 0) {
            why = library.LastFailure();
            return false;
        }
        value = Utf8FromWide(buffer);
        return true;
    }
    if (wide)
        return false;
    char buffer[SKCONTROL_TEXT_BUFFER_SIZE] = {};
    if (library.exports().GetParam(id, buffer) != 0) {
        why = library.LastFailure();
        return false;
    }
    value = Utf8FromAnsi(buffer);
    return true;
}

bool ReadParam(const SessionLibrary& library, int id, std::string& value, Failure& why)
{
    if (Settings()[id].isText)
        return ReadTextParam(library, id, library.exports().GetParamW != nullptr, value, why);
    DWORD number = 0;
    if (library.exports().GetParam(id, &number) != 0) {
        why = library.LastFailure();
        return false;
    }
    value = std::to_string(number);
    return true;
}

}  // namespace skctl
