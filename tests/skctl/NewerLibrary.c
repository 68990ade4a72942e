/* An SKControl.dll of a later release than the header's: the exports of the older fixture library
 * and a SKControlGetVersion one minor version above this build's. */
#include "OlderLibrary.c"

int SKCONTROL_CALL SKControlGetVersion(unsigned int *pVersion)
{
    if (!pVersion)
        return 1;
    *pVersion = SKCONTROL_VERSION_NUMBER(SKCONTROL_VERSION_MAJOR, SKCONTROL_VERSION_MINOR + 1, 0);
    return 0;
}
