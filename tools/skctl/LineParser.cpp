/*
 * Reads arguments or a line into commands in two steps: LineWords cuts text into words, with each
 * unquoted semicolon as a word, and SplitAtSemicolons groups the words into commands.
 * SplitCommands and ParseLine differ in which text they pass through LineWords. A quote left open
 * sets the error and leaves the commands empty.
 */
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
    // Starts with one empty command, so that back() is valid for the first word.
    std::vector<Command> commands(1);
    for (const std::string& word : words) {
        if (word == ";")
            commands.emplace_back();
        else
            commands.back().push_back(word);
    }
    // Empty commands are dropped: "init ; ; status;" gives two, and each command in the result has
    // a first word.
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
    // inWord is kept apart from the text so that "" counts as a word, an empty one.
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
            // With three backslashes and a quote, run is 3: one backslash is added and the odd one
            // makes the quote text. With two, one is added and the quote is left to close.
            word.append(beforeQuote ? run / 2 : run, '\\');
            // One less than the run, since the loop's own step passes the last backslash.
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
            // A backslash outside quotes is an ordinary character.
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

}  // namespace

ParsedCommands SplitCommands(const std::vector<std::string>& words)
{
    ParsedCommands parsed;
    std::vector<std::string> split;
    for (const std::string& word : words) {
        // True at the start and after a separator, so "param 0" as the first argument is cut into
        // two words.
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

}  // namespace skctl
