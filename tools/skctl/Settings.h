#pragma once
// The settings as skctl shows them (param, params, doctor): from the library's table of settings.
#include "SessionLibrary.h"

#include <string>
#include <vector>

namespace skctl {

struct SettingInfo {
    const char* name;
    bool isText;
};

// The settings, by id.
const std::vector<SettingInfo>& Settings();
// "text" or "number".
const char* KindName(int id);
// The id of a setting given by id or name (case ignored); -1 when there is none.
int ParamId(const std::string& arg);
std::vector<std::string> SettingNames();
// Reads setting `id` through the library; its value as skctl shows it (UTF-8), or why not. A text
// through SKControlGetParamW when the library has it (it reads any text exactly), else
// SKControlGetParam.
bool ReadParam(const SessionLibrary& library, int id, std::string& value, Failure& why);
// Reads text setting `id` as a host of one kind does: SKControlGetParamW (`wide`) or
// SKControlGetParam (ANSI). False, with why unknown, when the library lacks the export.
bool ReadTextParam(const SessionLibrary& library, int id, bool wide, std::string& value, Failure& why);

}  // namespace skctl
