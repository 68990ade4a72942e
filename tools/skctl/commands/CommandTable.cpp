#include "CommandTable.h"

#include "CommandFunctions.h"
#include "base/Thrown.h"
#include "base/WindowsQuoting.h"

#include <algorithm>
#include <iterator>
#include <vector>

namespace skctl {

namespace {

using namespace commands;

// A command whose arguments are good when their count is right.
constexpr std::string (*COUNT_ONLY)(const Args&) = nullptr;
// A command whose last argument holds no blanks.
constexpr const char* NO_BLANKS = nullptr;

// The commands, as help lists them: name, arguments, least and most argument count, what a last
// argument with blanks names, the function (commands/<Function>.cpp), the check of its arguments,
// the help text, and what `help <name>` shows besides.
const CommandRow COMMANDS[] = {
    {"init", "[device-name]", 0, 1, "a device name", Init, COUNT_ONLY,
     "make a new control object for the device (none or \"\": the device at index 0 of the device manager's list; "
     "a name of several words in quotes: init \"Wireless Mouse\")",
     nullptr},
    {"start", "", 0, 0, NO_BLANKS, Start, COUNT_ONLY, "launch the client (nothing new if one is held)", nullptr},
    {"stop", "", 0, 0, NO_BLANKS, Stop, COUNT_ONLY, "ask the client to end and wait for it (up to 45 s)", nullptr},
    {"status", "", 0, 0, NO_BLANKS, Status, COUNT_ONLY,
     "say whether the client is running, and name the library's clients that this session does not hold", nullptr},
    {"wait", "[seconds]", 0, 1, NO_BLANKS, Wait, WaitArgs,
     "wait until the client ends, at most the seconds given (0 to 86400, default 60)", nullptr},
    {"param", "<id|name>", 1, 1, NO_BLANKS, Param, ParamArgs, "read one setting, by its id or name (help param lists them)",
     SettingsHelp},
    {"params", "", 0, 0, NO_BLANKS, Params, COUNT_ONLY, "read every setting", nullptr},
    {"device", "", 0, 0, NO_BLANKS, Device, COUNT_ONLY, "ask the device manager whether the device is active", nullptr},
    {"doctor", "[--fix [--dry-run]]", 0, 2, NO_BLANKS, Doctor, DoctorArgs,
     "check the library's environment (architecture, settings, client, device manager) and say how to fix it; --fix: "
     "make every fix through the Windows API (machine-wide ones at an elevated prompt), then check again; "
     "--dry-run: say each step and write nothing",
     nullptr},
    {"check-client", "[path]", 0, 1, "a path", CheckClient, CheckClientArgs,
     "run a client program through every clause of the client contract (default: the one beside the DLL)", nullptr},
    {"check-device-manager", "", 0, 0, NO_BLANKS, CheckDeviceManager, COUNT_ONLY,
     "run the registered device manager through every clause of its contract", nullptr},
    {"devices", "", 0, 0, NO_BLANKS, Devices, COUNT_ONLY, "list the devices the device manager gives, with their state",
     nullptr},
    {"help", "[command]", 0, 1, NO_BLANKS, Help, HelpArgs, "list the commands, or explain one", nullptr},
    {"version", "", 0, 0, NO_BLANKS, Version, COUNT_ONLY, "say skctl's version and the library's (so does the option --version)",
     nullptr},
    {"quit", "", 0, 0, NO_BLANKS, Quit, COUNT_ONLY, "end the session (so does exit, or the end of input)", nullptr},
    {"exit", "", 0, 0, NO_BLANKS, Quit, COUNT_ONLY, "end the session", nullptr},
};

std::string WrongArguments(const CommandRow& row, const Args& args)
{
    std::string text = std::string("wrong arguments: ") + row.name +
                       (*row.args ? std::string(" ") + row.args : std::string(" takes none"));
    if (row.spaced != nullptr && row.maxArgs > 0) {
        // The words from the last argument on were meant as one.
        std::string joined;
        for (size_t i = row.maxArgs - 1; i < args.size(); ++i)
            joined += (joined.empty() ? "" : " ") + args[i];
        std::string example = row.name;
        for (size_t i = 0; i + 1 < row.maxArgs; ++i)
            example += " " + WindowsQuoted(args[i]);
        text += "; " + std::string(row.spaced) + " of several words is one argument in quotes: " + example + " " +
                WindowsQuoted(joined);
    }
    return text + " (try: help " + row.name + ")";
}

}  // namespace

const CommandRow* CommandsBegin() { return std::begin(COMMANDS); }
const CommandRow* CommandsEnd() { return std::end(COMMANDS); }

const CommandRow* FindCommand(const std::string& name)
{
    const CommandRow* row = std::find_if(std::begin(COMMANDS), std::end(COMMANDS),
                                         [&name](const CommandRow& candidate) { return name == candidate.name; });
    return row != std::end(COMMANDS) ? row : nullptr;
}

void RunCommand(const CommandRow& row, Session& session, Answer& a, const Args& args)
{
    RunGuarded([&] { row.run(session, a, args); },
               [&a](const std::string& thrown) {
                   // What the command had written for people is cut off: the failure says why.
                   a.fields = JsonObject();
                   a.cause = JsonObject();
                   a.report = false;
                   a.Fail(ErrorKind::Failed, "the command stopped inside skctl on " + thrown);
               });
}

std::string UnknownCommandText(const std::string& name)
{
    std::vector<std::string> names;
    std::transform(std::begin(COMMANDS), std::end(COMMANDS), std::back_inserter(names),
                   [](const CommandRow& row) { return std::string(row.name); });
    std::string suggestion = SuggestName(name, names);
    return "unknown command \"" + name + "\" (" + (suggestion.empty() ? "try: help" : "did you mean " + suggestion + "?") +
           ")";
}

std::string UsageError(const Command& command)
{
    // A word with a control character would reach the library cut short (a name ends at a NUL).
    for (const std::string& word : command)
        if (std::string error = ControlCharacterError(word); !error.empty())
            return error;
    const CommandRow* row = FindCommand(command[0]);
    const Args args(command.begin() + 1, command.end());
    if (row == nullptr)
        return UnknownCommandText(command[0]);
    if (args.size() < row->minArgs)
        return std::string("missing argument: ") + UsageOf(*row);
    if (args.size() > row->maxArgs)
        return WrongArguments(*row, args);
    return row->checkArgs ? row->checkArgs(args) : std::string();
}

// A command without arguments has "" in row.args, not null; both tests of *row.args in this file
// rely on that.
std::string UsageOf(const CommandRow& row) { return std::string(row.name) + (*row.args ? " " : "") + row.args; }

std::string HelpLine(const std::string& usage, const std::string& help)
{
    // The help texts start in one column, two blanks after the longest usage.
    size_t width = 0;
    // Measured from the table on each call, so a longer command moves the column by itself.
    for (const CommandRow& row : COMMANDS)
        width = std::max(width, UsageOf(row).size());
    // The longest usage is check-device-manager with 20 characters, so "stop" is followed by 20 +
    // 2 - 4 = 18 blanks. A usage longer than the column still gets two, since min keeps the
    // unsigned subtraction from wrapping.
    return "  " + usage + std::string(width + 2 - std::min(width, usage.size()), ' ') + help + "\n";
}

// Each line ends in a newline, the last one too; Help removes that one.
std::string CommandsHelp()
{
    std::string text;
    for (const CommandRow& row : COMMANDS)
        text += HelpLine(UsageOf(row), row.help);
    return text;
}

}  // namespace skctl
