/* The causes that SKControlGetLastFailure reports, one row each, in number order: the one table of
   what each cause means, and beside it the one table of what a user does about each.
   Plain C. SKCONTROL_CAUSES(X) calls X(number, NAME, SYSTEM, meaning) once per cause:
     number   the value written to *pCause; stable, hosts may store and compare it, and
              SKControl.h gives it as SKCONTROL_CAUSE_<NAME>;
     NAME     the cause's name as skctl and the failure texts show it;
     SYSTEM   what *pSystemCode holds for it: WIN32 (a Win32 error code) or HRESULT; 0 when the
              system gave none;
     meaning  one line on when the cause is reported.
   SKCONTROL_CAUSE_HELP(X) calls X(number, NAME, help) once per cause, in the same order:
     help     one line on what helps: what the user or the host's developer does about it.
   A program can build its own table of names, meanings or advice from them. Both macros keep their
   form (the arguments X is called with) in every release of this major version: a host's own
   expansion of either builds against every later minor release. */
#ifndef SKCONTROL_CAUSES_H
#define SKCONTROL_CAUSES_H

#define SKCONTROL_CAUSE_SYSTEM_WIN32 0
#define SKCONTROL_CAUSE_SYSTEM_HRESULT 1

#define SKCONTROL_CAUSES(X)                                                                                   \
    X(1, NO_CONTROL_OBJECT, WIN32, "no successful SKControlInit yet, or the last one failed")                 \
    X(2, INVALID_ARGUMENT, WIN32, "a NULL out-pointer, or a parameter id that names no setting")              \
    X(3, OUT_OF_MEMORY, WIN32, "an allocation inside the library failed")                                     \
    X(4, NOT_SUPPORTED, WIN32, "SKControlGetStatus always; SKControlSetParam with a control object")          \
    X(5, MESSAGE_REGISTRATION, WIN32, "SKControlInit: the request message could not be registered")           \
    X(6, REENTERED, WIN32, "an export called from inside another on the same thread; refused, not run")       \
    X(7, PROCESS_ENDING, WIN32,                                                                               \
      "a call made while the process ends (after ExitProcess, from a DLL's detach); refused at once")         \
    X(10, SETTINGS_KEY, WIN32, "the settings key could not be opened")                                        \
    X(11, SETTING_MISSING, WIN32, "the value does not exist")                                                 \
    X(12, SETTING_TYPE, WIN32, "another registry type, or a REG_DWORD of any size but 4 bytes")               \
    X(13, SETTING_TOO_LONG, WIN32,                                                                            \
      "a text that does not fit 259 bytes (SKControlGetParamW: UTF-16 characters) and its zero")              \
    X(14, SETTING_READ, WIN32, "any other failure of the query")                                              \
    X(15, SETTING_CODE_PAGE, WIN32,                                                                           \
      "a text that the ANSI code page cannot hold exactly; SKControlGetParamW reads it")                      \
    X(16, SETTING_KIND, WIN32,                                                                                \
      "a read of the other kind than the setting's: a number read for a text, or a text read for a number")   \
    X(17, BUFFER_TOO_SMALL, WIN32,                                                                            \
      "the text and its zero do not fit the buffer given; the text names the size needed")                    \
    X(20, MODULE_PATH, WIN32, "the library's own path could not be read completely")                          \
    X(21, CLIENT_LAUNCH, WIN32, "the client could not be launched; the text names the path")                  \
    X(22, CLIENT_NOT_IDLE, WIN32, "the client's idle wait timed out or failed; it was terminated")            \
    X(23, CLIENT_NO_WINDOW, WIN32, "no client window answered; the text says whether it runs on or ended")    \
    X(24, CLIENT_STILL_RUNNING, WIN32, "SKControlStop gave up: the client answered but kept its window")      \
    X(25, NO_CLIENT_LAUNCHED, WIN32, "SKControlGetClientProcess: this control object has launched no client") \
    X(30, CLIENT_HELD, WIN32, "device query refused because a client window is held")                         \
    X(31, DEVICE_MANAGER_CREATE, HRESULT, "the device manager could not be created")                          \
    X(32, DEVICE_NAMES, HRESULT, "GetDeviceNames failed or gave no usable array")                             \
    X(33, DEVICE_LIST_EMPTY, HRESULT, "the list is empty, or has no index 0 when no device is named")         \
    X(34, DEVICE_NOT_FOUND, HRESULT, "GetDevice failed; the text names the device")                           \
    X(35, DEVICE_STATE, HRESULT, "QueryInterface for IDeviceState, or get_Active, failed")

/* What helps against each cause (1.1). */
#define SKCONTROL_CAUSE_HELP(X)                                                                               \
    X(1, NO_CONTROL_OBJECT,                                                                                   \
      "call SKControlInit and check its result first")                                                        \
    X(2, INVALID_ARGUMENT,                                                                                    \
      "fix the call: the text names the argument")                                                            \
    X(3, OUT_OF_MEMORY,                                                                                       \
      "free memory in the host; the library stays usable, try again")                                         \
    X(4, NOT_SUPPORTED,                                                                                       \
      "nothing to fix: the settings are read-only, the status call is reserved")                              \
    X(5, MESSAGE_REGISTRATION,                                                                                \
      "the desktop's atom table is full or there is no window station: run the host on an interactive "       \
      "desktop")                                                                                              \
    X(6, REENTERED,                                                                                           \
      "call the library after the outer call has returned; from inside it only SKControlGetLastFailure(W) "   \
      "and SKControlGetVersion answer")                                                                       \
    X(7, PROCESS_ENDING,                                                                                      \
      "call the library before the process begins to end, never from DllMain: end the client "                \
      "(SKControlStop) before ExitProcess or the return from main")                                           \
    X(10, SETTINGS_KEY,                                                                                       \
      "create HKLM\\SOFTWARE\\Quorvane\\Skarlo in the registry view the text names (a 32-bit library reads "  \
      "the 32-bit view: reg add ... /reg:32); error 5 means the host may not read it")                        \
    X(11, SETTING_MISSING,                                                                                    \
      "add the value named in the text, or treat the setting as not configured")                              \
    X(12, SETTING_TYPE,                                                                                       \
      "store it again with the right type: a 4-byte REG_DWORD for a number, REG_SZ (not REG_EXPAND_SZ) for "  \
      "a text (SKControlParams.h gives each setting's kind)")                                                 \
    X(13, SETTING_TOO_LONG,                                                                                   \
      "shorten the value; a text of double-byte characters may still fit SKControlGetParamW")                 \
    X(14, SETTING_READ,                                                                                       \
      "see the system code (5: access denied)")                                                               \
    X(15, SETTING_CODE_PAGE,                                                                                  \
      "read it with SKControlGetParamW, or store a text of the code page")                                    \
    X(16, SETTING_KIND,                                                                                       \
      "read the setting with the export of its kind (SKControlParams.h gives each setting's kind)")           \
    X(17, BUFFER_TOO_SMALL,                                                                                   \
      "give a buffer of the size the text names (SKCONTROL_TEXT_BUFFER_SIZE units hold any text setting)")    \
    X(20, MODULE_PATH,                                                                                        \
      "install the library where its own full path (the folder and SKControl.dll) is shorter than 260 "       \
      "characters; skctl doctor measures it (client.path)")                                                   \
    X(21, CLIENT_LAUNCH,                                                                                      \
      "put Skarlo.exe at the path the text names (error 2: it is missing)")                                   \
    X(22, CLIENT_NOT_IDLE,                                                                                    \
      "make Skarlo.exe a GUI program that runs its message loop at once (a console program never becomes "    \
      "input-idle)")                                                                                          \
    X(23, CLIENT_NO_WINDOW,                                                                                   \
      "the client does not answer \"Skarlo Control HWND Request\" (SKControlClient.h), or ended at once; "    \
      "if it runs on, end it through the handle SKControlGetClientProcess gives (TerminateProcess), or "      \
      "wait for it")                                                                                          \
    X(24, CLIENT_STILL_RUNNING,                                                                               \
      "the client is still held; another SKControlStop repeats the same request, which a client that "        \
      "answers and runs on never heeds: ask the user to close it, or end it through the handle "              \
      "SKControlGetClientProcess gives (TerminateProcess)")                                                   \
    X(25, NO_CLIENT_LAUNCHED,                                                                                 \
      "call SKControlStart first; a client of an earlier control object is not reachable through a new one")  \
    X(30, CLIENT_HELD,                                                                                        \
      "call SKControlStop (or wait until SKControlIsDone gives 1) before SKControlIsDeviceActive")            \
    X(31, DEVICE_MANAGER_CREATE,                                                                              \
      "0x800401F0: call CoInitialize on the calling thread; 0x80040154: register the device manager in the "  \
      "library's registry view (regsvr32 of the same architecture)")                                          \
    X(32, DEVICE_NAMES,                                                                                       \
      "the device manager breaks its contract: it must hand out VT_ARRAY|VT_BSTR; report it to its maker")    \
    X(33, DEVICE_LIST_EMPTY,                                                                                  \
      "connect a device, or pass a device name to SKControlInit")                                             \
    X(34, DEVICE_NOT_FOUND,                                                                                   \
      "check the name given to SKControlInit against the device manager's list")                              \
    X(35, DEVICE_STATE,                                                                                       \
      "the device manager's device object breaks its contract; see the HRESULT")

#endif /* SKCONTROL_CAUSES_H */
