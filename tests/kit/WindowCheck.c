/* window-check
 * Whether this session can create a top-level window, which the sample client and most tests
 * need. Exit status 0 when it can; otherwise one line on standard output that says why and what
 * to set, and exit status 1. It changes nothing. */
#include <windows.h>
#include <stdio.h>

int main(void)
{
    HWND window = CreateWindowExW(0, L"STATIC", L"run-tests window check", WS_OVERLAPPEDWINDOW, 0, 0, 10, 10, NULL,
                                  NULL, GetModuleHandleW(NULL), NULL);
    DWORD error = GetLastError();
    /* Wine says what it is through an export of its ntdll that Windows lacks. */
    int underWine = GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != NULL;
    if (window) {
        DestroyWindow(window);
        return 0;
    }
    printf("run-tests: no top-level window can be created in this session");
    if (error != 0)
        printf(" (error %lu)", error);
    if (underWine)
        printf(": Wine loads no display driver. Set Wine's null display driver in this prefix and run again "
               "(from a Linux shell): wine reg add \"HKCU\\Software\\Wine\\Drivers\" /v Graphics /d null /f && "
               "wineserver -k\n");
    else
        printf(": run the kit from the desktop of a signed-in user (an interactive session), not from a service "
               "or a session without a desktop.\n");
    return 1;
}
