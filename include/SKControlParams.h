/* The client's settings as SKControlGetParam reads them: the parameter id, the registry value
   name below SKCONTROL_SETTINGS_KEY (HKEY_LOCAL_MACHINE), and the kind:
     NUMBER  a REG_DWORD of 4 bytes, written to a 32-bit unsigned integer;
     TEXT    a REG_SZ, written with its zero to a buffer of SKCONTROL_TEXT_BUFFER_SIZE units:
             at most 259 bytes in the ANSI code page (SKControlGetParam), or at most 259
             UTF-16 characters (SKControlGetParamW).
   Plain C. SKCONTROL_PARAMS(X) calls X(id, name, kind) once per setting, in id order from 0, so a
   program can build its own table from it. SKCONTROL_PARAM_COUNT, the number of rows, is a
   constant expression (also for #if): the ids run from 0 to SKCONTROL_PARAM_COUNT - 1. */
#ifndef SKCONTROL_PARAMS_H
#define SKCONTROL_PARAMS_H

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

#define SKCONTROL_PARAM_COUNT_ROW(id, name, kind) +1
#define SKCONTROL_PARAM_COUNT (0 SKCONTROL_PARAMS(SKCONTROL_PARAM_COUNT_ROW))

/* The ids by name (1.1), from the table: SKCONTROL_PARAM_LocateServiceTimeout is 0, ...,
   SKCONTROL_PARAM_Branding is 9. Constants of an enumeration, so they hold for C and C++ alike;
   their names keep the value names' spelling. SKCONTROL_PARAM_ID_END_ only closes the list (C90
   allows no comma after the last constant); the count is SKCONTROL_PARAM_COUNT. */
#define SKCONTROL_PARAM_ID_ROW(id, name, kind) SKCONTROL_PARAM_##name = (id),
enum SKControlParamId { SKCONTROL_PARAMS(SKCONTROL_PARAM_ID_ROW) SKCONTROL_PARAM_ID_END_ };
#undef SKCONTROL_PARAM_ID_ROW

#endif /* SKCONTROL_PARAMS_H */
