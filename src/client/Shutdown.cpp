#include "client/HeldClient.h"
#include "client/WindowProtocol.h"

namespace {

bool SendShutdownMessage(HWND hwnd, UINT message)
{
    DWORD_PTR answer = 0;
    return ::SendMessageTimeoutA(hwnd, message, 0, 0, SMTO_BLOCK, APP_EXIT_TIMEOUT, &answer) != 0;
}

}  // namespace

bool StopClient(CHeldClient& client)
{
    RefreshAppWindow(client);
    if (client.m_hWndApp == nullptr)
        return true;

    // A client that completed either send is never terminated: it may be saving its data.
    if (!SendShutdownMessage(client.m_hWndApp, WM_CONTROL_EXIT) &&
        !SendShutdownMessage(client.m_hWndApp, WM_CLOSE))
        ::TerminateProcess(client.m_hProcess.get(), APP_TERMINATE_EXIT_CODE);

    // The client has ended once its window no longer belongs to it. The wait is bounded so the
    // host never hangs; a client still holding its window stays held for a later Stop.
    for (DWORD waited = 0;; waited += APP_EXIT_POLL_INTERVAL) {
        RefreshAppWindow(client);
        if (client.m_hWndApp == nullptr)
            return true;
        if (waited >= APP_EXIT_TIMEOUT)
            return false;
        ::Sleep(APP_EXIT_POLL_INTERVAL);
    }
}

bool IsClientDone(CHeldClient& client)
{
    RefreshAppWindow(client);
    // The second look catches a window that passed to another owner since the refresh; the state
    // is left for the next refresh to clear.
    return client.m_hWndApp == nullptr || WindowOwnerProcessId(client.m_hWndApp) != client.m_dwProcessId;
}
