#include "client/HeldClient.h"
#include "client/ModulePath.h"
#include "client/WindowProtocol.h"

#include <string>

namespace {

const wchar_t* const CLIENT_EXE_NAME_W = L"" CLIENT_EXE_NAME;

// The client beside the library, from the form of the library's path that names its folder exactly.
ClientImage ImageBeside(ClientPathForm form, std::wstring_view widePath, std::string_view ansiPath, UINT codePage)
{
    ClientImage image;
    if (form == ClientPathForm::Ansi) {
        image.directory = DirectoryOf(ansiPath, codePage);
        image.exePath = image.directory + CLIENT_EXE_NAME;
        return image;
    }
    const std::wstring directory = DirectoryOf(widePath);
    return WideClientImage(directory + CLIENT_EXE_NAME_W, directory, codePage);
}

BOOL CreateClientProcess(const ClientImage& image, PROCESS_INFORMATION& created)
{
    // The working directory is always a text, empty when the module path held no folder.
    if (image.wide) {
        STARTUPINFOW startup{};
        startup.cb = sizeof(startup);
        return ::CreateProcessW(image.wideExePath.c_str(), nullptr, nullptr, nullptr, FALSE, CREATE_NEW_CONSOLE,
                                nullptr, image.wideDirectory.c_str(), &startup, &created);
    }
    STARTUPINFOA startup{};
    startup.cb = sizeof(startup);
    return ::CreateProcessA(image.exePath.c_str(), nullptr, nullptr, nullptr, FALSE, CREATE_NEW_CONSOLE, nullptr,
                            image.directory.c_str(), &startup, &created);
}

// Whether the process has ended, and then with which exit code.
bool HasEnded(HANDLE process, DWORD& exitCode)
{
    return ::WaitForSingleObject(process, 0) == WAIT_OBJECT_0 && ::GetExitCodeProcess(process, &exitCode) != FALSE;
}

}  // namespace

ClientImage WideClientImage(const std::wstring& exePath, const std::wstring& directory, UINT codePage)
{
    ClientImage image;
    image.wide = true;
    image.wideExePath = exePath;
    image.wideDirectory = directory;
    bool exact = true;
    image.exePath = ToCodePageExactly(exePath, codePage, exact);
    image.outsideCodePage = !exact;
    return image;
}

sk::Result StartClient(CHeldClient& client, HMODULE module)
{
    RefreshAppWindow(client);
    if (client.m_hWndApp != nullptr)
        return sk::Result();

    const skclient::ModulePathForms path = skclient::ReadModulePathForms(module);
    if (path.error != ERROR_SUCCESS)
        return sk::Result(sk::Cause::MODULE_PATH, path.error);
    const std::wstring_view widePath(path.wide);
    if (path.form == ClientPathForm::None)
        return sk::Result(sk::Cause::MODULE_PATH, ERROR_INSUFFICIENT_BUFFER).Subject(widePath.substr(0, MAX_PATH - 1));
    return LaunchClient(client, ImageBeside(path.form, widePath, path.ansi, path.codePage), nullptr);
}

sk::Result LaunchClient(CHeldClient& client, const ClientImage& image, skclient::ClientObserver* observer)
{
    // Failures name the path in the form it was launched by: a UTF-16 one stays UTF-16, so that
    // the UTF-16 text of the failure shows it exactly.
    auto named = [&image](sk::Result failure) {
        return image.wide ? failure.Subject(image.wideExePath) : failure.Subject(image.exePath);
    };
    PROCESS_INFORMATION created{};
    if (!CreateClientProcess(image, created)) {
        sk::Result failure = named(sk::Result(sk::Cause::CLIENT_LAUNCH, ::GetLastError()));
        // This launch made no process: the host is not handed the one of an earlier launch.
        client.m_hProcess.reset();
        if (image.outsideCodePage)
            failure.Message("its folder's name is outside the ANSI code page");
        return failure;
    }
    if (observer)
        observer->Launched(created);
    // The launch's process is kept whatever happens to it below; the process of an earlier launch
    // whose window was never found is let go here (it runs on).
    client.m_hProcess.reset(created.hProcess);
    sk::UniqueHandle(created.hThread).reset();  // the thread handle is never used
    HANDLE process = client.m_hProcess.get();

    // A failed wait (a console program) says why through the thread, if at all: an error left over
    // from an earlier call must not pass for its reason.
    ::SetLastError(ERROR_SUCCESS);
    const DWORD idle = ::WaitForInputIdle(process, APP_IDLE_TIMEOUT);
    const DWORD waitError = idle == WAIT_FAILED ? ::GetLastError() : ERROR_SUCCESS;
    if (observer)
        observer->IdleWaitEnded(idle, waitError);
    if (idle != 0) {
        // A client that ended on its own while the wait gave up was not terminated: it is said
        // to have ended, as one that ends after the wait is.
        DWORD exitCode = 0;
        if (HasEnded(process, exitCode))
            return named(sk::Result(sk::Cause::CLIENT_NO_WINDOW)).ProcessId(created.dwProcessId).Exited(exitCode);
        ::TerminateProcess(process, APP_TERMINATE_EXIT_CODE);
        if (idle == WAIT_FAILED)
            return named(sk::Result(sk::Cause::CLIENT_NOT_IDLE, waitError).IdleWaitFailed())
                .ProcessId(created.dwProcessId);
        return named(sk::Result(sk::Cause::CLIENT_NOT_IDLE, idle)).ProcessId(created.dwProcessId);
    }

    // Set before the search: FindAppWindowProc compares against the process id.
    client.m_dwProcessId = created.dwProcessId;
    WindowSearch search{client, observer};
    ::EnumWindows(FindAppWindowProc, reinterpret_cast<LPARAM>(&search));
    if (client.m_hWndApp == nullptr) {
        sk::Result failure = named(sk::Result(sk::Cause::CLIENT_NO_WINDOW)).ProcessId(created.dwProcessId);
        // A client that has already ended is not said to run on.
        DWORD exitCode = 0;
        if (HasEnded(process, exitCode))
            failure.Exited(exitCode);
        return failure;
    }
    return sk::Result();
}

sk::Result DuplicateLaunchedProcess(const CHeldClient& client, HANDLE& process)
{
    if (!client.m_hProcess)
        return sk::Result(sk::Cause::NO_CLIENT_LAUNCHED);
    HANDLE self = ::GetCurrentProcess();
    if (!::DuplicateHandle(self, client.m_hProcess.get(), self, &process, CLIENT_PROCESS_HANDLE_RIGHTS, FALSE, 0))
        return sk::Result(sk::Cause::OUT_OF_MEMORY, ::GetLastError()).FailedCall("DuplicateHandle");
    return sk::Result();
}
