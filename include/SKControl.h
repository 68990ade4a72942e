/*
 * SKControl.h - control of the Skarlo client application for host programs.
 *
 * Every export returns 0 for success and 1 for failure, never another value.
 * Results travel through the pointer arguments, which are written only when
 * the export returns 0; a NULL pointer makes the export return 1.
 * Call SKControlInit first: without a control object every other export
 * returns 1. The host calls the exports from one thread at a time, and that
 * thread must have initialised COM before SKControlIsDeviceActive.
 */
#ifndef SKCONTROL_H
#define SKCONTROL_H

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

/* Length of a text setting's buffer: 259 characters and the terminating zero. */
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
 * SKCONTROL_TEXT_BUFFER_SIZE bytes.
 * 0: value written. 1: no control object, pValue NULL, unknown id, or the
 * setting is missing or of the wrong type; nothing written. */
SKCONTROL_API int SKCONTROL_CALL SKControlGetParam(int paramId, void *pValue);

/* Settings are read-only: always returns 1 and writes nothing. With a control
 * object it first lets the library notice a client that has ended. */
SKCONTROL_API int SKCONTROL_CALL SKControlSetParam(void);

/* Reserved: always returns 1; the argument is not used. */
SKCONTROL_API int SKCONTROL_CALL SKControlGetStatus(int reserved);

#ifdef __cplusplus
}
#endif

#endif /* SKCONTROL_H */
