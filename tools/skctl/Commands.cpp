/*
 * Splits input into commands and escapes text for JSON. A typed line goes through ParseLine, which
 * cuts it into words and hands them to SplitCommands; words that are already separate can go to
 * SplitCommands directly.
 */
#include "Commands.h"

#include <cstdio>

namespace skctl {

std::vector<Command> SplitCommands(const std::vector<std::string>& words)
{
    // Starts with one empty command so that back() is valid for the first word.
    std::vector<Command> commands(1);
    for (std::string word : words) {
        if (word == ";") {
            commands.emplace_back();
            continue;
        }
        // A semicolon may also cling to a word: "a;" and "b" give two commands, a and b.
        bool ends = word.size() > 1 && word.back() == ';';
        if (ends)
            word.pop_back();
        commands.back().push_back(word);
        if (ends)
            commands.emplace_back();
    }
    // Doubled or trailing semicolons leave empty commands behind, which are dropped here: a ; ; b
    // yields two commands.
    std::vector<Command> result;
    for (Command& c : commands)
        if (!c.empty())
            result.push_back(std::move(c));
    return result;
}

std::vector<Command> ParseLine(const std::string& line)
{
    std::vector<std::string> words;
    std::string word;
    bool inWord = false, quoted = false;
    // Does nothing outside a word, so a run of blanks adds no empty words.
    auto finish = [&] {
        if (inWord)
            words.push_back(word);
        word.clear();
        inWord = false;
    };
    for (char c : line) {
        if (quoted) {
            if (c == '"')
                quoted = false;
            else
                word += c;
        } else if (c == '"') {
            // Setting inWord here makes "" count as a word, though an empty one.
            quoted = inWord = true;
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
    finish();
    return SplitCommands(words);
}

std::string JsonEscape(const std::string& text)
{
    std::string out;
    // Unsigned, so that UTF-8 bytes from 0x80 up are not negative and taken for control
    // characters; they pass through unchanged.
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
