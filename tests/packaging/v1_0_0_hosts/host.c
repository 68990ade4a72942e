/* host.c - a small host of SKControl.dll, to copy and grow.
 *
 * It does what a host does, in order: initialises COM on its thread, checks the library's
 * version, makes the control object, reads every setting, asks whether the device is active,
 * starts the client, waits for it to end (polling SKControlIsDone, as long as the wait allows)
 * and stops it. Every call that fails is reported with the cause and text that
 * SKControlGetLastFailure gives.
 *
 *   host.exe [device-name [seconds]]
 *     device-name  the device to ask for (default: the device manager's first device)
 *     seconds      how long to wait for the client to end before stopping it (default 3)
 *
 * Exit status: 0 when every call succeeded, 1 otherwise.
 * Build: see README.md beside examples/ (MinGW-w64: also link ole32, for CoInitializeEx).
 */
#include <SKControl.h>
#include <SKControlCauses.h>
#include <SKControlParams.h>

#include <windows.h>
#include <objbase.h>

#include <stdio.h>
#include <stdlib.h>

/* The settings, from the header's table: id, registry value name, kind. */
static const struct {
    int id;
    const char *name;
    int kind;
} settings[] = {
#define SETTING_ROW(id, name, kind) {id, #name, SKCONTROL_PARAM_KIND_##kind},
    SKCONTROL_PARAMS(SETTING_ROW)
#undef SETTING_ROW
};

static int failedCalls = 0;

static const char *CauseName(int cause)
{
    switch (cause) {
#define CAUSE_CASE(number, name, system, meaning) \
    case number:                                  \
        return #name;
        SKCONTROL_CAUSES(CAUSE_CASE)
#undef CAUSE_CASE
    }
    return "UNKNOWN";
}

/* Right after a call returned 1: why, as the library says it. */
static void ReportFailure(const char *call)
{
    int cause = 0;
    unsigned int systemCode = 0;
    char text[512];

    ++failedCalls;
    if (SKControlGetLastFailure(&cause, &systemCode, text, (int)sizeof text) == 0)
        printf("%s failed: %s (cause %d, system code 0x%08X): %s\n", call, CauseName(cause), cause, systemCode, text);
    else
        printf("%s failed (the library gives no cause)\n", call);
}

static void CheckVersion(void)
{
    unsigned int version = 0;

    if (SKControlGetVersion(&version) != 0) {
        ReportFailure("SKControlGetVersion");
        return;
    }
    printf("SKControl.dll %u.%u.%u, built against SKControl.h %s\n", version >> 16, (version >> 8) & 0xFF,
           version & 0xFF, SKCONTROL_VERSION);
    /* A library of another major version may not keep this header's promises. */
    if (version >> 16 != SKCONTROL_VERSION_MAJOR)
        printf("warning: SKControl.dll is of another major version than this host's header\n");
}

static void ReadSettings(void)
{
    size_t i;

    for (i = 0; i < sizeof settings / sizeof settings[0]; ++i) {
        DWORD number = 0;
        char text[SKCONTROL_TEXT_BUFFER_SIZE];
        const int isNumber = settings[i].kind == SKCONTROL_PARAM_KIND_NUMBER;
        char call[64];

        if (SKControlGetParam(settings[i].id, isNumber ? (void *)&number : (void *)text) != 0) {
            snprintf(call, sizeof call, "SKControlGetParam(%d)", settings[i].id);
            ReportFailure(call);
        } else if (isNumber) {
            printf("setting %d %s = %lu\n", settings[i].id, settings[i].name, (unsigned long)number);
        } else {
            printf("setting %d %s = \"%s\"\n", settings[i].id, settings[i].name, text);
        }
    }
}

static void AskForTheDevice(const char *deviceName)
{
    int active = 0;

    if (SKControlIsDeviceActive(&active) != 0)
        ReportFailure("SKControlIsDeviceActive");
    else
        printf("device %s: %s\n", deviceName ? deviceName : "(the first listed)", active ? "active" : "not active");
}

/* Starts the client, waits up to `seconds` for it to end, and stops it. */
static void RunTheClient(int seconds)
{
    int done = 0;
    int waitedMs = 0;

    if (SKControlStart() != 0) {
        ReportFailure("SKControlStart");
        return;
    }
    printf("client started; waiting up to %d s for it to end\n", seconds);
    /* SKControlIsDone never waits, so a host polls it, here every 100 ms. */
    while (waitedMs < seconds * 1000) {
        if (SKControlIsDone(&done) != 0) {
            ReportFailure("SKControlIsDone");
            break;
        }
        if (done)
            break;
        Sleep(100);
        waitedMs += 100;
    }
    printf(done ? "the client ended\n" : "the client still runs: stopping it\n");
    if (SKControlStop() != 0)
        ReportFailure("SKControlStop");
    else
        printf("client stopped\n");
}

int main(int argc, char **argv)
{
    const char *deviceName = argc > 1 && argv[1][0] != '\0' ? argv[1] : NULL;
    const int seconds = argc > 2 ? atoi(argv[2]) : 3;
    /* The library asks the device manager through COM on the caller's thread: the host
     * initialises COM there first. */
    const HRESULT com = CoInitializeEx(NULL, COINIT_APARTMENTTHREADED);

    if (FAILED(com)) {
        printf("CoInitializeEx failed: 0x%08lX\n", (unsigned long)com);
        return 1;
    }
    CheckVersion();
    if (SKControlInit(deviceName) != 0) {
        ReportFailure("SKControlInit");
    } else {
        ReadSettings();
        AskForTheDevice(deviceName);
        RunTheClient(seconds);
    }
    CoUninitialize();
    if (failedCalls != 0) {
        printf("%d calls failed\n", failedCalls);
        return 1;
    }
    printf("every call succeeded\n");
    return 0;
}
