// skctl: a command-line host for SKControl.dll. One run holds one control object, so the
// commands of a session run in one process: given as arguments ("init ; start ; stop") or read
// line by line from standard input.
#include "Session.h"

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

std::string OwnFolder()
{
    char path[MAX_PATH];
    DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string folder(path, length);
    return folder.substr(0, folder.find_last_of("\\/") + 1);
}

std::string UsageText()
{
    return "usage: skctl [--json] [--echo] [command [arguments] [; command ...]]\n"
           "Runs commands against SKControl.dll from skctl's folder, in one session: those given as\n"
           "arguments, or else the lines of standard input (with a prompt on a terminal).\n"
           "\n"
           "commands (separate them with ';'; quote the sequence for a shell):\n" +
           skctl::Session::CommandsHelp() +
           "\n"
           "options:\n"
           "  --json               one JSON object per command, one per line (JSON Lines)\n"
           "  --echo               show each command before its answer\n"
           "  -h, --help           this text\n"
           "  --version            skctl's version\n"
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
    skctl::Write(stderr, "skctl: interrupted\n" + (g_clients ? skctl::Session::ClientsLeftText(*g_clients) : ""));
    ExitProcess(skctl::EXIT_INTERRUPTED);
}

bool IsTerminal(FILE* stream) { return _isatty(_fileno(stream)) != 0; }

// The code page for human output: a console's own (UTF-8, say); a file or pipe gets the ANSI bytes.
unsigned TextCodePage()
{
    DWORD mode = 0;
    if (!GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode))
        return 0;
    UINT cp = GetConsoleOutputCP();
    return cp == GetACP() ? 0 : cp;
}

}  // namespace

int main(int argc, char** argv)
{
    skctl::SessionOptions options;
    std::vector<std::string> words;
    for (int i = 1; i < argc; ++i) {
        std::string w = argv[i];
        if (w == "--json") {
            options.json = true;
        } else if (w == "--echo") {
            options.echo = true;
        } else if (w == "--help" || w == "-h") {
            std::fputs(UsageText().c_str(), stdout);
            return skctl::EXIT_OK;
        } else if (w == "--version") {
            std::printf("skctl %s\n", SKCTL_VERSION);
            return skctl::EXIT_OK;
        } else if (w.size() > 2 && w.compare(0, 2, "--") == 0 && w.find(';') == std::string::npos) {
            std::fprintf(stderr, "skctl: unknown option \"%s\" (try: skctl --help)\n", w.c_str());
            return skctl::EXIT_USAGE;
        } else {
            words.push_back(w);
        }
    }
    bool errTerminal = IsTerminal(stderr);
    options.progress = errTerminal          ? skctl::ProgressStyle::InPlace
                       : options.json       ? skctl::ProgressStyle::None
                                            : skctl::ProgressStyle::Line;
    options.textCodePage = options.json ? 0 : TextCodePage();
    options.libraryPath = OwnFolder() + "SKControl.dll";

    // The host's duty: COM on the thread that asks the device manager.
    HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);

    skctl::Session session(options);
    g_clients = &session.clients();
    SetConsoleCtrlHandler(OnConsoleControl, TRUE);

    int exitStatus = skctl::EXIT_OK;
    if (!words.empty()) {
        for (const Command& cmd : skctl::SplitCommands(words)) {
            ErrorKind kind = session.Run(cmd);
            exitStatus = std::max(exitStatus, skctl::ExitStatusOf(kind));
            if (kind == ErrorKind::Usage || kind == ErrorKind::NoLibrary || session.Quit())
                break;
        }
    } else {
        bool interactive = IsTerminal(stdin);
        std::string line;
        while (!session.Quit()) {
            if (interactive)
                skctl::Write(stdout, "skctl> ");
            if (!std::getline(std::cin, line))
                break;
            bool stop = false;
            for (const Command& cmd : skctl::ParseLine(line)) {
                ErrorKind kind = session.Run(cmd);
                // At the prompt a typo is reported and the session goes on; a script stops at it.
                if (kind == ErrorKind::Usage && interactive)
                    break;
                exitStatus = std::max(exitStatus, skctl::ExitStatusOf(kind));
                if ((stop = kind == ErrorKind::Usage || kind == ErrorKind::NoLibrary || session.Quit()))
                    break;
            }
            if (stop)
                break;
        }
    }
    SetConsoleCtrlHandler(OnConsoleControl, FALSE);
    skctl::Write(stderr, skctl::Session::ClientsLeftText(session.clients()));
    if (SUCCEEDED(com))
        CoUninitialize();
    return exitStatus;
}
