#pragma once
// One command's answer, and the exit status that a session's answers lead to.
#include "Json.h"

#include <string>
#include <vector>

namespace skctl {

// What went wrong in a command; the session's exit status follows from it.
enum class ErrorKind {
    None,
    Usage,      // unknown command, bad argument
    NoLibrary,  // SKControl.dll missing or incomplete
    Failed,     // the library reported failure
};

// The exit status of a session (130 is Ctrl-C's).
constexpr int EXIT_OK = 0;
constexpr int EXIT_FAILED = 1;
constexpr int EXIT_USAGE = 2;
constexpr int EXIT_NO_LIBRARY = 3;
constexpr int EXIT_INTERRUPTED = 130;

inline int ExitStatusOf(ErrorKind kind)
{
    switch (kind) {
    case ErrorKind::None: return EXIT_OK;
    case ErrorKind::Failed: return EXIT_FAILED;
    case ErrorKind::Usage: return EXIT_USAGE;
    case ErrorKind::NoLibrary: return EXIT_NO_LIBRARY;
    }
    return EXIT_FAILED;
}

// One command's answer: a line (or lines) for people, and one JSON object for programs.
struct Answer {
    std::string command;
    ErrorKind error = ErrorKind::None;
    std::string text;   // after "command: ", UTF-8
    JsonObject fields;  // the result, UTF-8
    // The library's own account of a failure (cause, codes, detail), placed after the error kind.
    JsonObject cause;
    // A check's report goes to standard output also when a clause failed.
    bool report = false;

    bool ok() const { return error == ErrorKind::None; }
    void Fail(ErrorKind kind, std::string why)
    {
        error = kind;
        text = std::move(why);
    }
};

using Args = std::vector<std::string>;

}  // namespace skctl
