#pragma once
// The clients that the library launched from this process. The library does not say which
// process it started, so skctl looks for them itself: a process snapshot lists the processes
// whose parent is skctl and whose program is the client's; each is opened at once, so its id
// cannot pass to another process and its exit code stays readable after it ends.
#include <windows.h>

#include <mutex>
#include <string>
#include <vector>

namespace skctl {

// The ids of every running process whose program is `exeName`, whoever started it.
std::vector<DWORD> ProcessesNamed(const std::string& exeName);

class LaunchedClients {
public:
    explicit LaunchedClients(std::string exeName) : m_exeName(std::move(exeName)) {}
    ~LaunchedClients();
    LaunchedClients(const LaunchedClients&) = delete;
    LaunchedClients& operator=(const LaunchedClients&) = delete;

    // Takes up the clients started since the last look; returns the id of one of them (the library
    // launches one at a time), or 0 when there is none.
    DWORD LookForNew();
    // The ids of the clients still running. Safe from another thread (the Ctrl-C handler).
    std::vector<DWORD> Running() const;
    // Waits up to waitMs for client `pid` to end; true with its exit code once it has.
    bool ExitCode(DWORD pid, DWORD waitMs, DWORD& exitCode) const;

private:
    struct Client {
        DWORD pid;
        HANDLE process;
    };
    std::string m_exeName;
    mutable std::mutex m_mutex;
    std::vector<Client> m_clients;
};

}  // namespace skctl
