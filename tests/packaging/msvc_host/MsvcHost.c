/* A host built the way a Microsoft toolchain builds one (Microsoft ABI, linked with
 * SKControl.lib). On 32-bit x86 the calls below reference _SKControlInit and
 * __imp__SKControlInit; they link only if the import library uses those names, and the
 * program starts only if the imports name the DLL's plain exports. There is no C runtime
 * here, so the program has its own entry point and returns its exit status from it;
 * the status tells which step failed. */
#include <SKControl.h>

int __cdecl HostMain(void)
{
    int done = -1;
    unsigned int version = 0;

    if (SKControlGetStatus(0) != 1)
        return 10;
    if (SKControlGetVersion(&version) != 0 ||
        version != SKCONTROL_VERSION_NUMBER(SKCONTROL_VERSION_MAJOR, SKCONTROL_VERSION_MINOR, SKCONTROL_VERSION_PATCH))
        return 14;
    if (SKControlInit("") != 0)
        return 11;
    if (SKControlIsDone(&done) != 0 || done != 1)
        return 12;
    if (SKControlStop() != 0)
        return 13;
    {
        /* The UTF-16 exports, through the same import library. */
        wchar_t text[64];
        int cause = 0;
        if (SKControlInitW(L"") != 0)
            return 14;
        if (SKControlGetParamW(-1, text) != 1)
            return 15;
        if (SKControlGetLastFailureW(&cause, 0, text, 64) != 0 || cause != SKCONTROL_CAUSE_INVALID_ARGUMENT ||
            text[0] != L'p')  /* "parameter id -1 ..." */
            return 16;
    }
    return 0;
}
