/* The causes that SKControlGetLastFailure reports, one row each, in number order.
   Plain C. SKCONTROL_CAUSES(X) calls X(number, NAME, SYSTEM, meaning) once per cause:
     number   the value written to *pCause; stable, hosts may store and compare it, and
              SKControl.h gives it as SKCONTROL_CAUSE_<NAME>;
     NAME     the cause's name as skctl and the failure texts show it;
     SYSTEM   what *pSystemCode holds for it: WIN32 (a Win32 error code) or HRESULT; 0 when the
              system gave none;
     meaning  one line on when the cause is reported.
   A program can build its own table of names or meanings from it. */
#ifndef SKCONTROL_CAUSES_H
#define SKCONTROL_CAUSES_H

#define SKCONTROL_CAUSE_SYSTEM_WIN32 0
#define SKCONTROL_CAUSE_SYSTEM_HRESULT 1

#define SKCONTROL_CAUSES(X)                                                                             \
    X(1, NO_CONTROL_OBJECT, WIN32, "no successful SKControlInit yet, or the last one failed")          \
    X(2, INVALID_ARGUMENT, WIN32, "a NULL out-pointer, or a parameter id that names no setting")       \
    X(3, OUT_OF_MEMORY, WIN32, "an allocation inside the library failed")                              \
    X(4, NOT_SUPPORTED, WIN32, "SKControlGetStatus always; SKControlSetParam with a control object")   \
    X(5, MESSAGE_REGISTRATION, WIN32, "SKControlInit: the request message could not be registered")    \
    X(6, REENTERED, WIN32, "an export called from inside another on the same thread; refused, not run") \
    X(10, SETTINGS_KEY, WIN32, "the settings key could not be opened")                                 \
    X(11, SETTING_MISSING, WIN32, "the value does not exist")                                          \
    X(12, SETTING_TYPE, WIN32, "another registry type, or a REG_DWORD of any size but 4 bytes")        \
    X(13, SETTING_TOO_LONG, WIN32, "a text that does not fit 259 bytes (SKControlGetParamW: UTF-16 characters) and its zero") \
    X(14, SETTING_READ, WIN32, "any other failure of the query")                                       \
    X(15, SETTING_CODE_PAGE, WIN32, "a text that the ANSI code page cannot hold exactly; SKControlGetParamW reads it") \
    X(20, MODULE_PATH, WIN32, "the library's own path could not be read completely")                   \
    X(21, CLIENT_LAUNCH, WIN32, "the client could not be launched; the text names the path")           \
    X(22, CLIENT_NOT_IDLE, WIN32, "the client's idle wait timed out or failed; it was terminated")     \
    X(23, CLIENT_NO_WINDOW, WIN32, "no client window answered; the text says whether it runs on or ended") \
    X(24, CLIENT_STILL_RUNNING, WIN32, "SKControlStop gave up: the client answered but kept its window") \
    X(25, NO_CLIENT_LAUNCHED, WIN32, "SKControlGetClientProcess: this control object has launched no client") \
    X(30, CLIENT_HELD, WIN32, "device query refused because a client window is held")                 \
    X(31, DEVICE_MANAGER_CREATE, HRESULT, "the device manager could not be created")                   \
    X(32, DEVICE_NAMES, HRESULT, "GetDeviceNames failed or gave no usable array")                      \
    X(33, DEVICE_LIST_EMPTY, HRESULT, "the list is empty, or has no index 0 for the first device")     \
    X(34, DEVICE_NOT_FOUND, HRESULT, "GetDevice failed; the text names the device")                    \
    X(35, DEVICE_STATE, HRESULT, "QueryInterface for IDeviceState, or get_Active, failed")

#endif /* SKCONTROL_CAUSES_H */
