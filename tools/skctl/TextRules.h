#pragma once
// skctl's pure text rules besides the line parser: control characters in what it was given, numbers
// and names of arguments, the words of a stop command, the library's version and load failure in
// words, code pages, and JSON's escapes. Pure functions; the only system call is the code-page
// conversion.
#include <string>
#include <vector>

namespace skctl {

// The first control character of a UTF-8 text (U+0000 to U+001F, U+007F to U+009F), as its code
// point; -1 when it holds none. No command, name, path or other argument holds one.
long FirstControlCharacter(const std::string& utf8);
// `utf8` with every control character shown as "<U+0000>", and a lone half of a surrogate pair (as
// Utf8FromWide gives it) as "<U+D800>", so that nothing of what skctl was given or read puts a raw
// NUL or a terminal's escape into its output. The line feed stays itself, unless `lineFeeds` (a
// value, in which a line feed is shown as a CR is).
std::string ShowControlCharacters(const std::string& utf8, bool lineFeeds = false);
// Why a word of a command cannot be taken ("" when it can): it holds a control character.
std::string ControlCharacterError(const std::string& word);

// The longest wait skctl accepts, in seconds (one day).
constexpr double MAX_WAIT_SECONDS = 86400;

// Reads a plain decimal number of seconds ("30", "2.5", ".5") from 0 to MAX_WAIT_SECONDS; no sign,
// exponent, hexadecimal, infinity or NaN. False for anything else.
bool ParseSeconds(const std::string& text, double& seconds);

// The candidate closest to `word` (case ignored) when it is a likely misspelling of it, else "".
std::string SuggestName(const std::string& word, const std::vector<std::string>& candidates);

// "1.2.3" from a version number as SKCONTROL_VERSION_NUMBER makes it.
std::string VersionText(unsigned number);

// Why SKControl.dll at `path` did not load, in words, from LoadLibrary's error code: not there, a DLL
// it needs missing, or built for the other architecture than skctl's (`sixtyFourBit`).
std::string LoadFailureText(const std::string& path, unsigned long error, bool fileExists, bool sixtyFourBit);

// Re-encodes text from one code page to another (CP_UTF8 = 65001); "?" stands for what the target
// cannot hold. Text that is not valid in `from` is converted as far as the system can.
std::string ConvertCodePage(const std::string& text, unsigned from, unsigned to);

// Escapes a text for a JSON string literal (without the quotes): every character exactly, a control
// character (U+0000 to U+001F, U+007F to U+009F) as its \u escape, and a lone half of a surrogate
// pair (as Utf8FromWide gives it) as its \uD8xx escape.
std::string JsonEscape(const std::string& text);

}  // namespace skctl
