#include "exports/AppControl.h"

// Parameter reads are not built yet.
bool CAppControl::GetParam(int, void*)
{
    return false;
}
