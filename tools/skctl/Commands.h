#pragma once
// Turning skctl's input into commands: pure text handling, no system calls.
#include <string>
#include <vector>

namespace skctl {

using Command = std::vector<std::string>;  // the command word, then its arguments

// Splits program arguments into commands at ";" (alone, or ending a word: "init;").
std::vector<Command> SplitCommands(const std::vector<std::string>& words);

// Splits one input line into words (blanks separate, "double quotes" group, ";" separates
// commands) and then into commands.
std::vector<Command> ParseLine(const std::string& line);

// Escapes a text for a JSON string literal (without the quotes).
std::string JsonEscape(const std::string& text);

}  // namespace skctl
