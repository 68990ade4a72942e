/*
 * Runs commands one at a time and prints their answers. Run echoes the command, checks its usage,
 * lets the command's function fill an Answer and prints that; RefuseLine does the check alone for
 * a whole line. NeedControl makes a control object on demand for a command that needs one, and
 * HeldClients works out which processes that object holds.
 */
#include "Session.h"

#include "ClientLines.h"
#include "commands/CommandTable.h"

#include "SKControlClient.h"

#include <windows.h>

namespace skctl {

namespace {

const char* ErrorName(ErrorKind kind)
{
    switch (kind) {
    case ErrorKind::Usage: return "usage";
    case ErrorKind::NoLibrary: return "no-library";
    case ErrorKind::Failed: return "failed";
    case ErrorKind::None: break;
    }
    return nullptr;
}

}  // namespace

// m_library takes its path from m_options and m_control keeps a reference to m_library, so the
// class must declare them in this order.
Session::Session(SessionOptions options)
    : m_options(std::move(options)), m_library(m_options.libraryPath), m_control(m_library), m_clients(CLIENT_EXE_NAME)
{
}

ErrorKind Session::RefuseUsage(const std::string& why)
{
    Answer a;
    a.command = "skctl";
    a.Fail(ErrorKind::Usage, why);
    Print(a);
    return a.error;
}

void Session::Echo(const Command& command) const
{
    if (!m_options.echo || m_options.json)
        return;
    std::string line = "\n>";
    for (const std::string& w : command)
        line += " " + w;
    Write(stdout, line + "\n");
}

ErrorKind Session::Run(const Command& command)
{
    Echo(command);
    Answer a;
    a.command = command[0];
    // The check comes first because FindCommand's result is dereferenced untested. The command
    // must have at least its first word.
    if (std::string usage = UsageError(command); !usage.empty())
        a.Fail(ErrorKind::Usage, usage);
    else
        RunCommand(*FindCommand(a.command), *this, a, Args(command.begin() + 1, command.end()));
    Print(a);
    return a.error;
}

// Runs nothing: it reports every command of the line with a usage error, not just the first, and
// returns None when there is none.
ErrorKind Session::RefuseLine(const std::vector<Command>& commands)
{
    ErrorKind kind = ErrorKind::None;
    for (const Command& command : commands) {
        std::string usage = UsageError(command);
        if (usage.empty())
            continue;
        Echo(command);
        Answer a;
        a.command = command[0];
        a.Fail(ErrorKind::Usage, usage);
        Print(a);
        kind = a.error;
    }
    return kind;
}

// The library answers 1 to everything before init; a command that needs a control object makes
// one for the device at index 0 of the device manager's list, as a bare init would, and says so.
bool Session::NeedControl(Answer& a)
{
    if (!m_library.Need(a))
        return false;
    if (m_control.initialised())
        return true;
    Answer made;
    made.command = "init";
    m_control.Make(nullptr);
    Failure why = m_control.initialised() ? Failure() : m_library.LastFailure();
    if (m_control.initialised())
        made.text = "control object ready (device at index 0; made for " + a.command + ", none existed)";
    else
        FailWith(made, why, "no control object");
    made.fields.Null("device").Bool("implicit", true);
    Print(made);
    if (!m_control.initialised())
        FailWith(a, why, "no control object");
    return m_control.initialised();
}

std::vector<DWORD> Session::HeldClients()
{
    // Both 1 (no client running) and -1 (no answer) from Done count as holding none.
    if (!m_library.loaded() || !m_control.initialised() || m_control.Done() != 0)
        return {};
    if (m_control.heldPid())
        return {m_control.heldPid()};
    // A client runs but its pid was not seen, so all that m_clients lists count as held.
    return m_clients.Running();
}

std::string Session::UnheldClientsText(JsonObject& fields)
{
    // Qualified, because the member of the same name hides the free function.
    return skctl::UnheldClientsText(m_library.ClientProgram(), HeldClients(), fields);
}

void Session::Print(const Answer& a)
{
    if (m_options.json) {
        JsonObject line;
        line.Text("command", a.command).Bool("ok", a.ok());
        if (!a.ok())
            line.Text("error", ErrorName(a.error)).Append(a.cause).Text("message", a.text);
        line.Append(a.fields);
        Write(stdout, line.str() + "\n");
        return;
    }
    // Text mode prints nothing here, while in JSON mode an answer without text still gets its
    // line.
    if (a.text.empty())
        return;
    // A missing library is skctl's trouble, not the command's.
    std::string prefix = a.error == ErrorKind::NoLibrary ? "skctl" : a.command;
    Write(a.ok() || a.report ? stdout : stderr, prefix + ": " + a.text + "\n");
}

}  // namespace skctl
