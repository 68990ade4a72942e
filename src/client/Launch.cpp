#include "client/HeldClient.h"
#include "client/ModulePath.h"
#include "client/WindowProtocol.h"

#include <string>

sk::Result StartClient(CHeldClient& client, HMODULE module)
{
    RefreshAppWindow(client);
    if (client.m_hWndApp != nullptr)
        return sk::Result();

    // A path cut short could name another folder's client, so only a complete one is used.
    char modulePath[MAX_PATH];
    const DWORD length = ::GetModuleFileNameA(module, modulePath, MAX_PATH);
    if (length == 0)
        return sk::Result(sk::Cause::ModulePath, ::GetLastError());
    if (length >= MAX_PATH)
        return sk::Result(sk::Cause::ModulePath, ERROR_INSUFFICIENT_BUFFER)
            .Subject(std::string_view(modulePath, MAX_PATH - 1));
    const std::string directory = DirectoryOf(std::string_view(modulePath, length), CP_ACP);
    return LaunchClient(client, directory + CLIENT_EXE_NAME, directory, nullptr);
}

sk::Result LaunchClient(CHeldClient& client, const std::string& exePath, const std::string& directory,
                        skclient::ClientObserver* observer)
{
    STARTUPINFOA startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION created{};
    // The working directory is always a text, empty when the module path held no folder.
    if (!::CreateProcessA(exePath.c_str(), nullptr, nullptr, nullptr, FALSE, CREATE_NEW_CONSOLE, nullptr,
                          directory.c_str(), &startup, &created))
        return sk::Result(sk::Cause::ClientLaunch, ::GetLastError()).Subject(exePath);
    if (observer)
        observer->Launched(created);
    sk::UniqueHandle process(created.hProcess);
    sk::UniqueHandle(created.hThread).reset();  // the thread handle is never used

    // A failed wait (a console program) says why through the thread, if at all: an error left over
    // from an earlier call must not pass for its reason.
    ::SetLastError(ERROR_SUCCESS);
    const DWORD idle = ::WaitForInputIdle(process.get(), APP_IDLE_TIMEOUT);
    const DWORD waitError = idle == WAIT_FAILED ? ::GetLastError() : ERROR_SUCCESS;
    if (observer)
        observer->IdleWaitEnded(idle, waitError);
    if (idle != 0) {
        ::TerminateProcess(process.get(), APP_TERMINATE_EXIT_CODE);
        if (idle == WAIT_FAILED)
            return sk::Result(sk::Cause::ClientNotIdle, waitError)
                .What(IDLE_WAIT_FAILED)
                .Subject(exePath)
                .Number(created.dwProcessId);
        return sk::Result(sk::Cause::ClientNotIdle, idle).Subject(exePath).Number(created.dwProcessId);
    }

    // Both are set before the search: FindAppWindowProc compares against the process id.
    // A client launched earlier whose window was never found is let go here (it runs on).
    client.m_dwProcessId = created.dwProcessId;
    client.m_hProcess = std::move(process);
    WindowSearch search{client, observer};
    ::EnumWindows(FindAppWindowProc, reinterpret_cast<LPARAM>(&search));
    if (client.m_hWndApp == nullptr) {
        sk::Result failure = sk::Result(sk::Cause::ClientNoWindow).Subject(exePath).Number(created.dwProcessId);
        // A client that has already ended is not said to run on.
        DWORD exitCode = 0;
        if (::WaitForSingleObject(client.m_hProcess.get(), 0) == WAIT_OBJECT_0 &&
            ::GetExitCodeProcess(client.m_hProcess.get(), &exitCode))
            failure.Exited(exitCode);
        return failure;
    }
    return sk::Result();
}
