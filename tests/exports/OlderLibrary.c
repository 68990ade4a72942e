/* An SKControl.dll as released before SKControlGetVersion: the exports of that release and
 * nothing else. Init succeeds and everything else fails, which is all a loader test asks of it. */
#define SKCONTROL_BUILD
#include "SKControl.h"

int SKCONTROL_CALL SKControlInit(const char *deviceName)
{
    (void)deviceName;
    return 0;
}
int SKCONTROL_CALL SKControlStart(void) { return 1; }
int SKCONTROL_CALL SKControlStop(void) { return 1; }
int SKCONTROL_CALL SKControlIsDone(int *pDone)
{
    (void)pDone;
    return 1;
}
int SKCONTROL_CALL SKControlIsDeviceActive(int *pActive)
{
    (void)pActive;
    return 1;
}
int SKCONTROL_CALL SKControlGetParam(int paramId, void *pValue)
{
    (void)paramId;
    (void)pValue;
    return 1;
}
int SKCONTROL_CALL SKControlSetParam(void) { return 1; }
int SKCONTROL_CALL SKControlGetStatus(int reserved)
{
    (void)reserved;
    return 1;
}
int SKCONTROL_CALL SKControlGetLastFailure(int *pCause, unsigned int *pSystemCode, char *pText, int cbText)
{
    (void)pCause;
    (void)pSystemCode;
    (void)pText;
    (void)cbText;
    return 1;
}
