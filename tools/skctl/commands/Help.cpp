// help [command]: the commands, or one of them.
#include "CommandFunctions.h"
#include "CommandTable.h"

namespace skctl::commands {

// Lets through no name that FindCommand does not know; Help relies on this when it uses the row
// without a null test.
std::string HelpArgs(const Args& args)
{
    return args.empty() || FindCommand(args[0]) ? std::string() : UnknownCommandText(args[0]);
}

void Help(Session&, Answer& a, const Args& args)
{
    std::vector<const CommandRow*> shown;
    if (args.empty()) {
        for (const CommandRow* row = CommandsBegin(); row != CommandsEnd(); ++row)
            shown.push_back(row);
        a.text = "commands (separate them with ';'):\n" + CommandsHelp();
        // CommandsHelp ends in a newline, which the answer's text does not keep.
        a.text.pop_back();
    } else {
        const CommandRow* row = FindCommand(args[0]);
        shown.push_back(row);
        a.text = UsageOf(*row) + ": " + row->help;
    }
    std::string items;
    for (const CommandRow* row : shown) {
        JsonObject item;
        item.Text("name", row->name).Text("args", row->args).Text("help", row->help);
        items += (items.empty() ? "" : ",") + item.str();
    }
    a.fields.Raw("commands", "[" + items + "]");
    // Runs only when one command is shown, so the settings appear under `help param` and not in
    // the full list.
    if (shown.size() == 1 && shown[0]->moreHelp)
        a.text += shown[0]->moreHelp(a.fields);
}

}  // namespace skctl::commands
