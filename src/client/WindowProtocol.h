#pragma once
// The window search and the ownership check of the client protocol; the messages and time limits
// are the client's public contract (SKControlClient.h).
#include "SKControlClient.h"
#include "internal/SKClientProtocol.h"

#include <windows.h>

// The id of the process that owns hwnd, or 0 when it cannot be read (the window is gone).
DWORD WindowOwnerProcessId(HWND hwnd);

struct CHeldClient;

// What the window search fills, and who watches it (nobody, in the library).
struct WindowSearch {
    CHeldClient& client;
    skclient::ClientObserver* observer = nullptr;
};

// EnumWindows callback of the window search: lParam is the WindowSearch. Takes the first window
// of the client's launched process that answers the request message non-zero.
BOOL CALLBACK FindAppWindowProc(HWND hwnd, LPARAM lParam);
