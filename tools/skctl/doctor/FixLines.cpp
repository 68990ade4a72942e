#include "FixLines.h"

#include "Text.h"

#include <algorithm>
#include <cstdio>

namespace skctl {

namespace {

// cmd at a prompt expands %NAME% of a defined variable also inside quotes. Each % is therefore
// written outside the quotes and followed by a quote ("x"%"TEMP"%"y"): every name that cmd could
// read between two % then begins with a quote, which no variable's name does. The program still
// reads one word, x%TEMP%y.
std::string PercentSafeQuoted(const std::string& word)
{
    std::string out;
    size_t start = 0;
    for (size_t percent = word.find('%'); percent != std::string::npos; percent = word.find('%', start)) {
        out += WindowsQuoted(word.substr(start, percent - start)) + "%";
        start = percent + 1;
    }
    return out + WindowsQuoted(word.substr(start));
}

// A word as cmd passes it on: quoted when it holds a space, a character cmd acts on, or a path.
std::string WindowsWord(const std::string& word)
{
    if (word.find('%') != std::string::npos)
        return PercentSafeQuoted(word);
    return word.empty() || word.find_first_of(" \t\"&|<>^()!,;=\\") != std::string::npos ? WindowsQuoted(word)
                                                                                       : word;
}

// cmd tells its own quotes by counting them, and does not know the program's \" for a quote in a
// word: from a word holding a quote on, cmd may see inside quotes what is outside them and the
// other way round, in that word and in every word after it. A line holding a quote and a character
// that cmd acts on outside quotes (in any word, or the && between commands) then reaches the
// program changed, or runs as another command.
bool CmdActsOn(const std::string& line) { return line.find_first_of("&|<>^%()") != std::string::npos; }

// A control character (a line break, a tab, ...) would split a fix over lines or change it on the
// way: no command line carries it exactly.
bool HoldsControlCharacter(const std::string& word)
{
    return std::any_of(word.begin(), word.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; });
}

// A word for a message: each control character as an escape (\n, \t, \xNN), so that the message
// stays on its line.
std::string Printable(const std::string& word)
{
    std::string out;
    for (char c : word) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (c == '\n')
            out += "\\n";
        else if (c == '\r')
            out += "\\r";
        else if (c == '\t')
            out += "\\t";
        else if (u < 0x20 || u == 0x7F) {
            char hex[8];
            std::snprintf(hex, sizeof(hex), "\\x%02X", u);
            out += hex;
        } else
            out += c;
    }
    return out;
}

// The Windows form of one command. A line that begins with a quote loses its first and last quote
// to `cmd /c`, so the program, a path that needs no quotes, stands bare.
std::string WindowsCommand(const FixCommand& command)
{
    std::string line;
    for (size_t i = 0; i < command.words.size(); ++i) {
        const std::string& word = command.words[i];
        const bool bare = i == 0 && !word.empty() && word.find_first_of(" \t\"&|<>^()!,;=%") == std::string::npos;
        line += (line.empty() ? "" : " ") + (bare ? word : WindowsWord(word));
    }
    return line;
}

// The commands of the fix as one line for cmd, whatever cmd would make of it.
std::string WindowsLine(const Check& check)
{
    std::string line;
    for (const FixCommand& command : check.commands)
        line += (line.empty() ? "" : " && ") + WindowsCommand(command);
    // A program that needs its quotes would begin the line with one: the line is a group instead.
    return !line.empty() && line[0] == '"' ? "(" + line + ")" : line;
}

bool IsAscii(const std::string& word)
{
    return std::none_of(word.begin(), word.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
}

// A word as a POSIX shell passes it on: in single quotes unless it is plain.
std::string PosixWord(const std::string& word)
{
    static const char PLAIN[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_@%+=:,./-";
    if (!word.empty() && word.find_first_not_of(PLAIN) == std::string::npos)
        return word;
    std::string out = "'";
    for (char c : word)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// The first word of the check's commands that `matches`, or null.
template <class Matches>
const std::string* FirstWord(const Check& check, Matches matches)
{
    for (const FixCommand& command : check.commands) {
        const auto found = std::find_if(command.words.begin(), command.words.end(), matches);
        if (found != command.words.end())
            return &*found;
    }
    return nullptr;
}

std::string JoinWords(const std::vector<std::string>& words, std::string (*quote)(const std::string&))
{
    std::string line;
    for (const std::string& word : words)
        line += (line.empty() ? "" : " ") + quote(word);
    return line;
}

}  // namespace

FixCommand RegAddCommand(const std::string& key, const std::string& name, const std::string& type,
                         const std::string& data, const std::string& viewSwitch)
{
    return FixCommand{{"reg", "add", key, "/v", name, "/t", type, "/d", data, "/f", viewSwitch}};
}

std::string WindowsFixLimit(const Check& check)
{
    std::string oneLine = OneLineLimit(check);
    if (!oneLine.empty())
        return oneLine;
    if (!CmdActsOn(WindowsLine(check)))
        return "";
    const std::string* quoted = FirstWord(check, [](const std::string& word) { return word.find('"') != std::string::npos; });
    return quoted == nullptr ? ""
                             : "no Windows prompt form: cmd cannot take " + *quoted +
                                   " literally (a quote in a line that holds a character that cmd acts on)";
}

std::string OneLineLimit(const Check& check)
{
    const std::string* word = FirstWord(check, HoldsControlCharacter);
    return word == nullptr ? ""
                           : "no command line carries \"" + Printable(*word) +
                                 "\" exactly: it holds a control character (a line break, a tab), which would split "
                                 "the fix over lines or change it";
}

std::string PosixFixNote(const Check& check)
{
    if (FirstWord(check, [](const std::string& word) { return !IsAscii(word); }) != nullptr)
        return "the POSIX form names a non-ASCII path or text: run it under a UTF-8 locale (LC_ALL=C.UTF-8), "
                       "without which Wine cannot pass the name";
    return "";
}

std::string WindowsFix(const Check& check)
{
    if (std::any_of(check.commands.begin(), check.commands.end(),
                    [](const FixCommand& command) { return command.runs == FixCommand::Runs::UnixHost; }))
        return "";
    return WindowsFixLimit(check).empty() ? WindowsLine(check) : "";
}

std::string PosixFix(const Check& check)
{
    if (!OneLineLimit(check).empty())
        return "";
    std::string line;
    for (const FixCommand& command : check.commands) {
        const char* runner = command.runs == FixCommand::Runs::Program      ? "wine "
                             : command.runs == FixCommand::Runs::CmdBuiltin ? "wine cmd /c "
                                                                            : "";
        line += (line.empty() ? "" : " && ") + std::string(runner) + JoinWords(command.words, PosixWord);
    }
    return line;
}

std::string FixText(const Check& check)
{
    if (check.commands.empty())
        return check.fix;
    std::string windows = WindowsFix(check);
    if (!windows.empty())
        return windows;
    std::string posix = PosixFix(check);
    if (!posix.empty())
        return posix;
    return check.fix.empty() ? "set it by hand (regedit): " + OneLineLimit(check) : check.fix;
}

}  // namespace skctl
