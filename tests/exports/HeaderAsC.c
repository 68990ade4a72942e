/* The public header compiles as C, and its declarations match what a C host expects. */
#include "SKControl.h"

typedef int(__cdecl *InitFn)(const char *);
typedef int(__cdecl *IsDoneFn)(int *);
typedef int(__cdecl *GetParamFn)(int, void *);
typedef int(__cdecl *InitWFn)(const wchar_t *);
typedef int(__cdecl *GetLastFailureWFn)(int *, unsigned int *, wchar_t *, int);

/* Taking the addresses checks every declaration against a plain C function type. */
int SkHeaderAsCCompiles(void)
{
    InitFn init = SKControlInit;
    IsDoneFn isDone = SKControlIsDone;
    GetParamFn getParam = SKControlGetParam;
    InitWFn initW = SKControlInitW;
    GetParamFn getParamW = SKControlGetParamW;
    GetLastFailureWFn getLastFailureW = SKControlGetLastFailureW;
    return init != 0 && isDone != 0 && getParam != 0 && initW != 0 && getParamW != 0 && getLastFailureW != 0 &&
           SKCONTROL_TEXT_BUFFER_SIZE == 260;
}
