#include "TextRules.h"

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

// The half of a surrogate pair that starts at `at` in the three bytes Utf8FromWide gives a lone one;
// -1 when none starts there.
long LoneSurrogateAt(const std::string& utf8, size_t at)
{
    if (at + 2 >= utf8.size() || static_cast<unsigned char>(utf8[at]) != 0xED)
        return -1;
    const unsigned char second = static_cast<unsigned char>(utf8[at + 1]), third = static_cast<unsigned char>(utf8[at + 2]);
    if (second < 0xA0 || second > 0xBF || (third & 0xC0) != 0x80)
        return -1;
    return 0xD000 | ((second & 0x3F) << 6) | (third & 0x3F);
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

std::string ShowControlCharacters(const std::string& utf8, bool lineFeeds)
{
    std::string shown;
    for (size_t i = 0; i < utf8.size(); ++i) {
        if (const long unit = LoneSurrogateAt(utf8, i); unit >= 0) {
            shown += "<" + CodePointText(unit) + ">";
            i += 2;
            continue;
        }
        size_t bytes = 0;
        const long codePoint = ControlAt(utf8, i, bytes);
        if (bytes == 0 || (utf8[i] == '\n' && !lineFeeds)) {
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
    auto escaped = [&out](long unit) {
        char buf[8];
        std::snprintf(buf, sizeof(buf), "\\u%04lx", static_cast<unsigned long>(unit));
        out += buf;
    };
    for (size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        size_t bytes = 0;
        const long control = ControlAt(text, i, bytes);
        const long lone = LoneSurrogateAt(text, i);
        if (c == '"')
            out += "\\\"";
        else if (c == '\\')
            out += "\\\\";
        else if (c == '\n')
            out += "\\n";
        else if (c == '\r')
            out += "\\r";
        else if (c == '\t')
            out += "\\t";
        else if (lone >= 0) {
            // Every unit exactly: a lone half of a surrogate pair as its own escape.
            escaped(lone);
            i += 2;
        } else if (bytes != 0) {
            escaped(control);
            i += bytes - 1;
        } else
            out += static_cast<char>(c);
    }
    return out;
}

}  // namespace skctl
