#include "LineParser.h"

#include "Architecture.h"

#include "Text.h"

#include <windows.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <iterator>

namespace skctl {

namespace {

std::vector<Command> SplitAtSemicolons(const std::vector<std::string>& words)
{
    std::vector<Command> commands(1);
    for (const std::string& word : words) {
        if (word == ";")
            commands.emplace_back();
        else
            commands.back().push_back(word);
    }
    std::vector<Command> result;
    for (Command& c : commands)
        if (!c.empty())
            result.push_back(std::move(c));
    return result;
}

// The words of a line; each ";" outside quotes is a word of its own. A quote left open is an
// error that names it.
std::vector<std::string> LineWords(const std::string& line, std::string& error)
{
    std::vector<std::string> words;
    std::string word;
    bool inWord = false, quoted = false;
    size_t quoteAt = 0;
    auto finish = [&] {
        if (inWord)
            words.push_back(word);
        word.clear();
        inWord = false;
    };
    for (size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (quoted && c == '\\') {
            // Backslashes before a quote, as a Windows program's command line reads them: each pair
            // is one backslash, and an odd one makes the quote a character of the word.
            const size_t end = std::min(line.find_first_not_of('\\', i), line.size());
            const size_t run = end - i;
            const bool beforeQuote = end < line.size() && line[end] == '"';
            word.append(beforeQuote ? run / 2 : run, '\\');
            i += run - 1;
            if (beforeQuote && run % 2 == 1) {
                word += '"';
                ++i;
            }
        } else if (quoted) {
            if (c == '"')
                quoted = false;
            else
                word += c;
        } else if (c == '"') {
            quoted = inWord = true;
            quoteAt = i;
        } else if (c == ';') {
            finish();
            words.push_back(";");
        } else if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
            finish();
        } else {
            word += c;
            inWord = true;
        }
    }
    if (quoted) {
        std::string open = line.substr(quoteAt);
        while (!open.empty() && (open.back() == '\r' || open.back() == '\n'))
            open.pop_back();
        error = "unclosed quote: " + open + " (end it with \")";
        return {};
    }
    finish();
    return words;
}

std::string Lower(std::string s)
{
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Edits (insert, delete, replace, swap of neighbours) that turn a into b.
size_t EditDistance(const std::string& a, const std::string& b)
{
    std::vector<std::vector<size_t>> d(a.size() + 1, std::vector<size_t>(b.size() + 1));
    for (size_t i = 0; i <= a.size(); ++i)
        d[i][0] = i;
    for (size_t j = 0; j <= b.size(); ++j)
        d[0][j] = j;
    for (size_t i = 1; i <= a.size(); ++i)
        for (size_t j = 1; j <= b.size(); ++j) {
            size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    return d[a.size()][b.size()];
}

}  // namespace

ParsedCommands SplitCommands(const std::vector<std::string>& words)
{
    ParsedCommands parsed;
    std::vector<std::string> split;
    for (const std::string& word : words) {
        const bool commandWord = split.empty() || split.back() == ";";
        if (!commandWord && word.find(';') == std::string::npos) {
            split.push_back(word);
            continue;
        }
        std::vector<std::string> pieces = LineWords(word, parsed.error);
        std::move(pieces.begin(), pieces.end(), std::back_inserter(split));
        if (!parsed.error.empty())
            return parsed;
    }
    parsed.commands = SplitAtSemicolons(split);
    return parsed;
}

ParsedCommands ParseLine(const std::string& line)
{
    ParsedCommands parsed;
    const size_t first = line.find_first_not_of(" \t");
    if (first != std::string::npos && line[first] == '#')
        return parsed;
    std::vector<std::string> words = LineWords(line, parsed.error);
    if (parsed.error.empty())
        parsed.commands = SplitAtSemicolons(words);
    return parsed;
}

namespace {

// The control character that starts at `at`, as its code point, and its length in bytes; 0 bytes
// when none starts there. C1 controls are two bytes in UTF-8 (C2 80 to C2 9F).
long ControlAt(const std::string& utf8, size_t at, size_t& bytes)
{
    const unsigned char c = static_cast<unsigned char>(utf8[at]);
    bytes = c < 0x20 || c == 0x7F ? 1 : 0;
    if (c == 0xC2 && at + 1 < utf8.size() && static_cast<unsigned char>(utf8[at + 1]) >= 0x80 &&
        static_cast<unsigned char>(utf8[at + 1]) <= 0x9F) {
        bytes = 2;
        return static_cast<unsigned char>(utf8[at + 1]);
    }
    return bytes == 1 ? c : -1;
}

std::string CodePointText(long codePoint)
{
    char text[16];
    std::snprintf(text, sizeof(text), "U+%04lX", static_cast<unsigned long>(codePoint));
    return text;
}

}  // namespace

long FirstControlCharacter(const std::string& utf8)
{
    for (size_t i = 0; i < utf8.size(); ++i) {
        size_t bytes = 0;
        if (const long codePoint = ControlAt(utf8, i, bytes); bytes != 0)
            return codePoint;
    }
    return -1;
}

std::string ShowControlCharacters(const std::string& utf8)
{
    std::string shown;
    for (size_t i = 0; i < utf8.size(); ++i) {
        size_t bytes = 0;
        const long codePoint = ControlAt(utf8, i, bytes);
        if (bytes == 0 || utf8[i] == '\n') {
            shown += utf8[i];
            continue;
        }
        shown += "<" + CodePointText(codePoint) + ">";
        i += bytes - 1;
    }
    return shown;
}

std::string ControlCharacterError(const std::string& word)
{
    const long codePoint = FirstControlCharacter(word);
    if (codePoint < 0)
        return std::string();
    return "\"" + ShowControlCharacters(word) + "\" holds a control character (" + CodePointText(codePoint) +
           "): no command, name, path or other argument holds one";
}

bool ParseSeconds(const std::string& text, double& seconds)
{
    size_t digits = 0, dots = 0;
    for (char c : text) {
        if (c >= '0' && c <= '9')
            ++digits;
        else if (c == '.')
            ++dots;
        else
            return false;
    }
    if (digits == 0 || dots > 1)
        return false;
    // Only digits and one point are left, which strtod reads the same in every locale's "C" part.
    double value = std::strtod(text.c_str(), nullptr);
    if (!(value >= 0 && value <= MAX_WAIT_SECONDS))
        return false;
    seconds = value;
    return true;
}

std::string SuggestName(const std::string& word, const std::vector<std::string>& candidates)
{
    std::string lowered = Lower(word);
    std::string best;
    size_t bestDistance = 0;
    for (const std::string& candidate : candidates) {
        size_t distance = EditDistance(lowered, Lower(candidate));
        if (best.empty() || distance < bestDistance) {
            best = candidate;
            bestDistance = distance;
        }
    }
    // Up to one edit in three letters (at least one, at most three) is a misspelling; more is
    // another word.
    size_t allowed = std::min<size_t>(3, std::max<size_t>(1, word.size() / 3));
    return !best.empty() && bestDistance > 0 && bestDistance <= allowed ? best : std::string();
}

std::vector<std::string> StopWords(const std::vector<unsigned long>& pids)
{
    std::vector<std::string> words = {"taskkill", "/f"};
    for (unsigned long pid : pids) {
        words.emplace_back("/pid");
        words.push_back(std::to_string(pid));
    }
    return words;
}

std::string VersionText(unsigned number)
{
    return std::to_string(number >> 16) + "." + std::to_string((number >> 8) & 0xFF) + "." + std::to_string(number & 0xFF);
}

std::string LoadFailureText(const std::string& path, unsigned long error, bool fileExists, bool sixtyFourBit)
{
    const std::string own = BitnessName(sixtyFourBit);
    const std::string other = BitnessName(!sixtyFourBit);
    std::string why;
    if (error == ERROR_MOD_NOT_FOUND)
        why = fileExists ? "a DLL that it needs cannot be found" : "no such file";
    else if (error == ERROR_BAD_EXE_FORMAT)
        why = "wrong architecture: this " + own + " skctl needs a " + own + " SKControl.dll, not a " + other +
              " one or another kind of file";
    return "cannot load " + path + (why.empty() ? "" : ": " + why) + " (error " + std::to_string(error) + ")";
}

std::string ConvertCodePage(const std::string& text, unsigned from, unsigned to)
{
    if (text.empty() || from == to)
        return text;
    // What cannot be converted at all stays as it was.
    const std::string converted = NarrowFrom(WideFrom(text, from), to);
    return converted.empty() ? text : converted;
}

std::string JsonEscape(const std::string& text)
{
    std::string out;
    for (unsigned char c : text) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (c < 0x20) {
                char buf[8];
                std::snprintf(buf, sizeof(buf), "\\u%04x", c);
                out += buf;
            } else {
                out += static_cast<char>(c);
            }
        }
    }
    return out;
}

}  // namespace skctl
