/* A host in plain C, linked against SKControl.dll through its import library. Each failed
 * step ends the program with its own exit status, so the test names the step that broke. */
#include <SKControl.h>
#include <SKControlParams.h>

#include <stdio.h>
#include <wchar.h>

int main(void)
{
    int done = -1;
    unsigned int version = 0;

    /* The import library carries the version export, and the DLL gives the header's version. */
    if (SKControlGetVersion(&version) != 0 ||
        version != SKCONTROL_VERSION_NUMBER(SKCONTROL_VERSION_MAJOR, SKCONTROL_VERSION_MINOR, SKCONTROL_VERSION_PATCH)) {
        printf("GetVersion: 0x%06X, the header says %s\n", version, SKCONTROL_VERSION);
        return 9;
    }
    if (SKControlIsDone(&done) != 1 || done != -1) {
        puts("IsDone without a control object did not fail cleanly");
        return 10;
    }
    if (SKControlInit(NULL) != 0) {
        puts("Init failed");
        return 11;
    }
    if (SKControlIsDone(&done) != 0 || done != 1) {
        printf("IsDone with no client: done = %d\n", done);
        return 12;
    }
    if (SKControlStop() != 0) {
        puts("Stop with no client failed");
        return 13;
    }
    if (SKControlGetStatus(0) != 1 || SKControlSetParam() != 1) {
        puts("GetStatus or SetParam did not return 1");
        return 14;
    }
    /* The UTF-16 exports, through the same import library. */
    {
        int cause = 0;
        unsigned int code = 1;
        wchar_t why[128];
        wchar_t text[SKCONTROL_TEXT_BUFFER_SIZE]; /* room for any text setting */
        if (SKControlGetLastFailureW(&cause, &code, why, 128) != 0 || cause != SKCONTROL_CAUSE_NOT_SUPPORTED ||
            wcsncmp(why, L"SKControlSetParam", 17) != 0) {
            puts("GetLastFailureW did not report the refused SetParam");
            return 19;
        }
        /* The first id past the settings' table names no setting. */
        if (SKControlGetParamW(SKCONTROL_PARAM_COUNT, text) != 1 || SKControlGetLastFailureW(&cause, NULL, NULL, 0) != 0 ||
            cause != SKCONTROL_CAUSE_INVALID_ARGUMENT) {
            puts("GetParamW of an unknown id was not refused as an invalid argument");
            return 20;
        }
        if (SKControlInitW(L"") != 0) {
            puts("InitW failed");
            return 21;
        }
    }
    /* The release's own client, copied beside the DLL by the host's build. */
    if (SKControlStart() != 0) {
        puts("Start failed: no Skarlo.exe beside SKControl.dll?");
        return 15;
    }
    if (SKControlIsDone(&done) != 0 || done != 0) {
        printf("IsDone with the client started: done = %d\n", done);
        SKControlStop();
        return 16;
    }
    if (SKControlStop() != 0) {
        puts("Stop of the sample client failed");
        return 17;
    }
    if (SKControlIsDone(&done) != 0 || done != 1) {
        printf("IsDone after Stop: done = %d\n", done);
        return 18;
    }
    puts("MinGWHost: SKControl.dll linked and answered (its UTF-16 exports too), the sample client started and stopped");
    return 0;
}
