#pragma once
// One skctl session: one library, one control object, the commands run one after another. The
// commands themselves are in commands/, each a function that gets the session and asks the part of
// it that it needs: the library (SessionLibrary), the control object and the client it holds
// (ControlObject), the clients it launched (LaunchedClients).
#include "Answer.h"
#include "Clients.h"
#include "ControlObject.h"
#include "Json.h"
#include "LineParser.h"
#include "Output.h"
#include "SessionLibrary.h"

#include <string>
#include <vector>

namespace skctl {

struct SessionOptions {
    bool json = false;
    bool echo = false;
    ProgressStyle progress = ProgressStyle::Line;
    std::string libraryPath;  // UTF-8
};

class Session {
public:
    explicit Session(SessionOptions options);
    ~Session() = default;
    // The control object refers to the session's library.
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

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
    const SessionOptions& options() const { return m_options; }

    SessionLibrary& library() { return m_library; }
    const SessionLibrary& library() const { return m_library; }
    ControlObject& control() { return m_control; }
    const ControlObject& control() const { return m_control; }
    LaunchedClients& clients() { return m_clients; }
    const LaunchedClients& clients() const { return m_clients; }

    // A control object, made for the device at index 0 when there is none (and said so).
    bool NeedControl(Answer& a);
    // The clients that this session's control object holds (none, or the one it launched last; any
    // that it launched when skctl could not see which one it holds).
    std::vector<DWORD> HeldClients();
    // The processes of the library's client program that this session does not hold, each with the
    // command that ends it, as lines to follow an answer ("" when there are none), and in `fields`.
    std::string UnheldClientsText(JsonObject& fields);

private:
    // Prints a command's answer: its lines for people, or its JSON object.
    void Print(const Answer& a);
    // Shows the command before its answer (--echo).
    void Echo(const Command& command) const;

    SessionOptions m_options;
    SessionLibrary m_library;
    ControlObject m_control;
    LaunchedClients m_clients;
    bool m_quit = false;
};

}  // namespace skctl
