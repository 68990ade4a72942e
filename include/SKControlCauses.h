/* The causes that SKControlGetLastFailure reports, one row each, in number order: the one table of
   what each cause means and what a user does about it.
   Plain C. SKCONTROL_CAUSES(X) calls X(number, NAME, SYSTEM, meaning, help) once per cause:
     number   the value written to *pCause; stable, hosts may store and compare it, and
              SKControl.h gives it as SKCONTROL_CAUSE_<NAME>;
     NAME     the cause's name as skctl and the failure texts show it;
     SYSTEM   what *pSystemCode holds for it: WIN32 (a Win32 error code) or HRESULT; 0 when the
              system gave none;
     meaning  one line on when the cause is reported;
     help     one line on what helps: what the user or the host's developer does about it.
   A program can build its own table of names, meanings or advice from it. */
#ifndef SKCONTROL_CAUSES_H
#define SKCONTROL_CAUSES_H

#define SKCONTROL_CAUSE_SYSTEM_WIN32 0
#define SKCONTROL_CAUSE_SYSTEM_HRESULT 1

#define SKCONTROL_CAUSES(X)                                                                             \
    X(1, NO_CONTROL_OBJECT, WIN32, "no successful SKControlInit yet, or the last one failed",          \
      "call SKControlInit and check its result first")                                                  \
    X(2, INVALID_ARGUMENT, WIN32, "a NULL out-pointer, or a parameter id that names no setting",       \
      "fix the call: the text names the argument")                                                      \
    X(3, OUT_OF_MEMORY, WIN32, "an allocation inside the library failed",                              \
      "free memory in the host; the library stays usable, try again")                                   \
    X(4, NOT_SUPPORTED, WIN32, "SKControlGetStatus always; SKControlSetParam with a control object",   \
      "nothing to fix: the settings are read-only, the status call is reserved")                        \
    X(5, MESSAGE_REGISTRATION, WIN32, "SKControlInit: the request message could not be registered",    \
      "the desktop's atom table is full or there is no window station: run the host on an interactive " \
      "desktop")                                                                                        \
    X(6, REENTERED, WIN32, "an export called from inside another on the same thread; refused, not run", \
      "call the library after the outer call has returned; from inside it only "                       \
      "SKControlGetLastFailure(W) and SKControlGetVersion answer")                                      \
    X(10, SETTINGS_KEY, WIN32, "the settings key could not be opened",                                 \
      "create HKLM\\SOFTWARE\\Quorvane\\Skarlo in the registry view the text names (a 32-bit library "  \
      "reads the 32-bit view: reg add ... /reg:32); error 5 means the host may not read it")            \
    X(11, SETTING_MISSING, WIN32, "the value does not exist",                                          \
      "add the value named in the text, or treat the setting as not configured")                        \
    X(12, SETTING_TYPE, WIN32, "another registry type, or a REG_DWORD of any size but 4 bytes",        \
      "store it again with the right type: a 4-byte REG_DWORD for a number, REG_SZ (not REG_EXPAND_SZ) " \
      "for a text (SKControlParams.h gives each setting's kind)")                                       \
    X(13, SETTING_TOO_LONG, WIN32,                                                                      \
      "a text that does not fit 259 bytes (SKControlGetParamW: UTF-16 characters) and its zero",        \
      "shorten the value; a text of double-byte characters may still fit SKControlGetParamW")           \
    X(14, SETTING_READ, WIN32, "any other failure of the query", "see the system code (5: access denied)") \
    X(15, SETTING_CODE_PAGE, WIN32, "a text that the ANSI code page cannot hold exactly; SKControlGetParamW reads it", \
      "read it with SKControlGetParamW, or store a text of the code page")                              \
    X(20, MODULE_PATH, WIN32, "the library's own path could not be read completely",                   \
      "install the library where its own full path (the folder and SKControl.dll) is shorter than 260 " \
      "characters; skctl doctor measures it (client.path)")                                             \
    X(21, CLIENT_LAUNCH, WIN32, "the client could not be launched; the text names the path",           \
      "put Skarlo.exe at the path the text names (error 2: it is missing)")                             \
    X(22, CLIENT_NOT_IDLE, WIN32, "the client's idle wait timed out or failed; it was terminated",     \
      "make Skarlo.exe a GUI program that runs its message loop at once (a console program never "      \
      "becomes input-idle)")                                                                            \
    X(23, CLIENT_NO_WINDOW, WIN32, "no client window answered; the text says whether it runs on or ended", \
      "the client does not answer \"Skarlo Control HWND Request\" (SKControlClient.h), or ended at "    \
      "once; if it runs on, end it through the handle SKControlGetClientProcess gives "                 \
      "(TerminateProcess), or wait for it")                                                             \
    X(24, CLIENT_STILL_RUNNING, WIN32, "SKControlStop gave up: the client answered but kept its window", \
      "the client is still held; another SKControlStop repeats the same request, which a client that "  \
      "answers and runs on never heeds: ask the user to close it, or end it through the handle "        \
      "SKControlGetClientProcess gives (TerminateProcess)")                                             \
    X(25, NO_CLIENT_LAUNCHED, WIN32, "SKControlGetClientProcess: this control object has launched no client", \
      "call SKControlStart first; a client of an earlier control object is not reachable through a new " \
      "one")                                                                                            \
    X(30, CLIENT_HELD, WIN32, "device query refused because a client window is held",                 \
      "call SKControlStop (or wait until SKControlIsDone gives 1) before SKControlIsDeviceActive")      \
    X(31, DEVICE_MANAGER_CREATE, HRESULT, "the device manager could not be created",                   \
      "0x800401F0: call CoInitialize on the calling thread; 0x80040154: register the device manager "   \
      "in the library's registry view (regsvr32 of the same architecture)")                             \
    X(32, DEVICE_NAMES, HRESULT, "GetDeviceNames failed or gave no usable array",                      \
      "the device manager breaks its contract: it must hand out VT_ARRAY|VT_BSTR; report it to its maker") \
    X(33, DEVICE_LIST_EMPTY, HRESULT, "the list is empty, or has no index 0 when no device is named",     \
      "connect a device, or pass a device name to SKControlInit")                                       \
    X(34, DEVICE_NOT_FOUND, HRESULT, "GetDevice failed; the text names the device",                    \
      "check the name given to SKControlInit against the device manager's list")                        \
    X(35, DEVICE_STATE, HRESULT, "QueryInterface for IDeviceState, or get_Active, failed",             \
      "the device manager's device object breaks its contract; see the HRESULT")

#endif /* SKCONTROL_CAUSES_H */
