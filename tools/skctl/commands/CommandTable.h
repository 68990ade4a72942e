#pragma once
// skctl's commands: one table (CommandTable.cpp), a plain array of rows, each a command's name,
// arguments, help text and the plain function in commands/ that runs it (CommandFunctions.h).
#include "Json.h"
#include "Session.h"

#include <cstddef>
#include <string>

namespace skctl {

struct CommandRow {
    const char* name;
    const char* args;  // as shown in help
    size_t minArgs;
    size_t maxArgs;
    // What the last argument names when it may hold blanks ("a device name"), or null: words too many
    // are then a name or path that wants its quotes.
    const char* spaced;
    void (*run)(Session&, Answer&, const Args&);
    // The usage error of arguments of the right count ("" when they are good), known before the
    // line runs; null when their count is all.
    std::string (*checkArgs)(const Args&);
    const char* help;
    // What `help <command>` shows after the help text (lines starting "\n"), and in JSON; or none.
    std::string (*moreHelp)(JsonObject& fields);
};

// Runs the row's function for `a`. A command that throws fails with what was thrown, and the
// session goes on with the next command.
void RunCommand(const CommandRow& row, Session& session, Answer& a, const Args& args);

// The rows, in the order help lists them.
const CommandRow* CommandsBegin();
const CommandRow* CommandsEnd();
const CommandRow* FindCommand(const std::string& name);

// "unknown command "x" (did you mean ...?)".
std::string UnknownCommandText(const std::string& name);
// Why `command` cannot run (unknown, too few or too many arguments, a bad one), "" when it can.
std::string UsageError(const Command& command);
// The help text of every command (one per line with its arguments).
std::string CommandsHelp();
// One line of help: `usage`, then `help` in the column of the commands' help.
std::string HelpLine(const std::string& usage, const std::string& help);
// "name args", as help shows a command.
std::string UsageOf(const CommandRow& row);

}  // namespace skctl
