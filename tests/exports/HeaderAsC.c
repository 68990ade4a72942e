/* The public header compiles as C, and its declarations match what a C host expects. */
#include "SKControl.h"
#include "SKControlParams.h"

/* The setting count is a constant expression, for the preprocessor as for an array's size. */
#if SKCONTROL_PARAM_COUNT < 1
#error "SKCONTROL_PARAM_COUNT counts no setting"
#endif
#define SK_PARAM_NAME(id, name, kind) #name,
static const char *const paramNames[SKCONTROL_PARAM_COUNT] = {SKCONTROL_PARAMS(SK_PARAM_NAME)};
#undef SK_PARAM_NAME

typedef int(__cdecl *InitFn)(const char *);
typedef int(__cdecl *IsDoneFn)(int *);
typedef int(__cdecl *GetParamFn)(int, void *);
typedef int(__cdecl *InitWFn)(const wchar_t *);
typedef int(__cdecl *GetLastFailureWFn)(int *, unsigned int *, wchar_t *, int);
typedef int(__cdecl *GetVersionFn)(unsigned int *);
typedef int(__cdecl *GetClientProcessFn)(void **);

/* The version macros are constant expressions in C as well. */
typedef char SkVersionTextIsAString[sizeof(SKCONTROL_VERSION) >= sizeof("0.0.0") ? 1 : -1];
static const unsigned int skVersionNumber =
    SKCONTROL_VERSION_NUMBER(SKCONTROL_VERSION_MAJOR, SKCONTROL_VERSION_MINOR, SKCONTROL_VERSION_PATCH);

/* Taking the addresses checks every declaration against a plain C function type. */
int SkHeaderAsCCompiles(void)
{
    InitFn init = SKControlInit;
    IsDoneFn isDone = SKControlIsDone;
    GetParamFn getParam = SKControlGetParam;
    InitWFn initW = SKControlInitW;
    GetParamFn getParamW = SKControlGetParamW;
    GetLastFailureWFn getLastFailureW = SKControlGetLastFailureW;
    GetVersionFn getVersion = SKControlGetVersion;
    GetClientProcessFn getClientProcess = SKControlGetClientProcess;
    return init != 0 && isDone != 0 && getParam != 0 && initW != 0 && getParamW != 0 && getLastFailureW != 0 &&
           getVersion != 0 && getClientProcess != 0 && skVersionNumber >> 16 == SKCONTROL_VERSION_MAJOR && SKCONTROL_TEXT_BUFFER_SIZE == 260 &&
           paramNames[0] != 0;
}
