#include "SkctlHarness.h"

#include "support/TestPaths.h"
#include "support/WineLaunch.h"

#include <gtest/gtest.h>

#include <tlhelp32.h>

#include <fstream>
#include <mutex>
#include <thread>
#include <sstream>

namespace skctltest {

namespace {

// Gives the output as many UTF-16 units as the input has bytes, which is enough because no byte
// yields more than one unit. The second resize cuts to the count really written; an empty or
// failed conversion returns 0 and so gives an empty string.
std::wstring Wide(const std::string& text, UINT codePage)
{
    std::wstring wide(text.size(), L'\0');
    wide.resize(MultiByteToWideChar(codePage, 0, text.data(), int(text.size()), wide.data(), int(wide.size())));
    return wide;
}

std::string WithoutCarriageReturns(std::string text)
{
    std::string::size_type at;
    // The search starts again from the front after each erasure, so "a\r\r\n" becomes "a\r\n" and
    // then "a\n". A carriage return with no line feed after it stays.
    while ((at = text.find("\r\n")) != std::string::npos)
        text.erase(at, 1);
    return text;
}

}  // namespace

// The reader thread owns the read end and may outlive the process object: a program that
// inherited the pipe (the Wine desktop, started by a client) can hold it open for a while.
struct SkctlProcess::Stream {
    HANDLE pipe = nullptr;
    std::mutex mutex;
    std::string text;
    bool ended = false;

    // Takes the shared pointer by value, so that the stream lives as long as the thread does, even
    // when the SkctlProcess is gone.
    static void Read(std::shared_ptr<Stream> stream)
    {
        char buf[4096];
        DWORD got = 0;
        // The lock is taken only to append, not during the blocking read, so the test can look at
        // the text while the program is silent. The loop ends when the last write end of the pipe
        // is closed and ReadFile fails.
        while (ReadFile(stream->pipe, buf, sizeof(buf), &got, nullptr) && got > 0) {
            std::lock_guard<std::mutex> lock(stream->mutex);
            stream->text.append(buf, got);
        }
        CloseHandle(stream->pipe);
        std::lock_guard<std::mutex> lock(stream->mutex);
        stream->ended = true;
    }
    bool Holds(const std::string& wanted)
    {
        std::lock_guard<std::mutex> lock(mutex);
        return text.find(wanted) != std::string::npos;
    }
    std::string Text()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return WithoutCarriageReturns(text);
    }
    // Waits (loosely bounded) for the end of the output.
    void WaitForEnd(DWORD timeoutMs)
    {
        // Counts its sleeps, not the clock: 5000 ms means at most 250 looks, 20 ms apart. The lock
        // is released before each sleep, or the reader could not set the end mark. A timeout is
        // not reported; the caller reads what has come.
        for (DWORD waited = 0; waited < timeoutMs; waited += 20) {
            {
                std::lock_guard<std::mutex> lock(mutex);
                if (ended)
                    return;
            }
            Sleep(20);
        }
    }
};

// A fragment for a larger regular expression. The closing "?" makes the whole addition optional;
// when it is there, the count line must be followed by at least one line indented by two blanks.
const std::string UNHELD_CLIENTS = "(; [0-9]+ Skarlo\\.exe (runs|processes run) from this library's folder that this "
                                   "session does not hold[^\n]*(\n  [^\n]*)+)?";

bool UnderWine()
{
    // Wine's ntdll exports wine_get_version, which that of Windows lacks.
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll && GetProcAddress(ntdll, "wine_get_version");
}

std::string SkctlPath() { return sktest::ExeFolder() + "skctl.exe"; }

ClientRecord::ClientRecord()
{
    static int counter = 0;
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    // The process id keeps test programs running side by side apart, and the counter keeps apart
    // the records of one program. A file left by an earlier process with the same id is deleted,
    // so its lines are not read as new ones.
    m_path = std::string(temp) + "skctl-clients-" + std::to_string(GetCurrentProcessId()) + "-" +
             std::to_string(++counter) + ".log";
    DeleteFileA(m_path.c_str());
    // The variable belongs to the whole process, so the record made last decides where clients
    // write. The end of a record removes the variable, and does not bring back an earlier value.
    SetEnvironmentVariableA("SKARLO_LOG", m_path.c_str());
}

ClientRecord::~ClientRecord()
{
    SetEnvironmentVariableA("SKARLO_LOG", nullptr);
    DeleteFileA(m_path.c_str());
}

// Takes the id from lines that begin like "1234 start" and passes over other events and lines
// without a leading number. While no client has written the file there is nothing to read, and the
// list is empty.
std::vector<DWORD> ClientRecord::StartedPids() const
{
    std::vector<DWORD> pids;
    std::ifstream file(m_path);
    std::string line;
    while (std::getline(file, line)) {
        std::istringstream fields(line);
        DWORD pid = 0;
        std::string event;
        if (fields >> pid >> event && event == "start")
            pids.push_back(pid);
    }
    return pids;
}

std::string ClientRecord::OnlyClient() const
{
    const std::vector<DWORD> pids = StartedPids();
    EXPECT_EQ(pids.size(), 1u);
    return pids.size() == 1 ? std::to_string(pids[0]) : std::string();
}

SkctlProcess::SkctlProcess(const std::string& args, Stdin input) : SkctlProcess(Wide(SkctlPath(), CP_ACP), args, input)
{
}

SkctlProcess::SkctlProcess(const std::wstring& program, const std::string& args, Stdin input)
{
    m_out = std::make_shared<Stream>();
    m_err = std::make_shared<Stream>();
    SECURITY_ATTRIBUTES inherit{sizeof(inherit), nullptr, TRUE};
    HANDLE inRead = nullptr, outWrite = nullptr, errWrite = nullptr;
    const bool piped = input == Stdin::Pipe;
    // A null standard input of a program with a console of its own is that console's input.
    if (input == Stdin::Console)
        ;
    else if (piped ? !CreatePipe(&inRead, &m_input, &inherit, 0)
                   : (inRead = CreateFileA("NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                                           OPEN_EXISTING, 0, nullptr)) == INVALID_HANDLE_VALUE)
        return;
    if (!CreatePipe(&m_out->pipe, &outWrite, &inherit, 0) || !CreatePipe(&m_err->pipe, &errWrite, &inherit, 0))
        return;
    if (m_input)
        SetHandleInformation(m_input, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(m_out->pipe, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(m_err->pipe, HANDLE_FLAG_INHERIT, 0);

    STARTUPINFOW si{};
    si.cb = sizeof(si);
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = inRead;
    si.hStdOutput = outWrite;
    si.hStdError = errWrite;
    PROCESS_INFORMATION pi{};
    std::wstring commandLine = L"\"" + program + L"\" " + Wide(args, CP_UTF8);
    // A console of its own, so that Ctrl-C can be sent to skctl alone.
    if (sktest::LaunchAllowingWineRefusals(commandLine, [&] {
            return CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE, CREATE_NEW_CONSOLE, nullptr,
                                  nullptr, &si, &pi);
        })) {
        CloseHandle(pi.hThread);
        m_process = pi.hProcess;
        m_pid = pi.dwProcessId;
    }
    if (inRead)
        CloseHandle(inRead);
    CloseHandle(outWrite);
    CloseHandle(errWrite);
    std::thread(Stream::Read, m_out).detach();
    std::thread(Stream::Read, m_err).detach();
}

SkctlProcess::~SkctlProcess()
{
    // The order matters: the end of its input lets a skctl that reads the pipe finish by itself,
    // termination comes only after ten seconds, and the clients are reaped while the process
    // handle is still open.
    CloseInput();
    if (m_process && Finish(10000) == STILL_ACTIVE)
        TerminateProcess(m_process, STILL_ACTIVE);
    ReapClients();
    if (m_process)
        CloseHandle(m_process);
}

void SkctlProcess::Input(const std::string& text)
{
    DWORD written = 0;
    if (m_input)
        WriteFile(m_input, text.data(), DWORD(text.size()), &written, nullptr);
}

bool SkctlProcess::Type(const std::string& text)
{
    // A process can be attached to one console only, so its own is given up first. It is not taken
    // back: after this call the test program has no console.
    FreeConsole();
    if (!AttachConsole(m_pid))
        return false;
    // CONIN$ names the input of the console now attached, whatever the standard handles of the
    // test program are.
    HANDLE console = CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                 OPEN_EXISTING, 0, nullptr);
    bool typed = console != INVALID_HANDLE_VALUE;
    for (char c : text) {
        INPUT_RECORD keys[2]{};
        // Each character is a key pressed and then released. A line feed is sent as Enter, with a
        // carriage return as its character: "ab\n" makes six records in three writes. After one
        // failed write no more are tried.
        for (int i = 0; i < 2; ++i) {
            keys[i].EventType = KEY_EVENT;
            keys[i].Event.KeyEvent.bKeyDown = i == 0;
            keys[i].Event.KeyEvent.wRepeatCount = 1;
            keys[i].Event.KeyEvent.uChar.UnicodeChar = c == '\n' ? L'\r' : wchar_t(c);
            keys[i].Event.KeyEvent.wVirtualKeyCode = c == '\n' ? VK_RETURN : 0;
        }
        DWORD written = 0;
        typed = typed && WriteConsoleInputW(console, keys, 2, &written) && written == 2;
    }
    if (console != INVALID_HANDLE_VALUE)
        CloseHandle(console);
    FreeConsole();
    return typed;
}

void SkctlProcess::CloseInput()
{
    if (m_input)
        CloseHandle(m_input);
    // Cleared so that a second call does nothing; the destructor calls this again after a test
    // has.
    m_input = nullptr;
}

namespace {
// A template because SkctlProcess::Stream is private: a free function cannot name the type but can
// deduce it.
template <class Stream>
bool WaitForText(Stream& stream, const std::string& text, DWORD timeoutMs)
{
    // The text is looked at before the time, so a timeout of 0 still gives one look, and 40 gives
    // looks at 0, 20 and 40 ms.
    for (DWORD waited = 0;; waited += 20) {
        if (stream.Holds(text))
            return true;
        if (waited >= timeoutMs)
            return false;
        Sleep(20);
    }
}
}  // namespace

bool SkctlProcess::WaitForOut(const std::string& text, DWORD timeoutMs) const { return WaitForText(*m_out, text, timeoutMs); }
bool SkctlProcess::WaitForErr(const std::string& text, DWORD timeoutMs) const { return WaitForText(*m_err, text, timeoutMs); }

bool SkctlProcess::SendCtrlC()
{
    // Join skctl's console for the moment of the event, ignoring it ourselves.
    FreeConsole();
    if (!AttachConsole(m_pid))
        return false;
    // Must come before the event: group 0 means every process on the console, and this one is on
    // it now.
    SetConsoleCtrlHandler(nullptr, TRUE);
    BOOL sent = GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0);
    FreeConsole();
    // The event reaches the handler on a thread of its own; let it pass before Ctrl-C counts again.
    Sleep(500);
    SetConsoleCtrlHandler(nullptr, FALSE);
    return sent != FALSE;
}

DWORD SkctlProcess::Finish(DWORD timeoutMs)
{
    // STILL_ACTIVE also stands for a skctl that was never started, so a test that compares exit
    // codes fails there too.
    if (!m_process || WaitForSingleObject(m_process, timeoutMs) != WAIT_OBJECT_0)
        return STILL_ACTIVE;
    DWORD code = STILL_ACTIVE;
    GetExitCodeProcess(m_process, &code);
    // What skctl wrote last is read before the caller looks.
    m_out->WaitForEnd(5000);
    m_err->WaitForEnd(5000);
    return code;
}

bool SkctlProcess::Kill()
{
    // TerminateProcess only asks for the end, so the wait is what makes a true result mean that
    // the process is gone. The handle stays open for Finish() and ReapClients().
    return m_process && TerminateProcess(m_process, 1) && WaitForSingleObject(m_process, 10000) == WAIT_OBJECT_0;
}

std::string SkctlProcess::out() const { return m_out->Text(); }
std::string SkctlProcess::err() const { return m_err->Text(); }

// Our handle keeps skctl's id from passing to another process, and a client started after skctl
// whose parent has skctl's id is one that skctl started.
std::vector<DWORD> SkctlProcess::ReapClients()
{
    std::vector<DWORD> reaped;
    FILETIME skctlCreation{}, unused{};
    if (!m_process || !GetProcessTimes(m_process, &skctlCreation, &unused, &unused, &unused))
        return reaped;
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        return reaped;
    PROCESSENTRY32 entry{};
    entry.dwSize = sizeof(entry);
    for (BOOL more = Process32First(snapshot, &entry); more; more = Process32Next(snapshot, &entry)) {
        if (entry.th32ParentProcessID != m_pid || lstrcmpiA(entry.szExeFile, "Skarlo.exe") != 0)
            continue;
        // The three rights serve the three uses below: ending the client, waiting for it, and
        // reading its creation time.
        HANDLE client = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE,
                                    entry.th32ProcessID);
        if (!client)
            continue;
        FILETIME creation{};
        // A process older than skctl is the child of an earlier owner of the same id and is left
        // alone. The wait of 0 ms times out only for a process that still runs, so clients that
        // ended by themselves are not reported as reaped.
        if (GetProcessTimes(client, &creation, &unused, &unused, &unused) &&
            CompareFileTime(&creation, &skctlCreation) >= 0 && WaitForSingleObject(client, 0) == WAIT_TIMEOUT) {
            TerminateProcess(client, 1);
            // Waits so that the client has normally ended before its id is returned and the next
            // test looks for running clients.
            WaitForSingleObject(client, 5000);
            reaped.push_back(entry.th32ProcessID);
        }
        CloseHandle(client);
    }
    CloseHandle(snapshot);
    return reaped;
}

}  // namespace skctltest
