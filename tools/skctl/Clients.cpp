/*
 * Finds client processes by walking a system process snapshot and confirming each candidate
 * through a handle, since a snapshot gives only file names and ids, and ids are reused. One search
 * takes any process of a given program file and compares creation times to tell whether its
 * starter still runs. The other collects this process's own children and keeps their handles open,
 * which pins their ids and keeps their exit codes readable. That list is shared between threads
 * under a mutex: LookForNew fills it, and Running and ExitCode see only what it has taken up.
 */
#include "Clients.h"

#include <tlhelp32.h>

namespace skctl {

namespace {

// Two paths name one file: the same file of the same volume when both open (another drive letter or
// a different spelling names it too), else the same full path.
bool SameFile(const std::wstring& a, const std::wstring& b)
{
    auto identity = [](const std::wstring& path, BY_HANDLE_FILE_INFORMATION& info) {
        // Access 0 asks for the file's attributes only, and full sharing avoids a conflict with
        // others that have it open, such as the loader with a running program.
        HANDLE file = CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, 0, nullptr);
        if (file == INVALID_HANDLE_VALUE)
            return false;
        const bool known = GetFileInformationByHandle(file, &info) != FALSE;
        CloseHandle(file);
        return known;
    };
    BY_HANDLE_FILE_INFORMATION infoA{}, infoB{};
    // The volume's serial number and the two halves of the file index together identify a file;
    // the index alone is unique only within its volume.
    if (identity(a, infoA) && identity(b, infoB))
        return infoA.dwVolumeSerialNumber == infoB.dwVolumeSerialNumber &&
               infoA.nFileIndexHigh == infoB.nFileIndexHigh && infoA.nFileIndexLow == infoB.nFileIndexLow;
    // Reached when either file could not be queried. This compares the text alone, ignoring case,
    // so another spelling of the same path counts as a different file.
    return _wcsicmp(a.c_str(), b.c_str()) == 0;
}

std::wstring ImagePath(HANDLE process)
{
    // Room for the longest path Windows allows. `length` goes in as the buffer's size and comes
    // back as the characters written without the terminator, which the resize then cuts to.
    std::wstring path(32768, L'\0');
    DWORD length = DWORD(path.size());
    if (!QueryFullProcessImageNameW(process, 0, path.data(), &length))
        return std::wstring();
    path.resize(length);
    return path;
}

FILETIME CreationTime(HANDLE process)
{
    FILETIME creation{}, unused{};
    GetProcessTimes(process, &creation, &unused, &unused, &unused);
    return creation;
}

}  // namespace

std::vector<ProgramProcess> ProcessesOfProgram(const std::wstring& program, const std::vector<DWORD>& except)
{
    std::vector<ProgramProcess> found;
    // Without a separator find_last_of gives npos, and npos + 1 wraps to 0, so the whole string is
    // the name.
    const std::wstring fileName = program.substr(program.find_last_of(L"\\/") + 1);
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        return found;
    PROCESSENTRY32W entry{};
    // Process32FirstW fails unless the size is set beforehand.
    entry.dwSize = sizeof(entry);
    for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry)) {
        bool excepted = false;
        for (DWORD pid : except)
            excepted = excepted || pid == entry.th32ProcessID;
        // The name is compared first because it costs nothing; only processes that share it are
        // opened and have their full path checked.
        if (excepted || _wcsicmp(entry.szExeFile, fileName.c_str()) != 0)
            continue;
        HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, entry.th32ProcessID);
        if (process == nullptr)
            continue;
        const std::wstring image = ImagePath(process);
        const FILETIME created = CreationTime(process);
        CloseHandle(process);
        if (image.empty() || !SameFile(image, program))
            continue;
        ProgramProcess item;
        item.pid = entry.th32ProcessID;
        item.starterPid = entry.th32ParentProcessID;
        // A process with the starter's id that is younger than the client is another one.
        if (HANDLE starter = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION | SYNCHRONIZE, FALSE, item.starterPid)) {
            // Example: if the client was created at 10:00 and the process now holding the
            // starter's id at 10:05, that process cannot have started it, and starterRunning stays
            // false.
            const FILETIME starterCreated = CreationTime(starter);
            item.starterRunning =
                WaitForSingleObject(starter, 0) == WAIT_TIMEOUT && CompareFileTime(&starterCreated, &created) <= 0;
            CloseHandle(starter);
        }
        found.push_back(item);
    }
    CloseHandle(snapshot);
    return found;
}

std::string StarterText(const ProgramProcess& process)
{
    const std::string starter = std::to_string(process.starterPid);
    return process.starterRunning ? "started by process " + starter + ", which still runs"
                                  : "its starter, process " + starter + ", has ended";
}

LaunchedClients::~LaunchedClients()
{
    // Closes the handles only; clients that still run are not ended.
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
    // Held for the whole walk, so Running on another thread sees the list either before or after a
    // look, not in between.
    std::lock_guard<std::mutex> lock(m_mutex);
    PROCESSENTRY32 entry{};
    entry.dwSize = sizeof(entry);
    for (BOOL more = Process32First(snapshot, &entry); more; more = Process32Next(snapshot, &entry)) {
        if (entry.th32ParentProcessID != GetCurrentProcessId() || lstrcmpiA(entry.szExeFile, m_exeName.c_str()) != 0)
            continue;
        bool known = false;
        // An id match is enough: the handle kept for a listed client stops its id from being
        // reused, even after it has ended.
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
        // The handle now belongs to the list and is closed by the destructor. If several clients
        // are new, all are stored, and the id returned is that of the last one in the snapshot's
        // order.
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
    // The lock covers only the lookup, so a long wait does not block Running or LookForNew. The
    // handle stays valid without it, because entries are not removed while the object lives. An id
    // that was not taken up gives false at once.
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
