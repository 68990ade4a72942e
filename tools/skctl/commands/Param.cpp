// param <id|name>: one setting; `help param` lists them.
#include "CommandFunctions.h"
#include "Settings.h"

#include <cstdio>

namespace skctl::commands {

std::string ParamArgs(const Args& args)
{
    if (ParamId(args[0]) >= 0)
        return std::string();
    std::string suggestion = SuggestName(args[0], SettingNames());
    const std::string ids = "ids 0 to " + std::to_string(Settings().size() - 1);
    return "unknown setting \"" + args[0] + "\" (" +
           (suggestion.empty() ? ids + ", or a name from: params" : "did you mean " + suggestion + "?") + ")";
}

void Param(Session& session, Answer& a, const Args& args)
{
    const int id = ParamId(args[0]);
    if (!session.NeedControl(a))
        return;
    const SettingInfo& setting = Settings()[id];
    std::string value;
    Failure why;
    bool read = ReadParam(session.library(), id, value, why);
    a.fields.Int("id", id).Text("name", setting.name).Text("kind", KindName(id));
    if (read)
        a.text = std::to_string(id) + " " + setting.name + " = " +
                 (setting.isText ? "\"" + ShowControlCharacters(value, true) + "\"" : value);
    else
        FailWith(a, why, std::to_string(id) + " " + setting.name +
                             " is not set (missing, of another registry type, or too long)");
    if (!read)
        a.fields.Null("value");
    else if (setting.isText)
        a.fields.Text("value", value);
    else
        a.fields.Raw("value", value);
}

// The settings' ids, names and kinds, as lines after `help param`'s, and as JSON.
std::string SettingsHelp(JsonObject& fields)
{
    std::string text, items;
    for (int id = 0; id < static_cast<int>(Settings().size()); ++id) {
        char line[128];
        // Starts with the newline, since the help text it follows ends without one.
        std::snprintf(line, sizeof(line), "\n  %-3d %-22s %s", id, Settings()[id].name, KindName(id));
        text += line;
        JsonObject item;
        item.Int("id", id).Text("name", Settings()[id].name).Text("kind", KindName(id));
        items += (items.empty() ? "" : ",") + item.str();
    }
    fields.Raw("settings", "[" + items + "]");
    return text;
}

}  // namespace skctl::commands
