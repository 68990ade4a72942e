#include "FixSteps.h"

#include "FixLines.h"
#include "Text.h"
#include "base/WindowsQuoting.h"

#include "internal/SKUniqueResource.h"

namespace skctl {

namespace {

std::string SystemError(const char* call, DWORD error) { return std::string(call) + " failed (error " + std::to_string(error) + ")"; }

// The longest a program of a fix may take: reg and regsvr32 end within seconds.
constexpr DWORD PROGRAM_TIMEOUT_MS = 60000;

std::string SetValue(const FixStep& step, DWORD type, const BYTE* data, DWORD size)
{
    sk::UniqueHKey key;
    LONG status = RegCreateKeyExW(step.root, step.key.c_str(), 0, nullptr, 0, KEY_SET_VALUE | step.view, nullptr,
                                  key.put(), nullptr);
    if (status != ERROR_SUCCESS)
        return SystemError("RegCreateKeyExW", DWORD(status));
    status = RegSetValueExW(key.get(), step.name.c_str(), 0, type, data, size);
    return status == ERROR_SUCCESS ? "" : SystemError("RegSetValueExW", DWORD(status));
}

std::string DeleteKey(const FixStep& step)
{
    const size_t last = step.key.rfind(L'\\');
    const std::wstring parentPath = last == std::wstring::npos ? L"" : step.key.substr(0, last);
    const std::wstring leaf = step.key.substr(last == std::wstring::npos ? 0 : last + 1);
    sk::UniqueHKey parent;
    LONG status = RegOpenKeyExW(step.root, parentPath.c_str(), 0, KEY_ALL_ACCESS | step.view, parent.put());
    if (status == ERROR_FILE_NOT_FOUND)
        return "";
    if (status != ERROR_SUCCESS)
        return SystemError("RegOpenKeyExW", DWORD(status));
    status = RegDeleteTreeW(parent.get(), leaf.c_str());
    return status == ERROR_SUCCESS || status == ERROR_FILE_NOT_FOUND ? "" : SystemError("RegDeleteTreeW", DWORD(status));
}

std::string CopyKey(const FixStep& step)
{
    const REGSAM other = step.view == KEY_WOW64_64KEY ? KEY_WOW64_32KEY : KEY_WOW64_64KEY;
    sk::UniqueHKey source, target;
    LONG status = RegOpenKeyExW(step.root, step.key.c_str(), 0, KEY_READ | other, source.put());
    if (status != ERROR_SUCCESS)
        return SystemError("RegOpenKeyExW", DWORD(status));
    status = RegCreateKeyExW(step.root, step.key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS | step.view, nullptr,
                             target.put(), nullptr);
    if (status != ERROR_SUCCESS)
        return SystemError("RegCreateKeyExW", DWORD(status));
    status = RegCopyTreeW(source.get(), nullptr, target.get());
    return status == ERROR_SUCCESS ? "" : SystemError("RegCopyTreeW", DWORD(status));
}

// Runs the program of `words` (its full path first) with no console of its own and no shell.
std::string RunProgram(std::vector<std::wstring> words)
{
    if (words.front().find(L'\\') == std::wstring::npos) {
        // reg: the system's own, never one found in the current folder.
        wchar_t folder[MAX_PATH] = {};
        const UINT length = GetSystemDirectoryW(folder, MAX_PATH);
        words.front() = (length > 0 && length < MAX_PATH ? std::wstring(folder) + L"\\" : L"") + words.front() + L".exe";
    }
    std::wstring line = ProgramCommandLine(words);
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION started{};
    if (!CreateProcessW(words.front().c_str(), line.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr,
                        &startup, &started))
        return SystemError("CreateProcessW", GetLastError());
    const sk::UniqueHandle process(started.hProcess), thread(started.hThread);
    if (WaitForSingleObject(process.get(), PROGRAM_TIMEOUT_MS) != WAIT_OBJECT_0)
        return Utf8FromWide(words.front()) + " did not end within " + std::to_string(PROGRAM_TIMEOUT_MS / 1000) + " s";
    DWORD exitCode = 0;
    if (!GetExitCodeProcess(process.get(), &exitCode))
        return SystemError("GetExitCodeProcess", GetLastError());
    return exitCode == 0 ? "" : Utf8FromWide(words.front()) + " ended with exit code " + std::to_string(exitCode);
}

std::string EndProcesses(const std::vector<unsigned long>& pids)
{
    for (unsigned long pid : pids) {
        const sk::UniqueHandle process(OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, DWORD(pid)));
        // A process that ended meanwhile is what the step is for.
        if (!process)
            continue;
        if (!TerminateProcess(process.get(), 1))
            return SystemError("TerminateProcess", GetLastError());
        WaitForSingleObject(process.get(), PROGRAM_TIMEOUT_MS);
    }
    return "";
}

}  // namespace

std::string ApplyStep(const FixStep& step)
{
    switch (step.does) {
    case FixStep::Does::SetText: {
        const std::wstring data = step.text + L'\0';
        return SetValue(step, REG_SZ, reinterpret_cast<const BYTE*>(data.data()), static_cast<DWORD>(data.size()) * DWORD(sizeof(wchar_t)));
    }
    case FixStep::Does::SetNumber:
        return SetValue(step, REG_DWORD, reinterpret_cast<const BYTE*>(&step.number), sizeof(step.number));
    case FixStep::Does::DeleteKey: return DeleteKey(step);
    case FixStep::Does::CopyKey: return CopyKey(step);
    case FixStep::Does::ImportFile:
    case FixStep::Does::Register: return RunProgram(StepWords(step));
    case FixStep::Does::EndProcesses: return EndProcesses(step.pids);
    }
    return "a step that skctl does not know";
}

bool RunningElevated()
{
    sk::UniqueHandle token;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, token.put()))
        return false;
    TOKEN_ELEVATION elevation{};
    DWORD size = 0;
    return GetTokenInformation(token.get(), TokenElevation, &elevation, sizeof(elevation), &size) != FALSE &&
           elevation.TokenIsElevated != 0;
}

}  // namespace skctl
