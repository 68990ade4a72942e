#include "CommandTable.h"

#include <algorithm>
#include <iterator>
#include <vector>

namespace skctl {

// The commands, as help lists them: name, arguments, least and most argument count, the function
// (commands/<Function>.cpp) and the help text. COMMAND_MORE adds what `help <name>` shows besides.
#define SKCTL_COMMANDS(COMMAND, COMMAND_MORE)                                                                  \
    COMMAND("init", "[device-name]", 0, 1, Init,                                                               \
            "make a new control object for the device (none or \"\": the first listed device)")               \
    COMMAND("start", "", 0, 0, Start, "launch the client (nothing new if one is held)")                       \
    COMMAND("stop", "", 0, 0, Stop, "ask the client to end and wait for it (up to 45 s)")                     \
    COMMAND("status", "", 0, 0, Status, "say whether the client is running")                                  \
    COMMAND("wait", "[seconds]", 0, 1, Wait,                                                                   \
            "wait until the client ends, at most the seconds given (0 to 86400, default 60)")                 \
    COMMAND_MORE("param", "<id|name>", 1, 1, Param, SettingsHelp, "read one setting (ids 0 to 9, or its name)") \
    COMMAND("params", "", 0, 0, Params, "read all ten settings")                                              \
    COMMAND("device", "", 0, 0, Device, "ask the device manager whether the device is active")                \
    COMMAND("doctor", "", 0, 0, Doctor,                                                                        \
            "check the library's environment (architecture, settings, client, device manager) and say how "   \
            "to fix it")                                                                                       \
    COMMAND("check-client", "[path]", 0, 1, CheckClient,                                                       \
            "run a client program through every clause of the client contract (default: the one beside the "  \
            "DLL)")                                                                                            \
    COMMAND("check-device-manager", "", 0, 0, CheckDeviceManager,                                              \
            "run the registered device manager through every clause of its contract")                         \
    COMMAND("devices", "", 0, 0, Devices, "list the devices the device manager gives, with their state")      \
    COMMAND("help", "[command]", 0, 1, Help, "list the commands, or explain one")                             \
    COMMAND("quit", "", 0, 0, Quit, "end the session (so does exit, or the end of input)")                    \
    COMMAND("exit", "", 0, 0, Quit, "end the session")

// Each row's function, declared by its row.
namespace commands {
#define SKCTL_DECLARE(name, args, minArgs, maxArgs, run, help) void run(Session&, Answer&, const Args&);
#define SKCTL_DECLARE_MORE(name, args, minArgs, maxArgs, run, more, help) \
    SKCTL_DECLARE(name, args, minArgs, maxArgs, run, help)                \
    std::string more(JsonObject& fields);
SKCTL_COMMANDS(SKCTL_DECLARE, SKCTL_DECLARE_MORE)
#undef SKCTL_DECLARE
#undef SKCTL_DECLARE_MORE
}  // namespace commands

namespace {

#define SKCTL_ROW(name, args, minArgs, maxArgs, run, help) {name, args, minArgs, maxArgs, &commands::run, help, nullptr},
#define SKCTL_ROW_MORE(name, args, minArgs, maxArgs, run, more, help) \
    {name, args, minArgs, maxArgs, &commands::run, help, &commands::more},
const CommandRow COMMANDS[] = {SKCTL_COMMANDS(SKCTL_ROW, SKCTL_ROW_MORE)};
#undef SKCTL_ROW
#undef SKCTL_ROW_MORE

}  // namespace

const CommandRow* CommandsBegin() { return std::begin(COMMANDS); }
const CommandRow* CommandsEnd() { return std::end(COMMANDS); }

const CommandRow* FindCommand(const std::string& name)
{
    for (const CommandRow& row : COMMANDS)
        if (name == row.name)
            return &row;
    return nullptr;
}

std::string UnknownCommandText(const std::string& name)
{
    std::vector<std::string> names;
    for (const CommandRow& row : COMMANDS)
        names.emplace_back(row.name);
    std::string suggestion = SuggestName(name, names);
    return "unknown command \"" + name + "\" (" + (suggestion.empty() ? "try: help" : "did you mean " + suggestion + "?") +
           ")";
}

std::string UsageOf(const CommandRow& row) { return std::string(row.name) + (*row.args ? " " : "") + row.args; }

std::string HelpLine(const std::string& usage, const std::string& help)
{
    // The help texts start in one column, two blanks after the longest usage.
    size_t width = 0;
    for (const CommandRow& row : COMMANDS)
        width = std::max(width, UsageOf(row).size());
    return "  " + usage + std::string(width + 2 - std::min(width, usage.size()), ' ') + help + "\n";
}

std::string CommandsHelp()
{
    std::string text;
    for (const CommandRow& row : COMMANDS)
        text += HelpLine(UsageOf(row), row.help);
    return text;
}

}  // namespace skctl
