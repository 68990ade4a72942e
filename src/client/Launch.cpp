#include "client/HeldClient.h"
#include "client/ModulePath.h"
#include "client/WindowProtocol.h"

#include <string>

bool StartClient(CHeldClient& client, HMODULE module)
{
    RefreshAppWindow(client);
    if (client.m_hWndApp != nullptr)
        return true;

    // A path cut short could name another folder's client, so only a complete one is used.
    char modulePath[MAX_PATH];
    const DWORD length = ::GetModuleFileNameA(module, modulePath, MAX_PATH);
    if (length == 0 || length >= MAX_PATH)
        return false;
    const std::string directory = DirectoryOf(std::string_view(modulePath, length), CP_ACP);
    const std::string exePath = directory + CLIENT_EXE_NAME;

    STARTUPINFOA startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION created{};
    // The working directory is always a text, empty when the module path held no folder.
    if (!::CreateProcessA(exePath.c_str(), nullptr, nullptr, nullptr, FALSE, CREATE_NEW_CONSOLE, nullptr,
                          directory.c_str(), &startup, &created))
        return false;
    sk::UniqueHandle process(created.hProcess);
    sk::UniqueHandle(created.hThread).reset();  // the thread handle is never used

    if (::WaitForInputIdle(process.get(), APP_IDLE_TIMEOUT) != 0) {
        ::TerminateProcess(process.get(), APP_TERMINATE_EXIT_CODE);
        return false;
    }

    // Both are set before the search: FindAppWindowProc compares against the process id.
    // A client launched earlier whose window was never found is let go here (it runs on).
    client.m_dwProcessId = created.dwProcessId;
    client.m_hProcess = std::move(process);
    ::EnumWindows(FindAppWindowProc, reinterpret_cast<LPARAM>(&client));
    return client.m_hWndApp != nullptr;
}
