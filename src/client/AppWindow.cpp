#include "client/WindowProtocol.h"
#include "exports/AppControl.h"

DWORD WindowOwnerProcessId(HWND hwnd)
{
    DWORD processId = 0;
    ::GetWindowThreadProcessId(hwnd, &processId);
    return processId;
}

void CAppControl::RefreshAppWindow()
{
    if (m_hWndApp == nullptr)
        return;
    if (WindowOwnerProcessId(m_hWndApp) != m_dwProcessId)
        ForgetAppWindow();
}

void CAppControl::ForgetAppWindow()
{
    m_hWndApp = nullptr;
    m_dwProcessId = 0;
    m_hProcess.reset();
}

BOOL CALLBACK FindAppWindowProc(HWND hwnd, LPARAM lParam)
{
    auto* control = reinterpret_cast<CAppControl*>(lParam);
    // Windows of other processes are never sent anything, even if they know the message.
    if (WindowOwnerProcessId(hwnd) != control->m_dwProcessId)
        return TRUE;
    DWORD_PTR answer = 0;
    if (::SendMessageTimeoutA(hwnd, control->m_uRequestMsg, 0, 0, SMTO_BLOCK, APP_REQUEST_TIMEOUT, &answer) != 0 &&
        answer != 0) {
        control->m_hWndApp = hwnd;
        return FALSE;
    }
    return TRUE;
}
