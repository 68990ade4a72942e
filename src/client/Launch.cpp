#include "exports/AppControl.h"

// Launching the client is not built yet: no client can be held.
bool CAppControl::Start()
{
    RefreshAppWindow();
    return m_hWndApp != nullptr;
}
