#pragma once
// How a word reaches a Windows program whole: on its command line (which the program splits by the
// rules of CommandLineToArgvW) and through cmd at a prompt (which also acts on & | < > ^ ( ) and
// expands %NAME%). The line skctl shows, the line the doctor prints for a fix and the command line
// the doctor runs a program with all quote by these rules. Words are UTF-8.
#include <string>
#include <vector>

namespace skctl {

// A word as a Windows program's command line (and a line of skctl) reads it back whole: in quotes,
// an inner quote escaped, and the backslashes before a quote or the closing quote doubled so that
// they do not escape it.
std::string WindowsQuoted(const std::string& text);

// A word as cmd passes it on to the program: bare when nothing in it makes cmd or the program read
// it otherwise, else quoted, each % outside the quotes so that cmd expands no %NAME%.
std::string WindowsWord(const std::string& word);

// A program's words as one command typed at a Windows prompt: every word as WindowsWord gives it,
// but the program bare when it needs no quotes (a path may hold backslashes), as a line that
// begins with a quote loses its first and last quote to `cmd /c`.
std::string WindowsCommand(const std::vector<std::string>& words);

// A program's words (its path first) as the command line that CreateProcess gives it, which the
// program splits back into the same words: every word quoted; no shell reads it.
std::wstring ProgramCommandLine(const std::vector<std::wstring>& words);

}  // namespace skctl
