/*
 * SKControl.h - control of the Skarlo client application for host programs.
 *
 * Every export returns 0 for success and 1 for failure, never another value.
 * Results travel through the pointer arguments, which are written only when
 * the export returns 0; a NULL pointer makes the export return 1.
 * Call SKControlInit (or SKControlInitW) first: without a control object every
 * other export but SKControlGetVersion and SKControlGetLastFailure(W) returns 1.
 * After a call that returned 1, SKControlGetLastFailure on the same thread tells why:
 * each thread has its own report, as each has its own GetLastError.
 * The host calls the exports from one thread at a time, and that thread must have
 * initialised COM before SKControlIsDeviceActive. A host that breaks the first rule
 * is not harmed: every export but SKControlGetVersion and SKControlGetLastFailure(W)
 * runs under one lock of the library, so calls from several threads run one after
 * the other. Waits: such a call waits while another thread's runs, for as long as
 * that one takes at most (SKControlStop up to 45 s, SKControlStart 5 s and 5 s per
 * client window that does not answer, SKControlIsDeviceActive as long as the device
 * manager takes; the other calls return at once); SKControlGetVersion and
 * SKControlGetLastFailure(W) never wait. While it waits, and while it waits on the
 * client, the library dispatches no window messages (its sends use SMTO_BLOCK): a
 * thread that owns windows calls SKControlStart and SKControlStop from a worker
 * thread, and waits on the client's process handle (SKControlGetClientProcess) with
 * MsgWaitForMultipleObjects. Never call the library from DllMain, nor from a device
 * manager's other thread while the library waits on its query (that call waits for
 * the query, which waits for it). A call made from inside another on the same thread
 * (a device manager calling an export from inside the query) is refused at once with
 * SKCONTROL_CAUSE_REENTERED and never run; SKControlGetLastFailure(W) and
 * SKControlGetVersion alone answer there, so the refused code can learn why. While
 * the process ends (after ExitProcess, from a DLL's detach) every call is refused at
 * once with SKCONTROL_CAUSE_PROCESS_ENDING, but those two.
 * Texts: the exports without a suffix take and give text in the ANSI code page; their pairs
 * ending in W (SKControlInitW, SKControlGetParamW, SKControlGetParamTextW, SKControlGetLastFailureW) in UTF-16, for
 * names and settings that the ANSI code page cannot hold.
 * Compatibility: ordinals and cause numbers never change and are never reused; a minor release
 * only adds, to the binary interface and to the headers' source form (a name or a macro's
 * arguments stay as they are); the failure texts are English and may change in any release.
 * The whole policy: docs/api.md, "Compatibility".
 */
#ifndef SKCONTROL_H
#define SKCONTROL_H

#include <stddef.h> /* wchar_t, for C */

/* The version of this header and of the library built with it. These three lines are the one
 * place the project's version is set: the build reads them for the version resources and the
 * package. SKControlGetVersion gives the version of the library actually loaded. */
#define SKCONTROL_VERSION_MAJOR 1
#define SKCONTROL_VERSION_MINOR 1
#define SKCONTROL_VERSION_PATCH 0
/* The same as text, "MAJOR.MINOR.PATCH". */
#define SKCONTROL_VERSION_TEXT_(major, minor, patch) #major "." #minor "." #patch
#define SKCONTROL_VERSION_TEXT(major, minor, patch) SKCONTROL_VERSION_TEXT_(major, minor, patch)
#define SKCONTROL_VERSION \
    SKCONTROL_VERSION_TEXT(SKCONTROL_VERSION_MAJOR, SKCONTROL_VERSION_MINOR, SKCONTROL_VERSION_PATCH)
/* The number SKControlGetVersion writes: MAJOR << 16 | MINOR << 8 | PATCH, unsigned (by adding 0u:
 * no cast, so C++ hosts that warn of old-style casts can use it). */
#define SKCONTROL_VERSION_NUMBER(major, minor, patch) \
    ((((major) + 0u) << 16) | (((minor) + 0u) << 8) | ((patch) + 0u))

/* The library's own build (SKCONTROL_BUILD) exports through its .def file, which gives each
   export its ordinal; a dllexport beside it makes lld export the names a second time, unnumbered. */
#if defined(SKCONTROL_BUILD) || defined(SKCONTROL_STATIC)
#  define SKCONTROL_API
#else
#  define SKCONTROL_API __declspec(dllimport)
#endif

#define SKCONTROL_CALL __cdecl

#ifdef __cplusplus
extern "C" {
#endif

/* Length of a text setting's buffer: 259 units and the terminating zero (bytes for
 * SKControlGetParam, wchar_t for SKControlGetParamW). */
#define SKCONTROL_TEXT_BUFFER_SIZE 260

/* The client's settings: values of this key below HKEY_LOCAL_MACHINE, only read. */
#define SKCONTROL_SETTINGS_KEY "SOFTWARE\\Quorvane\\Skarlo"

/* Creates the control object, replacing (and destroying) any earlier one; a
 * client started through the earlier object keeps running, untracked.
 * deviceName: the device that SKControlIsDeviceActive asks for, converted to UTF-16 at each
 * query in the ANSI code page of the calling thread's locale; NULL or "" selects the name at
 * index 0 of the device manager's list (not the first element when the list's lower bound is
 * below 0).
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

/* Writes 0 to *pDone while this control object holds a client (the client it
 * started, whose answering window is still there), 1 otherwise: nothing was
 * started through it, or the window it held has gone (the client ended or
 * destroyed it). A Skarlo.exe that this object does not hold is not counted:
 * one started by another host or an earlier control object (also a host that
 * was killed), or one whose window never answered. Waits only behind another thread's call
 * (see the top).
 * 0: *pDone written. 1: no control object or pDone NULL; nothing written. */
SKCONTROL_API int SKCONTROL_CALL SKControlIsDone(int *pDone);

/* Asks the device manager whether the device is active: writes 1 (active) or
 * 0 (not active) to *pActive. Refused while a client window is held.
 * 0: *pActive written. 1: no control object, pActive NULL, a client is held,
 * or the device manager gave no answer; nothing written. */
SKCONTROL_API int SKCONTROL_CALL SKControlIsDeviceActive(int *pActive);

/* Reads setting paramId from the registry (1.0; SKControlGetParamNumber and
 * SKControlGetParamText(W) take the buffer's size and check the kind): SKControlParams.h lists the
 * settings, each id's value name and kind (ids 0 to SKCONTROL_PARAM_COUNT - 1).
 * A number is written to the DWORD at pValue; a text is copied with its
 * terminating zero into the buffer at pValue, which must hold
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

/* The sized reads (1.1). SKControlGetParamNumber reads a number setting into *pValue;
 * SKControlGetParamText (ANSI code page, cbText bytes) and SKControlGetParamTextW (UTF-16, cchText
 * wchar_t) read a text setting into pText, with its zero and nothing after it.
 * 1: no control object; an unknown id, a NULL pointer or a size <= 0 (INVALID_ARGUMENT); a setting
 * of the other kind (SKCONTROL_CAUSE_SETTING_KIND); a text that with its zero does not fit the
 * size given (SKCONTROL_CAUSE_BUFFER_TOO_SMALL; the failure's text names the size needed); any
 * failure that SKControlGetParam (SKControlGetParamW for the W read) gives, the code-page rule of
 * the ANSI read included. Nothing is written on failure, not even a zero. Ordinals 15, 16, 17. */
SKCONTROL_API int SKCONTROL_CALL SKControlGetParamNumber(int paramId, unsigned int *pValue);
SKCONTROL_API int SKCONTROL_CALL SKControlGetParamText(int paramId, char *pText, int cbText);
SKCONTROL_API int SKCONTROL_CALL SKControlGetParamTextW(int paramId, wchar_t *pText, int cchText);

/* Settings are read-only: always returns 1 and writes nothing. With a control
 * object it first lets the library notice a client that has ended. */
SKCONTROL_API int SKCONTROL_CALL SKControlSetParam(void);

/* Reserved: always returns 1; the argument is not used. */
SKCONTROL_API int SKCONTROL_CALL SKControlGetStatus(int reserved);

/* Causes reported by SKControlGetLastFailure. The numbers are stable: hosts
 * may store and compare them. SKControlCauses.h gives each one's name, the kind
 * of system code it carries and when it is reported, as a table a program can
 * expand; the library checks these numbers against it when it is built. */
/* Any call, and SKControlInit */
#define SKCONTROL_CAUSE_NO_CONTROL_OBJECT      1
#define SKCONTROL_CAUSE_INVALID_ARGUMENT       2
#define SKCONTROL_CAUSE_OUT_OF_MEMORY          3
#define SKCONTROL_CAUSE_NOT_SUPPORTED          4
#define SKCONTROL_CAUSE_MESSAGE_REGISTRATION   5
#define SKCONTROL_CAUSE_REENTERED              6
#define SKCONTROL_CAUSE_PROCESS_ENDING         7
/* The settings (SKControlGetParam, SKControlGetParamW and the sized reads) */
#define SKCONTROL_CAUSE_SETTINGS_KEY          10
#define SKCONTROL_CAUSE_SETTING_MISSING       11
#define SKCONTROL_CAUSE_SETTING_TYPE          12
#define SKCONTROL_CAUSE_SETTING_TOO_LONG      13
#define SKCONTROL_CAUSE_SETTING_READ          14
#define SKCONTROL_CAUSE_SETTING_CODE_PAGE     15
#define SKCONTROL_CAUSE_SETTING_KIND          16
#define SKCONTROL_CAUSE_BUFFER_TOO_SMALL      17
/* The client (SKControlStart, SKControlStop) */
#define SKCONTROL_CAUSE_MODULE_PATH           20
#define SKCONTROL_CAUSE_CLIENT_LAUNCH         21
#define SKCONTROL_CAUSE_CLIENT_NOT_IDLE       22
#define SKCONTROL_CAUSE_CLIENT_NO_WINDOW      23
#define SKCONTROL_CAUSE_CLIENT_STILL_RUNNING  24
#define SKCONTROL_CAUSE_NO_CLIENT_LAUNCHED    25
/* The device query (SKControlIsDeviceActive) */
#define SKCONTROL_CAUSE_CLIENT_HELD           30
#define SKCONTROL_CAUSE_DEVICE_MANAGER_CREATE 31
#define SKCONTROL_CAUSE_DEVICE_NAMES          32
#define SKCONTROL_CAUSE_DEVICE_LIST_EMPTY     33
#define SKCONTROL_CAUSE_DEVICE_NOT_FOUND      34
#define SKCONTROL_CAUSE_DEVICE_STATE          35

/* Writes to *phProcess a new handle of the process that this control object's most recent launch made:
 * the held client, one whose window never answered (it runs on), one that was ended after its idle
 * wait, or one that has ended. Rights: SYNCHRONIZE, PROCESS_TERMINATE, PROCESS_QUERY_LIMITED_INFORMATION.
 * The host closes it with CloseHandle; the library's own handle is not affected, and every call gives
 * a new one. With it a host waits for the client's end (WaitForSingleObject, MsgWaitForMultipleObjects),
 * reads its exit code (GetExitCodeProcess) and ends a client that SKControlStart or SKControlStop left
 * running (TerminateProcess). 0: written. 1: no control object, phProcess NULL, or this control object
 * has launched no client (SKCONTROL_CAUSE_NO_CLIENT_LAUNCHED: a launch that failed in the system's call
 * made no process; a new control object has launched nothing), or the system gave no new handle
 * (SKCONTROL_CAUSE_OUT_OF_MEMORY, with its error); nothing written. Ordinal 14. */
SKCONTROL_API int SKCONTROL_CALL SKControlGetClientProcess(void **phProcess);

/* Writes the version of the loaded library to *pVersion, as
 * SKCONTROL_VERSION_NUMBER(major, minor, patch); compare it with the header's
 * SKCONTROL_VERSION_* to notice an older or newer SKControl.dll. Needs no
 * control object and takes no lock: it answers from any thread at once, also from inside another
 * call and while the process ends. Its own result is the thread's most recent, except from inside
 * another call of the same thread (that call's result is recorded when it ends).
 * 0: *pVersion written. 1: pVersion NULL. */
SKCONTROL_API int SKCONTROL_CALL SKControlGetVersion(unsigned int *pVersion);

/* Describes the calling thread's most recent call of any of the other exports (the W exports
 * included); calls on other threads never change it. Takes no lock and never waits.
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
 * Where a failure's subject is a path or a device name, this text gives it exactly (a name given
 * to SKControlInit as its query converted it); the text of SKControlGetLastFailure gives it as the
 * ANSI code page holds it ('?' for what it lacks). Neither text is cut inside a character. */
SKCONTROL_API int SKCONTROL_CALL SKControlGetLastFailureW(int *pCause, unsigned int *pSystemCode,
                                                          wchar_t *pText, int cchText);

#ifdef __cplusplus
}
#endif

#endif /* SKCONTROL_H */
