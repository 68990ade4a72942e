#include "client/HeldClient.h"
#include "client/WindowProtocol.h"

DWORD WindowOwnerProcessId(HWND hwnd)
{
    // Stays 0 for a handle that is no longer a window, so a destroyed window cannot match a
    // launched process.
    DWORD processId = 0;
    ::GetWindowThreadProcessId(hwnd, &processId);
    return processId;
}

sk::Result RegisterRequestMessage(CHeldClient& client)
{
    client.m_uRequestMsg = ::RegisterWindowMessageA(APP_REQUEST_MESSAGE_NAME);
    if (client.m_uRequestMsg == 0)
        return sk::Result(sk::Cause::MESSAGE_REGISTRATION, ::GetLastError()).Subject(APP_REQUEST_MESSAGE_NAME);
    return sk::Result();
}

void RefreshAppWindow(CHeldClient& client)
{
    if (client.m_hWndApp == nullptr)
        return;
    // Comparing owners also catches a handle value that Windows has reused for another process's
    // window.
    if (WindowOwnerProcessId(client.m_hWndApp) != client.m_dwProcessId)
        ForgetAppWindow(client);
}

void ForgetAppWindow(CHeldClient& client)
{
    client.m_hWndApp = nullptr;
    client.m_dwProcessId = 0;
}

BOOL CALLBACK FindAppWindowProc(HWND hwnd, LPARAM lParam)
{
    auto* search = reinterpret_cast<WindowSearch*>(lParam);
    CHeldClient* client = &search->client;
    // Windows of other processes are never sent anything, even if they know the message.
    if (WindowOwnerProcessId(hwnd) != client->m_dwProcessId)
        return TRUE;
    DWORD_PTR answer = 0;
    // The return value only says whether the send completed in time; the window's own reply lands
    // in `answer`, and 0 there also means not this one.
    const bool sent =
        ::SendMessageTimeoutA(hwnd, client->m_uRequestMsg, 0, 0, SMTO_BLOCK, APP_REQUEST_TIMEOUT, &answer) != 0;
    if (search->observer)
        search->observer->WindowAsked(hwnd, sent, answer);
    if (sent && answer != 0) {
        client->m_hWndApp = hwnd;
        // FALSE ends the enumeration, so the first window to answer wins.
        return FALSE;
    }
    return TRUE;
}
