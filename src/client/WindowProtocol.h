#pragma once
// The window messages and time limits shared with the client application.
#include <windows.h>

// The client program, launched from the library's own folder.
constexpr const char* CLIENT_EXE_NAME = "Skarlo.exe";

// Registered by the library and by the client; both receive the same id.
constexpr const char* APP_REQUEST_MESSAGE_NAME = "Skarlo Control HWND Request";
// Asks the client's answering window to end the client.
constexpr UINT WM_CONTROL_EXIT = 0x9001;

constexpr DWORD APP_REQUEST_TIMEOUT = 5000;    // one window's answer to the request message
constexpr DWORD APP_IDLE_TIMEOUT = 5000;       // a new client becoming input-idle
constexpr DWORD APP_EXIT_TIMEOUT = 15000;      // each shutdown message, and the wait after it
constexpr DWORD APP_EXIT_POLL_INTERVAL = 100;  // pause between ownership checks while stopping
constexpr UINT APP_TERMINATE_EXIT_CODE = 1;    // exit code of a client that had to be terminated

// The id of the process that owns hwnd, or 0 when it cannot be read (the window is gone).
DWORD WindowOwnerProcessId(HWND hwnd);

// EnumWindows callback of the window search: lParam is the CAppControl. Takes the first window
// of the launched process that answers the request message non-zero.
BOOL CALLBACK FindAppWindowProc(HWND hwnd, LPARAM lParam);
