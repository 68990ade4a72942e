#pragma once
// What the sample client (Skarlo.exe) can be told through its environment, as tables, and the one
// parser of it. The client runs what this parser gives and refuses what it does not know: it
// writes the problem to its standard error and its log and ends with
// CLIENT_EXIT_UNKNOWN_BEHAVIOUR before it makes a window. A checker calls
// ClientBehaviourProblem to name such a value without a list of its own.
//   SKARLO_MODE    one of SKARLO_MODES (unset or empty: normal)
//   SKARLO_SCRIPT  instead of a mode, the behaviour of each window: windows separated by ';', each
//                  a list of steps key=value separated by ',', the keys of SKARLO_SCRIPT_KEYS
//   SKARLO_BLOCK_MS  a decimal number of milliseconds (see the modes that block)
// Header only, C++17.
#include "SampleNames.h"

#include <windows.h>

#include <string>
#include <string_view>
#include <vector>

namespace sample {

// The exit code of a client told a mode or a script step that it does not know.
inline constexpr int CLIENT_EXIT_UNKNOWN_BEHAVIOUR = 64;

// SKARLO_MODE: X(Id, "name", "what the client does").
#define SKARLO_MODES(X)                                                                                        \
    X(Normal, "normal", "behaves: one visible answering window, ends on the shutdown message and on WM_CLOSE") \
    X(Hidden, "hidden", "keeps its answering window hidden")                                                  \
    X(ZeroFirst, "zero-first", "has a second, silent window (answers 0) enumerated before the answering one") \
    X(TwoAnswering, "two-answering", "has two answering windows")                                             \
    X(NoAnswer, "no-answer", "answers the request with 0: SKControlStart finds no window")                    \
    X(NotIdle, "not-idle", "never enters its message loop (sleeps 20 s, then ends): the idle wait times out") \
    X(ExitHangs, "exit-hangs", "blocks 60 s in the shutdown message (then answers), so the host's stop escalates") \
    X(ExitSlow, "exit-slow", "blocks 20 s in the shutdown message")                                           \
    X(KeepWindow, "keep-window", "answers the shutdown message but keeps running: SKControlStop returns 1")   \
    X(DestroyWindow, "destroy-window", "destroys its window on the shutdown message but its process keeps running") \
    X(ExitLater, "exit-later", "answers the shutdown message, keeps its window and ends 30 ms later")         \
    X(ExitAtOnce, "exit-at-once", "ends with exit code 3 before it makes any window")                        \
    X(MessageOnly, "message-only", "its answering window is a message-only window, which no window search sees")

// The kinds of a script step's value.
enum class ScriptValue {
    Text,      // anything but ',' and ';'
    Number,    // a decimal number from 0 to 4294967295 (for the flags: 0 or anything else)
    Integer,   // a decimal number with an optional '-'
    Reaction,  // one of SKARLO_SCRIPT_REACTIONS
};

// SKARLO_SCRIPT: X(Id, "key", kind of value, "what it sets"); every key has a default, so a window
// of no steps is a well-behaved one.
#define SKARLO_SCRIPT_KEYS(X)                                                                          \
    X(Name, "name", Text, "the window's name in the client's log (default w0, w1, ...)")               \
    X(Create, "create", Number, "0: the window is not made (default 1)")                               \
    X(Hidden, "hidden", Number, "1: the window stays hidden (default 0)")                              \
    X(MessageOnly, "messageOnly", Number, "1: a message-only window, which no window search sees (default 0)") \
    X(Answer, "answer", Integer, "its answer to the request message (default 1, and 0 is silent)")         \
    X(AnswerDelay, "answerDelay", Number, "ms before it answers the request (default 0)")              \
    X(Exit, "exit", Reaction, "what the shutdown message does (default answer)")                      \
    X(ExitDelay, "exitDelay", Number, "ms before the shutdown message's handler returns (default 0)")  \
    X(ExitDestroy, "exitDestroy", Number, "0: the shutdown message leaves the window (default 1)")     \
    X(ExitEnd, "exitEnd", Number, "0: the shutdown message leaves the process running (default 1)")    \
    X(ExitEndDelay, "exitEndDelay", Number, "ms between the answer and the end of the process (default 0)") \
    X(ExitCode, "exitCode", Number, "the exit code of a process that the shutdown message ends (default 0)") \
    X(Close, "close", Reaction, "what WM_CLOSE does (default answer)")                                \
    X(CloseDelay, "closeDelay", Number, "ms before WM_CLOSE's handler returns (default 0)")            \
    X(CloseDestroy, "closeDestroy", Number, "0: WM_CLOSE leaves the window (default 1)")               \
    X(CloseEnd, "closeEnd", Number, "0: WM_CLOSE leaves the process running (default 1)")              \
    X(CloseEndDelay, "closeEndDelay", Number, "ms between WM_CLOSE's answer and the end of the process (default 0)") \
    X(CloseCode, "closeCode", Number, "the exit code of a process that WM_CLOSE ends (default 0)")

// What the values of exit= and close= do: X(Id, "name", "meaning").
#define SKARLO_SCRIPT_REACTIONS(X)                                                                     \
    X(Answer, "answer", "after the delay, destroy the window and end the process as told, answer 1")   \
    X(Ignore, "ignore", "answer 0 and do nothing else")                                                \
    X(Hang, "hang", "never return")

#define SAMPLE_ENUM_ID(id, ...) id,
enum class ClientMode { SKARLO_MODES(SAMPLE_ENUM_ID) };
enum class ScriptKey { SKARLO_SCRIPT_KEYS(SAMPLE_ENUM_ID) };
enum class Reaction { SKARLO_SCRIPT_REACTIONS(SAMPLE_ENUM_ID) };
#undef SAMPLE_ENUM_ID

struct ClientModeRow {
    ClientMode mode;
    std::string_view name;
    std::string_view meaning;
};
inline constexpr ClientModeRow CLIENT_MODES[] = {
#define SAMPLE_MODE_ROW(id, name, meaning) {ClientMode::id, name, meaning},
    SKARLO_MODES(SAMPLE_MODE_ROW)
#undef SAMPLE_MODE_ROW
};

struct ScriptKeyRow {
    ScriptKey key;
    std::string_view name;
    ScriptValue value;
    std::string_view meaning;
};
inline constexpr ScriptKeyRow SCRIPT_KEYS[] = {
#define SAMPLE_KEY_ROW(id, name, kind, meaning) {ScriptKey::id, name, ScriptValue::kind, meaning},
    SKARLO_SCRIPT_KEYS(SAMPLE_KEY_ROW)
#undef SAMPLE_KEY_ROW
};

struct ReactionRow {
    Reaction reaction;
    std::string_view name;
    std::string_view meaning;
};
inline constexpr ReactionRow REACTIONS[] = {
#define SAMPLE_REACTION_ROW(id, name, meaning) {Reaction::id, name, meaning},
    SKARLO_SCRIPT_REACTIONS(SAMPLE_REACTION_ROW)
#undef SAMPLE_REACTION_ROW
};

// What a window does with the shutdown message or WM_CLOSE.
struct MessageScript {
    Reaction reaction = Reaction::Answer;
    DWORD delayMs = 0;     // before the handler returns
    bool destroy = true;   // destroy the window before returning
    bool end = true;       // end the process
    DWORD endDelayMs = 0;  // after the answer, before the process ends
    DWORD exitCode = 0;    // the process's, when it ends
};

// One top-level window of the client, in the order in which windows are enumerated.
struct WindowScript {
    std::string name;
    bool create = true;
    bool hidden = false;
    bool messageOnly = false;
    LRESULT requestAnswer = 1;
    DWORD requestDelayMs = 0;
    MessageScript onExit;   // the shutdown message
    MessageScript onClose;  // WM_CLOSE
};

// The mode named `name` (empty: normal); false when the client does not know it.
inline bool ParseClientMode(std::string_view name, ClientMode& mode)
{
    if (name.empty()) {
        mode = ClientMode::Normal;
        return true;
    }
    const ClientModeRow* row = FindByName(CLIENT_MODES, name);
    if (row != nullptr)
        mode = row->mode;
    return row != nullptr;
}

inline std::string UnknownClientModeProblem(std::string_view name)
{
    return "SKARLO_MODE \"" + std::string(name) + "\" is not a mode of the sample client (known: " +
           KnownNames(CLIENT_MODES) + ")";
}

// A decimal number, all of `text`, within [minimum, maximum].
inline bool ParseDecimal(std::string_view text, long long minimum, long long maximum, long long& value)
{
    const bool negative = !text.empty() && text[0] == '-';
    const std::string_view digits = negative ? text.substr(1) : text;
    if (digits.empty() || digits.size() > 10)
        return false;
    long long magnitude = 0;
    for (char c : digits) {
        if (c < '0' || c > '9')
            return false;
        magnitude = magnitude * 10 + (c - '0');
    }
    value = negative ? -magnitude : magnitude;
    return value >= minimum && value <= maximum;
}

namespace detail {

inline MessageScript& MessageOf(WindowScript& window, ScriptKey key)
{
    switch (key) {
    case ScriptKey::Close:
    case ScriptKey::CloseDelay:
    case ScriptKey::CloseDestroy:
    case ScriptKey::CloseEnd:
    case ScriptKey::CloseEndDelay:
    case ScriptKey::CloseCode:
        return window.onClose;
    default:
        return window.onExit;
    }
}

// Sets one step whose value has been checked against its kind.
inline void Apply(WindowScript& window, ScriptKey key, std::string_view text, long long number, Reaction reaction)
{
    MessageScript& message = MessageOf(window, key);
    switch (key) {
    case ScriptKey::Name:
        window.name = std::string(text);
        break;
    case ScriptKey::Create:
        window.create = number != 0;
        break;
    case ScriptKey::Hidden:
        window.hidden = number != 0;
        break;
    case ScriptKey::MessageOnly:
        window.messageOnly = number != 0;
        break;
    case ScriptKey::Answer:
        window.requestAnswer = LRESULT(number);
        break;
    case ScriptKey::AnswerDelay:
        window.requestDelayMs = DWORD(number);
        break;
    case ScriptKey::Exit:
    case ScriptKey::Close:
        message.reaction = reaction;
        break;
    case ScriptKey::ExitDelay:
    case ScriptKey::CloseDelay:
        message.delayMs = DWORD(number);
        break;
    case ScriptKey::ExitDestroy:
    case ScriptKey::CloseDestroy:
        message.destroy = number != 0;
        break;
    case ScriptKey::ExitEnd:
    case ScriptKey::CloseEnd:
        message.end = number != 0;
        break;
    case ScriptKey::ExitEndDelay:
    case ScriptKey::CloseEndDelay:
        message.endDelayMs = DWORD(number);
        break;
    case ScriptKey::ExitCode:
    case ScriptKey::CloseCode:
        message.exitCode = DWORD(number);
        break;
    }
}

// One step "key=value" of window `index` (from 1); "" when it is known and set, else the problem.
inline std::string ParseStep(WindowScript& window, std::size_t index, std::string_view step)
{
    const std::string where =
        "SKARLO_SCRIPT window " + std::to_string(index) + ", step \"" + std::string(step) + "\": ";
    const std::size_t equals = step.find('=');
    if (equals == std::string_view::npos)
        return where + "a step is key=value (known keys: " + KnownNames(SCRIPT_KEYS) + ")";
    const std::string_view key = step.substr(0, equals);
    const std::string_view value = step.substr(equals + 1);
    const ScriptKeyRow* row = FindByName(SCRIPT_KEYS, key);
    if (row == nullptr)
        return where + "\"" + std::string(key) + "\" is not a key of the sample client's script (known: " +
               KnownNames(SCRIPT_KEYS) + ")";
    long long number = 0;
    Reaction reaction = Reaction::Answer;
    switch (row->value) {
    case ScriptValue::Text:
        break;
    case ScriptValue::Number:
        if (!ParseDecimal(value, 0, 0xFFFFFFFFLL, number))
            return where + "\"" + std::string(value) + "\" is not a decimal number from 0 to 4294967295";
        break;
    case ScriptValue::Integer:
        if (!ParseDecimal(value, -0x7FFFFFFFLL - 1, 0x7FFFFFFFLL, number))
            return where + "\"" + std::string(value) + "\" is not a decimal number (a '-' may lead)";
        break;
    case ScriptValue::Reaction: {
        const ReactionRow* chosen = FindByName(REACTIONS, value);
        if (chosen == nullptr)
            return where + "\"" + std::string(value) + "\" is not a reaction (known: " + KnownNames(REACTIONS) + ")";
        reaction = chosen->reaction;
        break;
    }
    }
    Apply(window, row->key, value, number, reaction);
    return std::string();
}

}  // namespace detail

// Parses SKARLO_SCRIPT into one window per ';'-separated part (empty steps are skipped). False
// with `problem` naming the first step the client does not know; `windows` is then left as it was.
inline bool ParseClientScript(std::string_view script, std::vector<WindowScript>& windows, std::string& problem)
{
    std::vector<WindowScript> parsed;
    std::size_t start = 0;
    while (start <= script.size()) {
        std::size_t stop = script.find(';', start);
        if (stop == std::string_view::npos)
            stop = script.size();
        WindowScript window;
        window.name = "w" + std::to_string(parsed.size());
        std::size_t step = start;
        while (step < stop) {
            std::size_t stepEnd = script.find(',', step);
            if (stepEnd == std::string_view::npos || stepEnd > stop)
                stepEnd = stop;
            if (stepEnd > step) {
                problem = detail::ParseStep(window, parsed.size() + 1, script.substr(step, stepEnd - step));
                if (!problem.empty())
                    return false;
            }
            step = stepEnd + 1;
        }
        parsed.push_back(window);
        start = stop + 1;
    }
    windows = std::move(parsed);
    return true;
}

// SKARLO_BLOCK_MS: unset (empty) keeps `ms`; else a decimal number of milliseconds. False for
// anything else.
inline bool ParseBlockMilliseconds(std::string_view text, DWORD& ms)
{
    long long value = 0;
    if (text.empty())
        return true;
    if (!ParseDecimal(text, 0, 0xFFFFFFFFLL, value))
        return false;
    ms = DWORD(value);
    return true;
}

// "" when the sample client knows the values of SKARLO_MODE, SKARLO_SCRIPT and SKARLO_BLOCK_MS as
// given (empty: unset), else the line it reports for the first it does not know. A script takes
// the place of the mode, but a mode the client does not know is refused all the same.
inline std::string ClientBehaviourProblem(std::string_view mode, std::string_view script,
                                          std::string_view blockMs = std::string_view())
{
    ClientMode parsedMode = ClientMode::Normal;
    if (!ParseClientMode(mode, parsedMode))
        return UnknownClientModeProblem(mode);
    std::vector<WindowScript> windows;
    std::string problem;
    if (!script.empty() && !ParseClientScript(script, windows, problem))
        return problem;
    DWORD ms = 0;
    if (!ParseBlockMilliseconds(blockMs, ms))
        return "SKARLO_BLOCK_MS \"" + std::string(blockMs) + "\" is not a decimal number of milliseconds";
    return std::string();
}

}  // namespace sample
