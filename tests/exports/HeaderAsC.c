/* The public header compiles as C, and its declarations match what a C host expects. */
#include "SKControl.h"

typedef int(__cdecl *InitFn)(const char *);
typedef int(__cdecl *IsDoneFn)(int *);
typedef int(__cdecl *GetParamFn)(int, void *);

/* Taking the addresses checks every declaration against a plain C function type. */
int SkHeaderAsCCompiles(void)
{
    InitFn init = SKControlInit;
    IsDoneFn isDone = SKControlIsDone;
    GetParamFn getParam = SKControlGetParam;
    return init != 0 && isDone != 0 && getParam != 0 && SKCONTROL_TEXT_BUFFER_SIZE == 260;
}
