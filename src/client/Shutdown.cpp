#include "exports/AppControl.h"

// Shutdown and completion are not built yet; without Start no client is ever held.
bool CAppControl::Stop()
{
    RefreshAppWindow();
    return m_hWndApp == nullptr;
}

bool CAppControl::IsDone(bool& done)
{
    RefreshAppWindow();
    done = m_hWndApp == nullptr;
    return true;
}
