#include "Session.h"

#include "Architecture.h"
#include "Text.h"
#include "commands/CommandTable.h"
#include "base/StopCommand.h"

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

int ExitStatusOf(ErrorKind kind)
{
    switch (kind) {
    case ErrorKind::None: return EXIT_OK;
    case ErrorKind::Failed: return EXIT_FAILED;
    case ErrorKind::Usage: return EXIT_USAGE;
    case ErrorKind::NoLibrary: return EXIT_NO_LIBRARY;
    }
    return EXIT_FAILED;
}

Session::Session(SessionOptions options) : m_options(std::move(options)), m_clients(CLIENT_EXE_NAME) {}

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
    if (std::string usage = UsageError(command); !usage.empty())
        a.Fail(ErrorKind::Usage, usage);
    else
        RunCommand(*FindCommand(a.command), *this, a, Args(command.begin() + 1, command.end()));
    Print(a);
    return a.error;
}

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

bool Session::LoadLibraryOnce(std::string& error)
{
    if (m_lib != nullptr)
        return true;
    const std::wstring path = WideFromUtf8(m_options.libraryPath);
    m_library = std::make_unique<skcontrol::Library>(path, m_options.libraryPath);
    if (!m_library->loaded()) {
        error = m_library->loadError() == 0 ? m_library->error()
                                            : LoadFailureText(m_options.libraryPath, m_library->loadError(),
                                                              GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES,
                                                              THIS_IS_64_BIT);
        m_library.reset();
        return false;
    }
    m_lib = &m_library->exports();
    return true;
}

bool Session::NeedLibrary(Answer& a)
{
    std::string error;
    if (LoadLibraryOnce(error))
        return true;
    a.Fail(ErrorKind::NoLibrary, error + "; skctl doctor checks what the library needs");
    return false;
}

// The library answers 1 to everything before init; a command that needs a control object makes
// one for the device at index 0 of the device manager's list, as a bare init would, and says so.
bool Session::NeedControl(Answer& a)
{
    if (!NeedLibrary(a))
        return false;
    if (m_control.initialised)
        return true;
    Answer made;
    made.command = "init";
    NewControlObject(nullptr);
    Failure why = m_control.initialised ? Failure() : LastFailure();
    if (m_control.initialised)
        made.text = "control object ready (device at index 0; made for " + a.command + ", none existed)";
    else
        FailWith(made, why, "no control object");
    made.fields.Null("device").Bool("implicit", true);
    Print(made);
    if (!m_control.initialised)
        FailWith(a, why, "no control object");
    return m_control.initialised;
}

bool Session::NewControlObject(const std::string* device)
{
    // A new control object knows nothing of a client the old one held.
    m_control = ControlState();
    const std::wstring wide = device ? WideFromUtf8(*device) : std::wstring();
    if (m_lib->InitW)
        m_control.initialised = m_lib->InitW(device ? wide.c_str() : nullptr) == 0;
    else {
        const std::string ansi = NarrowFrom(wide, CP_ACP);
        m_control.initialised = m_lib->Init(device ? ansi.c_str() : nullptr) == 0;
    }
    m_control.device = device ? *device : std::string();
    return m_control.initialised;
}

bool Session::CannotNameDevice(const std::string& device) const
{
    return m_lib->InitW == nullptr && !FitsCodePage(WideFromUtf8(device), GetACP());
}

std::string Session::ClientName() const
{
    return m_control.heldPid ? "the client (process " + std::to_string(m_control.heldPid) + ")"
                             : std::string("the client");
}

std::vector<DWORD> Session::HeldClients()
{
    if (m_lib == nullptr || !m_control.initialised || Done() != 0)
        return {};
    if (m_control.heldPid)
        return {m_control.heldPid};
    return m_clients.Running();
}

std::wstring Session::ClientProgram() const
{
    return FolderOf(WideFromUtf8(m_options.libraryPath)) + WideFromUtf8(CLIENT_EXE_NAME);
}

std::string Session::UnheldClientsText(JsonObject& fields)
{
    const std::vector<ProgramProcess> unheld = ProcessesOfProgram(ClientProgram(), HeldClients());
    std::string ids, items, lines;
    for (const ProgramProcess& process : unheld) {
        const StopCommand stop = StopCommandFor({process.pid});
        lines += "\n  process " + std::to_string(process.pid) + " (" + StarterText(process) + "): " + stop.windows;
        if (!stop.posix.empty())
            lines += "\n    in a POSIX shell: " + stop.posix;
        JsonObject item;
        item.Int("pid", process.pid).Int("starter_pid", process.starterPid).Bool("starter_running", process.starterRunning);
        item.Text("fix", stop.windows);
        if (stop.posix.empty())
            item.Null("fix_posix");
        else
            item.Text("fix_posix", stop.posix);
        ids += (ids.empty() ? "" : ",") + std::to_string(process.pid);
        items += (items.empty() ? "" : ",") + item.str();
    }
    fields.Raw("untracked_pids", "[" + ids + "]").Raw("untracked", "[" + items + "]");
    if (unheld.empty())
        return std::string();
    const std::string count = unheld.size() == 1 ? std::string("1 ") + CLIENT_EXE_NAME + " runs"
                                                 : std::to_string(unheld.size()) + " " + CLIENT_EXE_NAME + " processes run";
    return "; " + count + " from this library's folder that this session does not hold (the library neither sees " +
           "nor ends " + (unheld.size() == 1 ? "it" : "them") + "; end " + (unheld.size() == 1 ? "it" : "each") +
           " with the command shown):" + lines;
}

int Session::Done()
{
    int done = 0;
    if (m_lib->IsDone(&done) != 0)
        return -1;
    if (done)
        m_control.heldPid = 0;
    return done;
}

Failure Session::LastFailure() const
{
    Failure why;
    // The UTF-16 account names a folder or a device exactly; an older library gives only the ANSI one.
    skcontrol::WideLastFailure wide;
    if (skcontrol::ReadLastFailure(*m_lib, wide)) {
        why.known = true;
        why.last.cause = wide.cause;
        why.last.systemCode = wide.systemCode;
        why.last.text = Utf8FromWide(wide.text);
        return why;
    }
    why.known = skcontrol::ReadLastFailure(*m_lib, why.last);
    why.last.text = Utf8FromAnsi(why.last.text);
    return why;
}

std::string Session::CauseText(const Failure& why)
{
    std::string text = std::string(skcontrol::CauseName(why.last.cause)) + ": " + why.last.text;
    // The library's text names its system code; a text cut short (no memory left) may not.
    if (why.last.systemCode != 0 && why.last.text.empty())
        text += "(system code " + std::to_string(why.last.systemCode) + ")";
    return text;
}

void Session::FailWith(Answer& a, const Failure& why, const std::string& fallback) const
{
    a.Fail(ErrorKind::Failed, "failed: " + (why.known ? CauseText(why) : fallback));
    a.cause = CauseFields(why);
}

JsonObject Session::CauseFields(const Failure& why)
{
    JsonObject fields;
    if (why.known)
        fields.Text("cause", skcontrol::CauseName(why.last.cause))
            .Int("cause_code", why.last.cause)
            .Int("system_code", why.last.systemCode)
            .Text("detail", why.last.text);
    return fields;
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
    if (a.text.empty())
        return;
    // A missing library is skctl's trouble, not the command's.
    std::string prefix = a.error == ErrorKind::NoLibrary ? "skctl" : a.command;
    Write(a.ok() || a.report ? stdout : stderr, prefix + ": " + a.text + "\n");
}

std::string Session::ClientsLeftText(const LaunchedClients& clients)
{
    std::string text;
    for (DWORD pid : clients.Running()) {
        const StopCommand stop = StopCommandFor({pid});
        text += "skctl: the client " + std::string(CLIENT_EXE_NAME) + " (process " + std::to_string(pid) +
                ") is still running; stop it with: " + stop.windows + "\n";
        if (!stop.posix.empty())
            text += "  in a POSIX shell: " + stop.posix + "\n";
    }
    return text;
}

}  // namespace skctl
