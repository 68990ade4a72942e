/*
 * Starts a child process with its standard streams on pipes, gives it its input, waits for its end
 * or the timeout, and returns its exit code and output. Narrow command lines are widened first and
 * then take the same path as wide ones. Two threads read the output while the caller writes and
 * waits, because a child stalls once it fills a pipe that nobody reads; both are joined before the
 * collected text is used. The prompt runner builds on this and repeats a run when cmd reports that
 * it could not start a program which does exist.
 */
#include "support/ChildProcess.h"

#include "support/Processes.h"
#include "support/WineLaunch.h"

#include <windows.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace sktest {

namespace {
// Closes whatever is still open on every return. A handle closed earlier must be set to null, or
// it would be closed twice, and by then its value may belong to another object.
struct Pipe {
    HANDLE read = nullptr, write = nullptr;
    ~Pipe()
    {
        if (read) CloseHandle(read);
        if (write) CloseHandle(write);
    }
};

// Reads until the pipe breaks, which happens when the last copy of its write end is closed. The
// count it then raises lets RunChild see that a reader is done without blocking in join.
void Drain(HANDLE h, std::string& into, std::atomic<int>& ended)
{
    char buf[4096];
    DWORD got = 0;
    while (ReadFile(h, buf, sizeof(buf), &got, nullptr) && got > 0)
        into.append(buf, got);
    ++ended;
}
}  // namespace

ChildResult RunChild(const std::string& commandLine, const std::string& input, unsigned long timeoutMs)
{
    // What CreateProcessA does with its command line.
    int length = MultiByteToWideChar(CP_ACP, 0, commandLine.data(), int(commandLine.size()), nullptr, 0);
    // The first call only measured. It was given the text's length, so no terminating null is
    // counted, and an empty line stays empty.
    std::wstring wide(length > 0 ? size_t(length) : 0, L'\0');
    if (length > 0)
        MultiByteToWideChar(CP_ACP, 0, commandLine.data(), int(commandLine.size()), wide.data(), length);
    return RunChild(wide, input, timeoutMs);
}

ChildResult RunChild(const std::wstring& commandLine, const std::string& input, unsigned long timeoutMs,
                     const std::wstring& desktop)
{
    ChildResult result;
    SECURITY_ATTRIBUTES inherit{sizeof(inherit), nullptr, TRUE};
    Pipe in, out, err;
    if (!CreatePipe(&in.read, &in.write, &inherit, 0) || !CreatePipe(&out.read, &out.write, &inherit, 0) ||
        !CreatePipe(&err.read, &err.write, &inherit, 0))
        return result;
    // Our ends stay with us.
    SetHandleInformation(in.write, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(out.read, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(err.read, HANDLE_FLAG_INHERIT, 0);

    STARTUPINFOW si{};
    si.cb = sizeof(si);
    std::wstring desktopName = desktop;
    si.lpDesktop = desktopName.empty() ? nullptr : desktopName.data();
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = in.read;
    si.hStdOutput = out.write;
    si.hStdError = err.write;
    PROCESS_INFORMATION pi{};
    // CreateProcessW may write into its command line, so it gets a writable copy with its own
    // terminator.
    std::vector<wchar_t> cmd(commandLine.begin(), commandLine.end());
    cmd.push_back(L'\0');
    const bool launched = LaunchAllowingWineRefusals(commandLine, [&] {
        return CreateProcessW(nullptr, cmd.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr, nullptr, &si, &pi);
    });
    if (!launched) {
        result.startError = GetLastError();
        return result;
    }
    result.started = true;
    CloseHandle(pi.hThread);
    // The child holds its own copies of these ends. If our write ends stayed open, the readers
    // would never see the output end, even after the child is gone.
    CloseHandle(in.read), in.read = nullptr;
    CloseHandle(out.write), out.write = nullptr;
    CloseHandle(err.write), err.write = nullptr;

    std::atomic<int> drained{0};
    std::thread outReader(Drain, out.read, std::ref(result.out), std::ref(drained));
    std::thread errReader(Drain, err.read, std::ref(result.err), std::ref(drained));
    DWORD written = 0;
    if (!input.empty())
        WriteFile(in.write, input.data(), DWORD(input.size()), &written, nullptr);
    // Closing our end is what tells the child that its input is over; a program that reads to the
    // end of input would otherwise wait until the timeout.
    CloseHandle(in.write), in.write = nullptr;

    if (WaitForSingleObject(pi.hProcess, timeoutMs) != WAIT_OBJECT_0)
        EndProcess(pi.hProcess, STILL_ACTIVE);
    // The output ends when its last writer goes: after the child, that may be the console host of
    // a console program the child terminated, which Wine leaves running (see EndOrphanedConsoleHosts).
    for (int waited = 0; drained < 2 && waited < 2000; waited += 10)
        Sleep(10);
    // A reader still waiting here would block the join below for as long as some other process
    // keeps the pipe open.
    if (drained < 2)
        EndOrphanedConsoleHosts();
    outReader.join();
    errReader.join();
    GetExitCodeProcess(pi.hProcess, &result.exitCode);
    // The raw copies are taken before the line ends are changed, and after the joins, when no
    // thread appends any more.
    result.rawOut = result.out;
    result.rawErr = result.err;
    // Text-mode output ends its lines with CR LF; the tests compare lines.
    for (std::string* text : {&result.out, &result.err}) {
        // Only the CR is erased, so "a\r\nb" becomes "a\nb" and a lone CR stays. Each search
        // starts from the front again, so "\r\r\n" loses both its CRs.
        std::string::size_type at;
        while ((at = text->find("\r\n")) != std::string::npos)
            text->erase(at, 1);
    }
    CloseHandle(pi.hProcess);
    return result;
}

namespace {

// cmd's exit code for a command it could not start.
constexpr unsigned long CMD_UNKNOWN_COMMAND = 9009;

// The file of the line's first program: a path as it stands, a bare name on the search path.
bool FirstProgramExists(const std::wstring& line)
{
    // A quoted program runs to its closing quote, so "C:\a b\x.exe" keeps its space; an unquoted
    // one ends at the first blank, tab or quote, so taskkill /f gives taskkill.
    std::wstring program;
    if (!line.empty() && line[0] == L'"')
        program = line.substr(1, line.find(L'"', 1) - 1);
    else
        program = line.substr(0, line.find_first_of(L" \t"));
    if (program.find_first_of(L"\\/:") != std::wstring::npos) {
        const DWORD attributes = GetFileAttributesW(program.c_str());
        return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
    }
    wchar_t found[MAX_PATH];
    // The .exe is added only to a name without an extension. A name that isn't found makes cmd's
    // 9009 a true answer, and the line isn't run again.
    return !program.empty() && SearchPathW(nullptr, program.c_str(), L".exe", MAX_PATH, found, nullptr) > 0;
}

}  // namespace

ChildResult RunAtPrompt(const std::wstring& cmdLine, const std::wstring& line, unsigned long timeoutMs)
{
    // Counts the runs from 1. Run number WINE_REFUSAL_RETRIES + 1 is the last, and its result is
    // returned whatever its exit code.
    for (int retry = 1;; ++retry) {
        ChildResult result = RunChild(cmdLine, "", timeoutMs);
        if (result.exitCode != CMD_UNKNOWN_COMMAND || retry > WINE_REFUSAL_RETRIES || !FirstProgramExists(line))
            return result;
        std::fprintf(stderr, "test launcher: cmd could not start the first program of a line whose program exists "
                             "(exit code 9009, Wine's refusal); running it again (%d of %d): %s\n",
                     retry, WINE_REFUSAL_RETRIES, LaunchedName(cmdLine).c_str());
        std::fflush(stderr);
    }
}

ChildResult RunAtPrompt(const std::string& cmdLine, const std::string& line, unsigned long timeoutMs)
{
    return RunAtPrompt(WideFromAnsi(cmdLine.c_str()), WideFromAnsi(line.c_str()), timeoutMs);
}

}  // namespace sktest
