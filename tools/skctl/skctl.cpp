// skctl: a command-line host for SKControl.dll. One run holds one control object, so the
// commands of a session run in one process: given as arguments ("init ; start ; stop") or read
// line by line from standard input.
#include "ClientLines.h"
#include "Session.h"
#include "commands/CommandFunctions.h"
#include "commands/CommandTable.h"
#include "Text.h"

#include "internal/SKComOwners.h"

#include <windows.h>
#include <objbase.h>

#include <algorithm>
#include <cstdio>
#include <io.h>
#include <iostream>
#include <string>
#include <vector>

namespace {

using skctl::Command;
using skctl::ErrorKind;

// skctl's folder, UTF-8, from the UTF-16 path: the ANSI form of a folder the code page cannot
// name would be another path.
std::string OwnFolder()
{
    std::wstring path(32768, L'\0');
    DWORD length = GetModuleFileNameW(nullptr, path.data(), DWORD(path.size()));
    path.resize(length);
    return skctl::Utf8FromWide(skctl::FolderOf(path));
}

std::string UsageText()
{
    return "usage: skctl [--json] [--echo] [command [arguments] [; command ...]]\n"
           "Runs commands against SKControl.dll from skctl's folder, in one session: those given as\n"
           "arguments, or else the lines of standard input (with a prompt on a console; a line that\n"
           "starts with # is a comment).\n"
           "\n"
           "commands (separate them with ';'; quote the sequence for a shell):\n" +
           skctl::CommandsHelp() +
           "\n"
           "options:\n" +
           skctl::HelpLine("--json", "one JSON object per command, one per line (JSON Lines)") +
           skctl::HelpLine("--echo", "show each command before its answer") +
           skctl::HelpLine("-h, -?, /?, --help", "this text") +
           skctl::HelpLine("--version", "the command version: skctl's version and the library's") +
           "\n"
           "exit status: 0 all went well, 1 an operation failed, 2 usage error,\n"
           "3 SKControl.dll or its environment missing, 130 interrupted (Ctrl-C)\n";
}

// The Ctrl-C handler runs on a thread of its own while the session may be in a library call.
const skctl::LaunchedClients* g_clients = nullptr;

BOOL WINAPI OnConsoleControl(DWORD event)
{
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT)
        return FALSE;
    skctl::BreakProgressLine();
    skctl::Write(stderr, "skctl: interrupted\n" + (g_clients ? skctl::ClientsLeftText(*g_clients) : ""));
    ExitProcess(skctl::EXIT_INTERRUPTED);
}

// The Ctrl-C handler, set for as long as the session that it reports on lives.
class InterruptHandler {
public:
    explicit InterruptHandler(const skctl::LaunchedClients& clients)
    {
        g_clients = &clients;
        SetConsoleCtrlHandler(OnConsoleControl, TRUE);
    }
    ~InterruptHandler()
    {
        SetConsoleCtrlHandler(OnConsoleControl, FALSE);
        g_clients = nullptr;
    }
    InterruptHandler(const InterruptHandler&) = delete;
    InterruptHandler& operator=(const InterruptHandler&) = delete;
};

bool IsTerminal(FILE* stream) { return _isatty(_fileno(stream)) != 0; }

// Standard input, line by line, as UTF-8. A console is interactive and says what was typed in
// UTF-16; a file, pipe or device (NUL) gives bytes, read as piped input is (Text.h).
class InputLines {
public:
    InputLines() : m_handle(GetStdHandle(STD_INPUT_HANDLE))
    {
        DWORD mode = 0;
        m_console = m_handle != INVALID_HANDLE_VALUE && GetConsoleMode(m_handle, &mode) != FALSE;
    }
    bool interactive() const { return m_console; }

    bool Read(std::string& line)
    {
        if (m_console)
            return ReadConsoleLine(line);
        if (!std::getline(std::cin, line))
            return false;
        // A byte order mark that an editor put before the first line.
        if (m_first && line.compare(0, 3, "\xEF\xBB\xBF") == 0)
            line.erase(0, 3);
        m_first = false;
        line = skctl::Utf8FromInputLine(line, CP_ACP);
        return true;
    }

private:
    bool ReadConsoleLine(std::string& line)
    {
        std::wstring wide;
        wchar_t c = 0;
        DWORD got = 0;
        while (ReadConsoleW(m_handle, &c, 1, &got, nullptr) && got == 1) {
            if (c == L'\n') {
                line = skctl::Utf8FromWide(wide);
                return true;
            }
            wide += c;
        }
        line = skctl::Utf8FromWide(wide);
        return !wide.empty();
    }

    HANDLE m_handle;
    bool m_console = false;
    bool m_first = true;
};

// Runs the commands given as arguments, else the lines of standard input; the exit status.
int RunSession(skctl::Session& session, const std::vector<std::string>& words)
{
    int exitStatus = skctl::EXIT_OK;
    // Runs the commands of the arguments or of one line; false when the session is to end. A line
    // with a usage error anywhere runs none of its commands: at the prompt it is reported and the
    // session goes on, a script (arguments, piped lines) ends at it.
    auto runAll = [&](const skctl::ParsedCommands& parsed, bool interactive) {
        const ErrorKind refused =
            parsed.error.empty() ? session.RefuseLine(parsed.commands) : session.RefuseUsage(parsed.error);
        if (refused != ErrorKind::None) {
            if (!interactive)
                exitStatus = std::max(exitStatus, skctl::ExitStatusOf(refused));
            return interactive;
        }
        for (const Command& cmd : parsed.commands) {
            ErrorKind kind = session.Run(cmd);
            // What only running shows (a missing default client for check-client) ends it as well.
            if (kind == ErrorKind::Usage && interactive)
                return true;
            exitStatus = std::max(exitStatus, skctl::ExitStatusOf(kind));
            if (kind == ErrorKind::Usage || kind == ErrorKind::NoLibrary || session.Quit())
                return false;
        }
        return true;
    };
    if (!words.empty()) {
        runAll(skctl::SplitCommands(words), false);
    } else {
        // A prompt only on a console: NUL and /dev/null are character devices too, but nobody types there.
        InputLines input;
        std::string line;
        while (!session.Quit()) {
            if (input.interactive())
                skctl::Write(stdout, "skctl> ");
            if (!input.Read(line) || !runAll(skctl::ParseLine(line), input.interactive()))
                break;
        }
    }
    return exitStatus;
}

}  // namespace

int wmain(int argc, wchar_t** argv)
{
    skctl::SessionOptions options;
    std::vector<std::string> words;
    std::string badOption;
    bool showVersion = false;
    for (int i = 1; i < argc; ++i) {
        std::string w = skctl::Utf8FromWide(argv[i]);
        if (w == "--json") {
            options.json = true;
        } else if (w == "--echo") {
            options.echo = true;
        } else if (w == "--help" || w == "-h" || w == "-?" || w == "/?") {
            skctl::Write(stdout, UsageText());
            return skctl::EXIT_OK;
        } else if (w == "--version") {
            showVersion = true;
        } else if (w.size() > 2 && w.compare(0, 2, "--") == 0 && w.find(';') == std::string::npos &&
                   !skctl::commands::IsDoctorOption(w)) {
            if (badOption.empty())
                badOption = w;
        } else {
            words.push_back(w);
        }
    }
    bool errTerminal = IsTerminal(stderr);
    options.progress = errTerminal          ? skctl::ProgressStyle::InPlace
                       : options.json       ? skctl::ProgressStyle::None
                                            : skctl::ProgressStyle::Line;
    options.libraryPath = OwnFolder() + "SKControl.dll";

    skctl::Session session(options);
    // An unknown option is a usage error, in JSON too when --json was given.
    if (!badOption.empty())
        return skctl::ExitStatusOf(
            session.RefuseUsage("unknown option \"" + badOption + "\" (try: skctl --help)"));

    // The option is the command, run before any command given.
    if (showVersion)
        words.insert(words.begin(), {"version", ";"});

    // The host's duty: COM on the thread that asks the device manager.
    const sk::ComInitialization com(COINIT_APARTMENTTHREADED);

    int exitStatus = skctl::EXIT_OK;
    {
        const InterruptHandler interrupts(session.clients());
        exitStatus = RunSession(session, words);
    }
    skctl::Write(stderr, skctl::ClientsLeftText(session.clients()));
    return exitStatus;
}
