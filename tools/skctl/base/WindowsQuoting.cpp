#include "base/WindowsQuoting.h"

#include "Text.h"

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

// The characters that make cmd or the program read a bare word otherwise; a program's path may
// hold a backslash bare.
constexpr const char* PROGRAM_NEEDS_QUOTES = " \t\"&|<>^()!,;=%";
constexpr const char* NEEDS_QUOTES = " \t\"&|<>^()!,;=%\\";

}  // namespace

std::string WindowsQuoted(const std::string& text)
{
    std::string out = "\"";
    size_t backslashes = 0;
    for (char c : text) {
        if (c == '"') {
            out.append(backslashes + 1, '\\');
            backslashes = 0;
        } else {
            backslashes = c == '\\' ? backslashes + 1 : 0;
        }
        out += c;
    }
    out.append(backslashes, '\\');
    return out + "\"";
}

std::string WindowsWord(const std::string& word)
{
    if (word.find('%') != std::string::npos)
        return PercentSafeQuoted(word);
    return word.empty() || word.find_first_of(NEEDS_QUOTES) != std::string::npos ? WindowsQuoted(word) : word;
}

std::string WindowsCommand(const std::vector<std::string>& words)
{
    std::string line;
    for (const std::string& word : words) {
        const bool bare = line.empty() && !word.empty() && word.find_first_of(PROGRAM_NEEDS_QUOTES) == std::string::npos;
        line += (line.empty() ? "" : " ") + (bare ? word : WindowsWord(word));
    }
    return line;
}

std::wstring ProgramCommandLine(const std::vector<std::wstring>& words)
{
    std::string line;
    for (const std::wstring& word : words)
        line += (line.empty() ? "" : " ") + WindowsQuoted(Utf8FromWide(word));
    return WideFromUtf8(line);
}

}  // namespace skctl
