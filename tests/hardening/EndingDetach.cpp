// A DLL of the host that asks the library from its detach notification, as a host's plug-in
// might while the process ends: it says on standard output what IsDone answered, and why.
#include "SKControl.h"

#include <windows.h>

#include <cstdio>

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID)
{
    if (reason != DLL_PROCESS_DETACH)
        return TRUE;
    int done = -1;
    const int rc = SKControlIsDone(&done);
    int cause = 0;
    char why[256] = {};
    SKControlGetLastFailure(&cause, nullptr, why, sizeof(why));
    char line[400];
    const int length = std::snprintf(line, sizeof(line), "detach: IsDone %d, cause %d: %s\n", rc, cause, why);
    DWORD written = 0;
    ::WriteFile(::GetStdHandle(STD_OUTPUT_HANDLE), line, DWORD(length > 0 ? length : 0), &written, nullptr);
    return TRUE;
}

// Linked by the host, so that this DLL is loaded after the library and detached before it.
extern "C" __declspec(dllexport) void EndingDetachLinked() {}
