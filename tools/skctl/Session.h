#pragma once
// One skctl session: one library, one control object, the commands run one after another.
#include "Clients.h"
#include "Commands.h"
#include "DoctorRules.h"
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

class Session {
public:
    explicit Session(SessionOptions options);

    // Runs one command and prints its answer.
    ErrorKind Run(const Command& command);
    // Prints a usage error that belongs to no command (an unknown option, an unclosed quote).
    ErrorKind RefuseUsage(const std::string& why);
    // A quit or exit command has run.
    bool Quit() const { return m_quit; }
    // The clients that this session launched and that still run, as lines for stderr.
    static std::string ClientsLeftText(const LaunchedClients& clients);
    const LaunchedClients& clients() const { return m_clients; }

    // The help text of every command (one per line with its arguments).
    static std::string CommandsHelp();
    // One line of help: `usage`, then `help` in the column of the commands' help.
    static std::string HelpLine(const std::string& usage, const std::string& help);

private:
    struct Answer;
    using Args = std::vector<std::string>;
    struct CommandRow {
        const char* name;
        const char* args;  // as shown in help
        size_t minArgs;
        size_t maxArgs;
        void (Session::*run)(Answer&, const Args&);
        const char* help;
    };
    static const CommandRow COMMANDS[];
    static const CommandRow* Find(const std::string& name);
    static std::string UnknownCommandText(const std::string& name);
    // The ten settings' ids, names and kinds, as lines after `help param`'s, and as JSON.
    static std::string SettingsHelp(JsonObject& fields);

    void Help(Answer& a, const Args& args);
    void Init(Answer& a, const Args& args);
    void Start(Answer& a, const Args& args);
    void Stop(Answer& a, const Args& args);
    void Status(Answer& a, const Args& args);
    void Wait(Answer& a, const Args& args);
    void Param(Answer& a, const Args& args);
    void Params(Answer& a, const Args& args);
    void Device(Answer& a, const Args& args);
    void Exit(Answer& a, const Args& args);
    void CheckClientCommand(Answer& a, const Args& args);
    void CheckDeviceManagerCommand(Answer& a, const Args& args);
    void Devices(Answer& a, const Args& args);
    void Doctor(Answer& a, const Args& args);
    Check DoctorQuery();

    // Why the library's most recent call failed, as far as it says.
    struct Failure {
        bool known = false;  // false: the library gave no cause (an older one)
        skcontrol::LastFailure last;
    };
    Failure LastFailure() const;
    // Marks `a` failed with the library's cause; `fallback` says it when the library gives none.
    void FailWith(Answer& a, const Failure& why, const std::string& fallback) const;
    // The cause as skctl shows it: "CLIENT_LAUNCH: cannot launch ...".
    static std::string CauseText(const Failure& why);
    JsonObject CauseFields(const Failure& why) const;

    bool NeedLibrary(Answer& a);
    bool LoadLibraryOnce(std::string& error);
    bool NeedControl(Answer& a);
    // SKControlInit with `ansiName` (null: none); `device` is the name as skctl shows it.
    bool NewControlObject(const char* ansiName, const std::string& device);
    void WarnUnlistedDevice(Answer& a, const std::string& name) const;
    // "no client held by this session", naming any client that runs all the same.
    std::string NoClientHeldText(JsonObject& fields) const;
    int Done();  // 1 no client running, 0 running, -1 no answer
    bool ReadParam(int id, std::string& value, Failure& why);
    std::string ClientName() const;
    void Print(const Answer& a);

    SessionOptions m_options;
    std::unique_ptr<skcontrol::Library> m_library;
    const skcontrol::Exports* m_lib = nullptr;
    bool m_initialised = false;
    bool m_quit = false;
    DWORD m_heldPid = 0;        // the client held by the control object, when skctl could see it
    bool m_heldAClient = false;  // the control object has held a client since it was made
    std::string m_device;       // the device of the control object, "" for the first listed one
    LaunchedClients m_clients;
};

}  // namespace skctl
