/*
 * Finds running processes of a client program and keeps handles to those launched from here.
 * ProcessesOfProgram serves for processes of whatever starter: it walks a snapshot, narrows by
 * file name and confirms by file identity. LaunchedClients keeps a list that grows through Take,
 * from a given handle, or LookForNew, from a snapshot; Running and ExitCode then wait on the held
 * handles. One mutex guards that list, since its readers may be on another thread.
 */
#include "Clients.h"

#include <tlhelp32.h>

#include <algorithm>

namespace skctl {

namespace {

// Two paths name one file: the same file of the same volume when both open (another drive letter or
// a different spelling names it too), else the same full path.
bool SameFile(const std::wstring& a, const std::wstring& b)
{
    auto identity = [](const std::wstring& path, BY_HANDLE_FILE_INFORMATION& info) {
        // Access 0 asks for metadata only, which is enough for the file's identity and works on a
        // program that is running.
        const sk::UniqueFile file(CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                              nullptr, OPEN_EXISTING, 0, nullptr));
        return file && GetFileInformationByHandle(file.get(), &info) != FALSE;
    };
    BY_HANDLE_FILE_INFORMATION infoA{}, infoB{};
    if (identity(a, infoA) && identity(b, infoB))
        return infoA.dwVolumeSerialNumber == infoB.dwVolumeSerialNumber &&
               infoA.nFileIndexHigh == infoB.nFileIndexHigh && infoA.nFileIndexLow == infoB.nFileIndexLow;
    // Reached when either file could not be opened or queried; the comparison ignores case, as
    // Windows file names usually do.
    return _wcsicmp(a.c_str(), b.c_str()) == 0;
}

std::wstring ImagePath(HANDLE process)
{
    // Room for the longest path Windows handles, 32767 characters and the terminator. The call
    // changes length from the buffer's size to the characters written, so the resize cuts off the
    // rest.
    std::wstring path(32768, L'\0');
    DWORD length = DWORD(path.size());
    if (!QueryFullProcessImageNameW(process, 0, path.data(), &length))
        return std::wstring();
    path.resize(length);
    return path;
}

FILETIME CreationTime(HANDLE process)
{
    // Stays zero when the call fails, which compares as older than a real creation time.
    FILETIME creation{}, unused{};
    GetProcessTimes(process, &creation, &unused, &unused, &unused);
    return creation;
}

}  // namespace

std::vector<ProgramProcess> ProcessesOfProgram(const std::wstring& program, const std::vector<DWORD>& except)
{
    std::vector<ProgramProcess> found;
    // Without a separator find_last_of gives npos, and npos + 1 wraps to 0, so the whole string is
    // taken as the name.
    const std::wstring fileName = program.substr(program.find_last_of(L"\\/") + 1);
    const sk::UniqueSnapshot snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (!snapshot)
        return found;
    PROCESSENTRY32W entry{};
    // The snapshot functions fail unless the structure's size is set beforehand.
    entry.dwSize = sizeof(entry);
    for (BOOL more = Process32FirstW(snapshot.get(), &entry); more; more = Process32NextW(snapshot.get(), &entry)) {
        const bool excepted = std::find(except.begin(), except.end(), entry.th32ProcessID) != except.end();
        // The name is only a cheap first filter that spares opening unrelated processes; a program
        // of the same name in another folder passes here and is dropped by SameFile.
        if (excepted || _wcsicmp(entry.szExeFile, fileName.c_str()) != 0)
            continue;
        const sk::UniqueHandle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, entry.th32ProcessID));
        if (!process)
            continue;
        const std::wstring image = ImagePath(process.get());
        const FILETIME created = CreationTime(process.get());
        if (image.empty() || !SameFile(image, program))
            continue;
        ProgramProcess item;
        item.pid = entry.th32ProcessID;
        item.starterPid = entry.th32ParentProcessID;
        // A process with the starter's id that is younger than the client is another one.
        if (const sk::UniqueHandle starter(
                OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION | SYNCHRONIZE, FALSE, item.starterPid));
            starter) {
            const FILETIME starterCreated = CreationTime(starter.get());
            // A zero wait that times out means the starter has not ended; an ended process can
            // still be opened while someone holds a handle to it. For a client created at 10:00, a
            // process with the starter's id created at 10:05 compares as 1 and does not count.
            item.starterRunning =
                WaitForSingleObject(starter.get(), 0) == WAIT_TIMEOUT && CompareFileTime(&starterCreated, &created) <= 0;
        }
        found.push_back(item);
    }
    return found;
}

std::string StarterText(const ProgramProcess& process)
{
    const std::string starter = std::to_string(process.starterPid);
    return process.starterRunning ? "started by process " + starter + ", which still runs"
                                  : "its starter, process " + starter + ", has ended";
}

DWORD LaunchedClients::Take(HANDLE given)
{
    // Ownership is taken before anything can return, so the handle is closed also when it names no
    // process or its client is already in the list.
    sk::UniqueHandle process(given);
    const DWORD pid = process ? GetProcessId(process.get()) : 0;
    if (pid == 0)
        return 0;
    std::lock_guard<std::mutex> lock(m_mutex);
    // A second look at the same launch: the handle already held serves.
    if (std::none_of(m_clients.begin(), m_clients.end(), [pid](const Client& c) { return c.pid == pid; }))
        m_clients.push_back({pid, std::move(process)});
    return pid;
}

DWORD LaunchedClients::LookForNew()
{
    const sk::UniqueSnapshot snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (!snapshot)
        return 0;
    // The creation time of this process is the lower limit for its children, checked below against
    // reused ids.
    FILETIME ownCreation{}, unused{};
    GetProcessTimes(GetCurrentProcess(), &ownCreation, &unused, &unused, &unused);
    DWORD newest = 0;
    std::lock_guard<std::mutex> lock(m_mutex);
    PROCESSENTRY32 entry{};
    entry.dwSize = sizeof(entry);
    for (BOOL more = Process32First(snapshot.get(), &entry); more; more = Process32Next(snapshot.get(), &entry)) {
        if (entry.th32ParentProcessID != GetCurrentProcessId() || lstrcmpiA(entry.szExeFile, m_exeName.c_str()) != 0)
            continue;
        const DWORD pid = entry.th32ProcessID;
        if (std::any_of(m_clients.begin(), m_clients.end(), [pid](const Client& c) { return c.pid == pid; }))
            continue;
        // SYNCHRONIZE is for the waits in Running and ExitCode, the query right for the creation
        // time and the exit code. The handle is kept, so both rights must be asked for here.
        sk::UniqueHandle process(OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));
        if (!process)
            continue;
        // A process older than skctl names an earlier process that had skctl's id as its parent.
        FILETIME creation{};
        if (!GetProcessTimes(process.get(), &creation, &unused, &unused, &unused) ||
            CompareFileTime(&creation, &ownCreation) < 0)
            continue;
        m_clients.push_back({pid, std::move(process)});
        // With several new clients all are kept, and the id returned is that of the last one in
        // snapshot order.
        newest = pid;
    }
    return newest;
}

std::vector<DWORD> LaunchedClients::Running() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<DWORD> running;
    // A zero wait only polls, so the lock is held briefly; a handle that is signalled, or whose
    // wait fails, is not counted as running.
    for (const Client& c : m_clients)
        if (WaitForSingleObject(c.process.get(), 0) == WAIT_TIMEOUT)
            running.push_back(c.pid);
    return running;
}

bool LaunchedClients::ExitCode(DWORD pid, DWORD waitMs, DWORD& exitCode) const
{
    HANDLE process = nullptr;
    {
        // The lock covers the lookup only. Held through a wait of up to waitMs, it would block
        // Running, which the Ctrl-C handler may call meanwhile. An unknown pid leaves the handle
        // null, and the result is then false at once.
        std::lock_guard<std::mutex> lock(m_mutex);
        const auto found =
            std::find_if(m_clients.begin(), m_clients.end(), [pid](const Client& c) { return c.pid == pid; });
        if (found != m_clients.end())
            process = found->process.get();
    }
    // The handle stays open: clients are only ever added, and closed with the session.
    return process != nullptr && WaitForSingleObject(process, waitMs) == WAIT_OBJECT_0 &&
           GetExitCodeProcess(process, &exitCode) != FALSE;
}

}  // namespace skctl
