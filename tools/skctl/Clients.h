#pragma once
// The clients that the library launched from this process, each held by a handle of skctl's own,
// so its id cannot pass to another process and its exit code stays readable after it ends. The
// library gives that handle (SKControlGetClientProcess); a library older than that export does
// not say which process it started, and then a process snapshot finds them: the processes whose
// parent is skctl and whose program is the client's.
#include "internal/SKUniqueResource.h"

#include <windows.h>

#include <mutex>
#include <string>
#include <vector>

namespace skctl {

// A running process of one program file, and the process that started it.
struct ProgramProcess {
    DWORD pid = 0;
    DWORD starterPid = 0;
    bool starterRunning = false;  // the starter still runs (its id not since passed to a newer process)
};

// The running processes whose image is the file `program` (a full UTF-16 path), whoever started
// them, but for those in `except`.
std::vector<ProgramProcess> ProcessesOfProgram(const std::wstring& program, const std::vector<DWORD>& except);

// "its starter, process 300, has ended", or "started by process 300, which still runs".
std::string StarterText(const ProgramProcess& process);

class LaunchedClients {
public:
    explicit LaunchedClients(std::string exeName) : m_exeName(std::move(exeName)) {}
    ~LaunchedClients() = default;
    LaunchedClients(const LaunchedClients&) = delete;
    LaunchedClients& operator=(const LaunchedClients&) = delete;

    // Takes up the process of the library's most recent launch, by the handle the library gave
    // (owned from now on); returns its id, 0 when the handle names no process.
    DWORD Take(HANDLE process);
    // For a library without SKControlGetClientProcess: takes up the clients started since the last
    // look; returns the id of one of them (the library launches one at a time), or 0 when there is none.
    DWORD LookForNew();
    // The ids of the clients still running. Safe from another thread (the Ctrl-C handler).
    std::vector<DWORD> Running() const;
    // Waits up to waitMs for client `pid` to end; true with its exit code once it has.
    bool ExitCode(DWORD pid, DWORD waitMs, DWORD& exitCode) const;

private:
    struct Client {
        DWORD pid;
        sk::UniqueHandle process;
    };
    std::string m_exeName;
    mutable std::mutex m_mutex;
    std::vector<Client> m_clients;
};

}  // namespace skctl
