/*
 * SKControlClient.h - what a client program taking the place of Skarlo.exe
 * shares with SKControl.dll: its file name, the window messages and the time
 * limits the library keeps to. Plain C, for any client writer.
 *
 * The library starts the client from its own folder, waits for it to
 * become input-idle, then sends the registered request message (wParam 0,
 * lParam 0) to each top-level window of the client's process until one
 * answers non-zero: that is the answering window. To stop the client it sends
 * WM_CONTROL_EXIT, then WM_CLOSE if that send failed, then terminates the
 * process if neither completed.
 */
#ifndef SKCONTROL_CLIENT_H
#define SKCONTROL_CLIENT_H

/* The client program, launched from the library's own folder without arguments. */
#define CLIENT_EXE_NAME "Skarlo.exe"

/* Registered with RegisterWindowMessageA by the library and by the client;
 * both receive the same id. */
#define APP_REQUEST_MESSAGE_NAME "Skarlo Control HWND Request"

/* Asks the answering window to end the client (wParam 0, lParam 0). */
#define WM_CONTROL_EXIT 0x9001

/* Time limits, in milliseconds. */
#define APP_REQUEST_TIMEOUT 5000u    /* one window's answer to the request message */
#define APP_IDLE_TIMEOUT 5000u       /* a new client becoming input-idle */
#define APP_EXIT_TIMEOUT 15000u      /* each shutdown message, and the wait after them */
#define APP_EXIT_POLL_INTERVAL 100u  /* pause between checks while the library waits for the window to go */

/* Exit code of a client that had to be terminated. */
#define APP_TERMINATE_EXIT_CODE 1u

#endif /* SKCONTROL_CLIENT_H */
