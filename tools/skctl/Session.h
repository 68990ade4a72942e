#pragma once
// One skctl session: one library, one control object, the commands run one after another. The
// commands themselves are in commands/, each a function that gets the session.
#include "Clients.h"
#include "LineParser.h"
#include "Json.h"
#include "Output.h"

#include "SKControlLoader.h"

#include <memory>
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

int ExitStatusOf(ErrorKind kind);

struct SessionOptions {
    bool json = false;
    bool echo = false;
    ProgressStyle progress = ProgressStyle::Line;
    std::string libraryPath;  // UTF-8
};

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

// Why the library's most recent call failed, as far as it says.
struct Failure {
    bool known = false;  // false: the library gave no cause (an older one)
    skcontrol::LastFailure last;
};

// The control object and the client it holds, as far as skctl can see them.
struct ControlState {
    bool initialised = false;
    DWORD heldPid = 0;         // the client held by the control object, when skctl could see it
    bool heldAClient = false;  // the control object has held a client since it was made
    std::string device;        // the device of the control object, "" for the one at index 0
};

class Session {
public:
    explicit Session(SessionOptions options);

    // Runs one command and prints its answer.
    ErrorKind Run(const Command& command);
    // Prints the usage error of each command of a line that cannot run; Usage when there was one,
    // and then nothing of the line may run.
    ErrorKind RefuseLine(const std::vector<Command>& commands);
    // Prints a usage error that belongs to no command (an unknown option, an unclosed quote).
    ErrorKind RefuseUsage(const std::string& why);
    // A quit or exit command has run.
    bool Quit() const { return m_quit; }
    void EndSession() { m_quit = true; }
    // The clients that this session launched and that still run, as lines for stderr.
    static std::string ClientsLeftText(const LaunchedClients& clients);
    const LaunchedClients& clients() const { return m_clients; }
    LaunchedClients& clients() { return m_clients; }
    const SessionOptions& options() const { return m_options; }

    // The library, loaded on first need. False with the reason when it does not load.
    bool LoadLibraryOnce(std::string& error);
    // Marks `a` failed (no library) when the library does not load.
    bool NeedLibrary(Answer& a);
    // The library's exports, once LoadLibraryOnce has succeeded.
    const skcontrol::Exports& lib() const { return *m_lib; }
    const skcontrol::Library& library() const { return *m_library; }

    // A control object, made for the device at index 0 when there is none (and said so).
    bool NeedControl(Answer& a);
    // A new control object for `device` (UTF-8; null: the one at index 0): through SKControlInitW
    // when the library has it, else through SKControlInit with the name in the ANSI code page.
    bool NewControlObject(const std::string* device);
    // The library cannot be given `device` exactly: it lacks SKControlInitW and the ANSI code page
    // cannot hold the name.
    bool CannotNameDevice(const std::string& device) const;
    ControlState& control() { return m_control; }
    const ControlState& control() const { return m_control; }
    int Done();  // 1 no client running, 0 running, -1 no answer
    // "the client (process 484)", or "the client" when skctl could not see its process.
    std::string ClientName() const;
    // The clients that this session's control object holds (none, or the one it launched last; any
    // that it launched when skctl could not see which one it holds).
    std::vector<DWORD> HeldClients();
    // The client's file beside the library, that the library launches.
    std::wstring ClientProgram() const;
    // The processes of the library's client program that this session does not hold, each with the
    // command that ends it, as lines to follow an answer ("" when there are none), and in `fields`.
    std::string UnheldClientsText(JsonObject& fields);

    Failure LastFailure() const;
    // Marks `a` failed with the library's cause; `fallback` says it when the library gives none.
    void FailWith(Answer& a, const Failure& why, const std::string& fallback) const;
    // The cause as skctl shows it: "CLIENT_LAUNCH: cannot launch ...".
    static std::string CauseText(const Failure& why);
    static JsonObject CauseFields(const Failure& why);

private:
    // Prints a command's answer: its lines for people, or its JSON object.
    void Print(const Answer& a);
    // Shows the command before its answer (--echo).
    void Echo(const Command& command) const;

    SessionOptions m_options;
    std::unique_ptr<skcontrol::Library> m_library;
    const skcontrol::Exports* m_lib = nullptr;
    bool m_quit = false;
    ControlState m_control;
    LaunchedClients m_clients;
};

}  // namespace skctl
