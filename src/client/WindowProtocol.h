#pragma once
// The window search and the ownership check of the client protocol; the messages and time limits
// are the client's public contract (SKControlClient.h).
#include "SKControlClient.h"

#include <windows.h>

// The id of the process that owns hwnd, or 0 when it cannot be read (the window is gone).
DWORD WindowOwnerProcessId(HWND hwnd);

// EnumWindows callback of the window search: lParam is the CHeldClient being filled. Takes the
// first window of its launched process that answers the request message non-zero.
BOOL CALLBACK FindAppWindowProc(HWND hwnd, LPARAM lParam);
