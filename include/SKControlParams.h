/* The client's ten settings as SKControlGetParam reads them: the parameter id, the registry value
   name below SKCONTROL_SETTINGS_KEY (HKEY_LOCAL_MACHINE), and the kind:
     NUMBER  a REG_DWORD of 4 bytes, written to a 32-bit unsigned integer;
     TEXT    a REG_SZ of at most 259 characters, written with its zero to a buffer of
             SKCONTROL_TEXT_BUFFER_SIZE bytes.
   Plain C. SKCONTROL_PARAMS(X) calls X(id, name, kind) once per setting, in id order, so a
   program can build its own table from it. */
#ifndef SKCONTROL_PARAMS_H
#define SKCONTROL_PARAMS_H

#define SKCONTROL_PARAM_COUNT 10

#define SKCONTROL_PARAM_KIND_NUMBER 0
#define SKCONTROL_PARAM_KIND_TEXT 1

#define SKCONTROL_PARAMS(X)                 \
    X(0, LocateServiceTimeout, NUMBER)      \
    X(1, DefaultPollTime, NUMBER)           \
    X(2, NetResponseTime, NUMBER)           \
    X(3, MaxNetRetries, NUMBER)             \
    X(4, KoraPrimaryUrl, TEXT)              \
    X(5, KoraBackupUrl, TEXT)               \
    X(6, RetryType, TEXT)                   \
    X(7, RetryInterval, NUMBER)             \
    X(8, LoadBalanceMode, TEXT)             \
    X(9, Branding, TEXT)

#endif /* SKCONTROL_PARAMS_H */
