#include "exports/AppControl.h"

// The device query is not built yet.
bool CAppControl::IsDeviceActive(bool&)
{
    return false;
}
