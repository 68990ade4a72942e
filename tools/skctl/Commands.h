#pragma once
// skctl's text handling: turning its input into commands, numbers and names, and its output into
// UTF-8 JSON. Pure functions; the only system call is the code-page conversion.
#include <string>
#include <vector>

namespace skctl {

using Command = std::vector<std::string>;  // the command word, then its arguments

// Splits program arguments into commands at ";". A word that holds a ";" ("init;", or a whole
// quoted sequence "init ; status") is split as the prompt splits a line; other words stay whole,
// so an argument with blanks ("Radio 1") is one argument.
std::vector<Command> SplitCommands(const std::vector<std::string>& words);

// Splits one input line into words (blanks separate, "double quotes" group, ";" separates
// commands) and then into commands.
std::vector<Command> ParseLine(const std::string& line);

// The longest wait skctl accepts, in seconds (one day).
constexpr double MAX_WAIT_SECONDS = 86400;

// Reads a plain decimal number of seconds ("30", "2.5", ".5") from 0 to MAX_WAIT_SECONDS; no sign,
// exponent, hexadecimal, infinity or NaN. False for anything else.
bool ParseSeconds(const std::string& text, double& seconds);

// The candidate closest to `word` (case ignored) when it is a likely misspelling of it, else "".
std::string SuggestName(const std::string& word, const std::vector<std::string>& candidates);

// Re-encodes text from one code page to another (CP_UTF8 = 65001); "?" stands for what the target
// cannot hold. Text that is not valid in `from` is converted as far as the system can.
std::string ConvertCodePage(const std::string& text, unsigned from, unsigned to);

// Escapes a text for a JSON string literal (without the quotes).
std::string JsonEscape(const std::string& text);

}  // namespace skctl
