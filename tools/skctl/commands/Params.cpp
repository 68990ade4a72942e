// params: every setting, as a table.
#include "CommandFunctions.h"
#include "Settings.h"

#include <cstdio>

namespace skctl::commands {

void Params(Session& session, Answer& a, const Args&)
{
    if (!session.NeedControl(a))
        return;
    std::string items;
    char line[400];
    int unread = 0;
    const int count = static_cast<int>(Settings().size());
    a.text = "the client's " + std::to_string(count) + " settings\n";
    std::snprintf(line, sizeof(line), "  %-3s %-22s %-7s %s\n", "id", "name", "kind", "value");
    a.text += line;
    for (int id = 0; id < count; ++id) {
        const SettingInfo& setting = Settings()[id];
        std::string value;
        Failure why;
        bool read = ReadParam(session.library(), id, value, why);
        unread += read ? 0 : 1;
        std::string shown = read        ? (setting.isText ? "\"" + ShowControlCharacters(value, true) + "\"" : value)
                            : why.known ? std::string("not read: ") + skcontrol::CauseName(why.last.cause)
                                        : "not set";
        std::snprintf(line, sizeof(line), "  %-3d %-22s %-7s %s\n", id, setting.name, KindName(id), shown.c_str());
        a.text += line;
        JsonObject item;
        item.Int("id", id).Text("name", setting.name).Text("kind", KindName(id));
        if (!read)
            item.Null("value").Append(CauseFields(why));
        else if (setting.isText)
            item.Text("value", value);
        else
            item.Raw("value", value);
        items += (items.empty() ? "" : ",") + item.str();
    }
    a.fields.Raw("settings", "[" + items + "]");
    if (unread == 0) {
        a.text.pop_back();
        return;
    }
    // The table is the report; a setting the host cannot read is a failure of the command.
    const std::string summary = std::to_string(unread) + " of " + std::to_string(count) +
                                " settings could not be read; skctl doctor says why and how to fix it";
    a.Fail(ErrorKind::Failed, session.options().json ? summary : a.text + summary);
    a.report = true;
}

}  // namespace skctl::commands
