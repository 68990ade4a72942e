#pragma once
// skctl run as a user runs it, but kept in hand while it runs: its output read as it comes, its
// input written when the test wants, Ctrl-C sent to it, and every client it launched reaped.
#include <windows.h>

#include <memory>
#include <string>
#include <vector>

namespace skctltest {

std::string SkctlPath();

// True when this process runs under Wine.
bool UnderWine();

// A pattern for the lines that follow status when clients this session does not hold run (those of
// other tests), or for nothing.
extern const std::string UNHELD_CLIENTS;

// An environment variable of this process (so of the skctl it starts) set while it lives, then
// as it was before.
class EnvironmentVariable {
public:
    EnvironmentVariable(const char* name, const char* value) : m_name(name)
    {
        const DWORD size = GetEnvironmentVariableA(name, nullptr, 0);  // with its zero; 0 when unset
        if (size > 0) {
            m_before.resize(size);
            const DWORD length = GetEnvironmentVariableA(name, m_before.data(), size);
            m_wasSet = length < size;
            m_before.resize(m_wasSet ? length : 0);
        }
        SetEnvironmentVariableA(name, value);
    }
    ~EnvironmentVariable() { SetEnvironmentVariableA(m_name, m_wasSet ? m_before.c_str() : nullptr); }
    EnvironmentVariable(const EnvironmentVariable&) = delete;
    EnvironmentVariable& operator=(const EnvironmentVariable&) = delete;

private:
    const char* m_name;
    bool m_wasSet = false;
    std::string m_before;
};

// Sets SKARLO_LOG for the clients launched while it lives (skctl passes its environment on) and
// reads back the ids they recorded.
class ClientRecord {
public:
    ClientRecord();
    ~ClientRecord();
    ClientRecord(const ClientRecord&) = delete;
    ClientRecord& operator=(const ClientRecord&) = delete;

    // The ids of the clients that have started, in order.
    std::vector<DWORD> StartedPids() const;
    // The id of the one client that has started, as text; "" (and a test failure) otherwise.
    std::string OnlyClient() const;

private:
    std::string m_path;
};

class SkctlProcess {
public:
    enum class Stdin {
        Pipe,  // written by Input() and CloseInput()
        Nul,   // the NUL device: a character device, but no console
        Console,  // skctl's own console, typed into by Type()
    };
    // Starts the build's skctl with `args` (a command line tail) on a console of its own, output on
    // pipes.
    explicit SkctlProcess(const std::string& args, Stdin input = Stdin::Pipe);
    // Starts the skctl at `program` (a UTF-16 path, so any folder) with `args` (UTF-8).
    SkctlProcess(const std::wstring& program, const std::string& args, Stdin input = Stdin::Pipe);
    // Reaps whatever skctl or its clients left running.
    ~SkctlProcess();
    SkctlProcess(const SkctlProcess&) = delete;
    SkctlProcess& operator=(const SkctlProcess&) = delete;

    bool started() const { return m_process != nullptr; }
    DWORD pid() const { return m_pid; }
    void Input(const std::string& text);
    // Types `text` (ASCII; "\n" is the Enter key) into skctl's console (Stdin::Console).
    bool Type(const std::string& text);
    void CloseInput();
    // Waits (loosely bounded) until stdout or stderr holds `text`.
    bool WaitForOut(const std::string& text, DWORD timeoutMs = 20000) const;
    bool WaitForErr(const std::string& text, DWORD timeoutMs = 20000) const;
    // Sends Ctrl-C to skctl's console.
    bool SendCtrlC();
    // Waits for skctl's end; its exit code, or STILL_ACTIVE when it did not end in time.
    DWORD Finish(DWORD timeoutMs = 60000);
    // Ends skctl at once, as a host that is killed ends; true once it has ended.
    bool Kill();
    // Output so far, line ends as \n.
    std::string out() const;
    std::string err() const;

    // Terminates the clients that skctl launched and that still run; returns their ids.
    std::vector<DWORD> ReapClients();

private:
    struct Stream;  // a pipe and what has been read from it, shared with its reader thread

    HANDLE m_process = nullptr;
    DWORD m_pid = 0;
    HANDLE m_input = nullptr;
    std::shared_ptr<Stream> m_out, m_err;
};

}  // namespace skctltest
