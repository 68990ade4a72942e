/*
 * SKControl.h - control of the Skarlo client application for host programs.
 *
 * Every export returns 0 for success and 1 for failure, never another value.
 * Results travel through the pointer arguments, which are written only when
 * the export returns 0; a NULL pointer makes the export return 1.
 * Call SKControlInit first: without a control object every other export
 * returns 1. After a call that returned 1, SKControlGetLastFailure tells why. The host calls the exports from one thread at a time, and that
 * thread must have initialised COM before SKControlIsDeviceActive.
 * Texts: the exports without a suffix take and give text in the ANSI code page; their pairs
 * ending in W (SKControlInitW, SKControlGetParamW, SKControlGetLastFailureW) in UTF-16, for
 * names and settings that the ANSI code page cannot hold.
 */
#ifndef SKCONTROL_H
#define SKCONTROL_H

#include <stddef.h> /* wchar_t, for C */

#if defined(SKCONTROL_BUILD)
#  define SKCONTROL_API __declspec(dllexport)
#elif defined(SKCONTROL_STATIC)
#  define SKCONTROL_API
#else
#  define SKCONTROL_API __declspec(dllimport)
#endif

#define SKCONTROL_CALL __cdecl

#ifdef __cplusplus
extern "C" {
#endif

/* Length of a text setting's buffer: 259 characters and the terminating zero (bytes for
 * SKControlGetParam, wchar_t for SKControlGetParamW). */
#define SKCONTROL_TEXT_BUFFER_SIZE 260

/* The client's settings: values of this key below HKEY_LOCAL_MACHINE, only read. */
#define SKCONTROL_SETTINGS_KEY "SOFTWARE\\Quorvane\\Skarlo"

/* Creates the control object, replacing (and destroying) any earlier one; a
 * client started through the earlier object keeps running, untracked.
 * deviceName: the device that SKControlIsDeviceActive asks for; NULL or ""
 * selects the device manager's first device.
 * 0: the control object exists. 1: it could not be made; afterwards there is
 * no control object, even if there was one before. */
SKCONTROL_API int SKCONTROL_CALL SKControlInit(const char *deviceName);
/* As SKControlInit; the device name, UTF-16, reaches the device manager as given (no conversion). Ordinal 10. */
SKCONTROL_API int SKCONTROL_CALL SKControlInitW(const wchar_t *deviceName);

/* Launches Skarlo.exe from the library's folder and waits until its answering
 * window is known (up to 5 s to become idle, 5 s per silent window).
 * 0: a client is held (also when one already was; nothing new is launched).
 * 1: no control object, the launch failed, or no window answered. */
SKCONTROL_API int SKCONTROL_CALL SKControlStart(void);

/* Asks the held client to end (shutdown message, then WM_CLOSE, then forced
 * termination if neither is answered within 15 s) and waits for its window to
 * go. 0: no client is held any more (or none was). 1: no control object, or
 * the client answered but kept its window for 15 s; it is still held. */
SKCONTROL_API int SKCONTROL_CALL SKControlStop(void);

/* Writes 1 to *pDone when no client is running, 0 while one is. Never waits.
 * 0: *pDone written. 1: no control object or pDone NULL; nothing written. */
SKCONTROL_API int SKCONTROL_CALL SKControlIsDone(int *pDone);

/* Asks the device manager whether the device is active: writes 1 (active) or
 * 0 (not active) to *pActive. Refused while a client window is held.
 * 0: *pActive written. 1: no control object, pActive NULL, a client is held,
 * or the device manager gave no answer; nothing written. */
SKCONTROL_API int SKCONTROL_CALL SKControlIsDeviceActive(int *pActive);

/* Reads setting paramId (0 to 9) from the registry. Numbers (ids 0, 1, 2, 3,
 * 7) are written to the DWORD at pValue; texts (ids 4, 5, 6, 8, 9) are copied
 * with their terminating zero into the buffer at pValue, which must hold
 * SKCONTROL_TEXT_BUFFER_SIZE bytes, as text in the ANSI code page.
 * 0: value written. 1: no control object, pValue NULL, unknown id, the
 * setting is missing, of the wrong type or too long, or a text holds characters
 * that the ANSI code page cannot hold exactly (SKCONTROL_CAUSE_SETTING_CODE_PAGE:
 * no look-alike or '?' is ever given for them; SKControlGetParamW reads it);
 * nothing written. */
SKCONTROL_API int SKCONTROL_CALL SKControlGetParam(int paramId, void *pValue);
/* As SKControlGetParam; a text is UTF-16, copied with its zero into a buffer of
   SKCONTROL_TEXT_BUFFER_SIZE wchar_t (259 characters and the zero). Numbers as SKControlGetParam. Ordinal 11. */
SKCONTROL_API int SKCONTROL_CALL SKControlGetParamW(int paramId, void *pValue);

/* Settings are read-only: always returns 1 and writes nothing. With a control
 * object it first lets the library notice a client that has ended. */
SKCONTROL_API int SKCONTROL_CALL SKControlSetParam(void);

/* Reserved: always returns 1; the argument is not used. */
SKCONTROL_API int SKCONTROL_CALL SKControlGetStatus(int reserved);

/* Causes reported by SKControlGetLastFailure. The numbers are stable: hosts
 * may store and compare them. SKControlCauses.h gives each one's name, the kind
 * of system code it carries and its meaning, as a table a program can expand. */
#define SKCONTROL_CAUSE_NO_CONTROL_OBJECT      1  /* no successful SKControlInit yet, or the last one failed */
#define SKCONTROL_CAUSE_INVALID_ARGUMENT       2  /* a NULL out-pointer, or a parameter id outside 0..9 */
#define SKCONTROL_CAUSE_OUT_OF_MEMORY          3  /* an allocation inside the library failed */
#define SKCONTROL_CAUSE_NOT_SUPPORTED          4  /* SKControlGetStatus always; SKControlSetParam with a control object */
#define SKCONTROL_CAUSE_MESSAGE_REGISTRATION   5  /* SKControlInit: the request message could not be registered */
#define SKCONTROL_CAUSE_SETTINGS_KEY          10  /* the settings key could not be opened */
#define SKCONTROL_CAUSE_SETTING_MISSING       11  /* the value does not exist */
#define SKCONTROL_CAUSE_SETTING_TYPE          12  /* another registry type, or a REG_DWORD shorter than 4 bytes */
#define SKCONTROL_CAUSE_SETTING_TOO_LONG      13  /* a text that does not fit 259 bytes (W: characters) and its zero */
#define SKCONTROL_CAUSE_SETTING_READ          14  /* any other failure of the query */
#define SKCONTROL_CAUSE_SETTING_CODE_PAGE     15  /* a text the ANSI code page cannot hold exactly; SKControlGetParamW reads it */
#define SKCONTROL_CAUSE_MODULE_PATH           20  /* the library's own path could not be read completely */
#define SKCONTROL_CAUSE_CLIENT_LAUNCH         21  /* CreateProcessA failed; the text names the path */
#define SKCONTROL_CAUSE_CLIENT_NOT_IDLE       22  /* the client's idle wait timed out or failed; it was terminated */
#define SKCONTROL_CAUSE_CLIENT_NO_WINDOW      23  /* no client window answered; the text says whether it runs on or ended */
#define SKCONTROL_CAUSE_CLIENT_STILL_RUNNING  24  /* SKControlStop gave up: the client answered but kept its window */
#define SKCONTROL_CAUSE_CLIENT_HELD           30  /* device query refused because a client window is held */
#define SKCONTROL_CAUSE_DEVICE_MANAGER_CREATE 31  /* the device manager could not be created */
#define SKCONTROL_CAUSE_DEVICE_NAMES          32  /* GetDeviceNames failed or gave no usable array */
#define SKCONTROL_CAUSE_DEVICE_LIST_EMPTY     33  /* the list is empty, or has no index 0 for the first device */
#define SKCONTROL_CAUSE_DEVICE_NOT_FOUND      34  /* GetDevice failed; the text names the device */
#define SKCONTROL_CAUSE_DEVICE_STATE          35  /* QueryInterface for IDeviceState, or get_Active, failed */

/* Describes the most recent call of any other export (the W exports included).
 * When that call returned 1, returns 0 and writes *pCause (an
 * SKCONTROL_CAUSE_* value), *pSystemCode (the Win32 error code or HRESULT
 * behind it, 0 when there is none) and a one-line English description into
 * pText, zero-terminated and cut to at most cbText - 1 bytes.
 * When that call returned 0, or no export has been called yet, returns 1 and
 * writes nothing. Any pointer may be NULL (that item is skipped); cbText <= 0
 * skips the text. Calling it never changes what it reports. */
SKCONTROL_API int SKCONTROL_CALL SKControlGetLastFailure(int *pCause, unsigned int *pSystemCode,
                                                         char *pText, int cbText);
/* As SKControlGetLastFailure; the text in UTF-16, cut to at most cchText - 1 characters. Ordinal 12.
 * Where a failure's subject is a path or a device name, this text gives it exactly; the text of
 * SKControlGetLastFailure gives it as the ANSI code page holds it ('?' for what it lacks). */
SKCONTROL_API int SKCONTROL_CALL SKControlGetLastFailureW(int *pCause, unsigned int *pSystemCode,
                                                          wchar_t *pText, int cchText);

#ifdef __cplusplus
}
#endif

#endif /* SKCONTROL_H */
