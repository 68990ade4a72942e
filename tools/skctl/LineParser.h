#pragma once
// skctl's line parser: its input (arguments, or lines) into commands. Pure functions.
#include <string>
#include <vector>

namespace skctl {

using Command = std::vector<std::string>;  // the command word, then its arguments

// Commands read from arguments or a line; `error` says what could not be read ("" when all was),
// and then there are no commands.
struct ParsedCommands {
    std::vector<Command> commands;
    std::string error;
};

// Splits program arguments into commands at ";". A word that starts a command, or that holds a ";",
// is split as the prompt splits a line, so a whole command or sequence quoted for the shell
// ("param 0", "init ; status") reads as it would at the prompt; any other word stays whole, so an
// argument with blanks ("Radio 1") is one argument.
ParsedCommands SplitCommands(const std::vector<std::string>& words);

// Splits one input line into words (blanks separate, "double quotes" group, ";" separates
// commands) and then into commands. A line whose first non-blank character is "#" is a comment.
ParsedCommands ParseLine(const std::string& line);

}  // namespace skctl
