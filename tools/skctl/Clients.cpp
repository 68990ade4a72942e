#include "Clients.h"

#include <tlhelp32.h>

namespace skctl {

std::vector<DWORD> ProcessesNamed(const std::string& exeName)
{
    std::vector<DWORD> pids;
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        return pids;
    PROCESSENTRY32 entry{};
    entry.dwSize = sizeof(entry);
    for (BOOL more = Process32First(snapshot, &entry); more; more = Process32Next(snapshot, &entry))
        if (lstrcmpiA(entry.szExeFile, exeName.c_str()) == 0)
            pids.push_back(entry.th32ProcessID);
    CloseHandle(snapshot);
    return pids;
}

LaunchedClients::~LaunchedClients()
{
    for (const Client& c : m_clients)
        CloseHandle(c.process);
}

DWORD LaunchedClients::LookForNew()
{
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        return 0;
    FILETIME ownCreation{}, unused{};
    GetProcessTimes(GetCurrentProcess(), &ownCreation, &unused, &unused, &unused);
    DWORD newest = 0;
    std::lock_guard<std::mutex> lock(m_mutex);
    PROCESSENTRY32 entry{};
    entry.dwSize = sizeof(entry);
    for (BOOL more = Process32First(snapshot, &entry); more; more = Process32Next(snapshot, &entry)) {
        if (entry.th32ParentProcessID != GetCurrentProcessId() || lstrcmpiA(entry.szExeFile, m_exeName.c_str()) != 0)
            continue;
        bool known = false;
        for (const Client& c : m_clients)
            known = known || c.pid == entry.th32ProcessID;
        if (known)
            continue;
        HANDLE process = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, entry.th32ProcessID);
        if (process == nullptr)
            continue;
        // A process older than skctl names an earlier process that had skctl's id as its parent.
        FILETIME creation{};
        if (!GetProcessTimes(process, &creation, &unused, &unused, &unused) ||
            CompareFileTime(&creation, &ownCreation) < 0) {
            CloseHandle(process);
            continue;
        }
        m_clients.push_back({entry.th32ProcessID, process});
        newest = entry.th32ProcessID;
    }
    CloseHandle(snapshot);
    return newest;
}

std::vector<DWORD> LaunchedClients::Running() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<DWORD> running;
    for (const Client& c : m_clients)
        if (WaitForSingleObject(c.process, 0) == WAIT_TIMEOUT)
            running.push_back(c.pid);
    return running;
}

bool LaunchedClients::ExitCode(DWORD pid, DWORD waitMs, DWORD& exitCode) const
{
    HANDLE process = nullptr;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (const Client& c : m_clients)
            if (c.pid == pid)
                process = c.process;
    }
    return process != nullptr && WaitForSingleObject(process, waitMs) == WAIT_OBJECT_0 &&
           GetExitCodeProcess(process, &exitCode);
}

}  // namespace skctl
