#include "client/HeldClient.h"
#include "client/WindowProtocol.h"

bool SendShutdownMessage(const CHeldClient& client, UINT message)
{
    DWORD_PTR answer = 0;
    return ::SendMessageTimeoutA(client.m_hWndApp, message, 0, 0, SMTO_BLOCK, APP_EXIT_TIMEOUT, &answer) != 0;
}

sk::Result StopClient(CHeldClient& client)
{
    RefreshAppWindow(client);
    if (client.m_hWndApp == nullptr)
        return sk::Result();

    // A client that completed either send is never terminated: it may be saving its data. Nor is
    // one whose window went away before the sends (both then fail at once): it is ending by itself.
    if (!SendShutdownMessage(client, WM_CONTROL_EXIT) && !SendShutdownMessage(client, WM_CLOSE) &&
        WindowOwnerProcessId(client.m_hWndApp) == client.m_dwProcessId)
        ::TerminateProcess(client.m_hProcess.get(), APP_TERMINATE_EXIT_CODE);
    return WaitForAppWindowGone(client);
}

sk::Result WaitForAppWindowGone(CHeldClient& client)
{
    // The client has ended once its window no longer belongs to it. Between the checks the wait
    // lies on the client's process, so a client that ends soon after its answer is seen at once.
    // The wait is bounded so the host never hangs; a client still holding its window stays held
    // for a later Stop.
    for (DWORD waited = 0;; waited += APP_EXIT_POLL_INTERVAL) {
        RefreshAppWindow(client);
        if (client.m_hWndApp == nullptr)
            return sk::Result();
        if (waited >= APP_EXIT_TIMEOUT)
            return sk::Result(sk::Cause::CLIENT_STILL_RUNNING).ProcessId(client.m_dwProcessId);
        ::WaitForSingleObject(client.m_hProcess.get(), APP_EXIT_POLL_INTERVAL);
    }
}

bool IsClientDone(CHeldClient& client)
{
    RefreshAppWindow(client);
    // The second look catches a window that passed to another owner since the refresh; the state
    // is left for the next refresh to clear.
    return client.m_hWndApp == nullptr || WindowOwnerProcessId(client.m_hWndApp) != client.m_dwProcessId;
}
