/* kit-check
 * What the test programs need of the place they run, checked before any of them runs: a session
 * that can create a top-level window (the sample client and most tests need one), and a folder of
 * the kit that the ANSI code page can name (the library and the tests' own paths go through it).
 * Exit status 0 when both hold; otherwise one line on standard output that says why and what to
 * do, and exit status 1. It changes nothing. */
#include <windows.h>
#include <stdio.h>
#include <wchar.h>

/* Whether the session can create a top-level window; the line that says why not, when not. */
static int CanCreateWindow(void)
{
    HWND window = CreateWindowExW(0, L"STATIC", L"run-tests window check", WS_OVERLAPPEDWINDOW, 0, 0, 10, 10, NULL,
                                  NULL, GetModuleHandleW(NULL), NULL);
    DWORD error = GetLastError();
    /* Wine says what it is through an export of its ntdll that Windows lacks. */
    int underWine = GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != NULL;
    if (window) {
        DestroyWindow(window);
        return 1;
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
    return 0;
}

/* Whether the ANSI code page can name this program's folder exactly; the line that says why not. */
static int AnsiCanNameTheFolder(void)
{
    wchar_t path[MAX_PATH * 4];
    BOOL lossy = FALSE;
    DWORD length = GetModuleFileNameW(NULL, path, sizeof path / sizeof path[0]);
    if (length == 0 || length >= sizeof path / sizeof path[0])
        return 1; /* nothing to judge by */
    if (WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, path, -1, NULL, 0, NULL, &lossy) > 0 && !lossy)
        return 1;
    printf("run-tests: the kit's folder holds letters that this system's ANSI code page (%u) cannot hold, and the "
           "test programs name their files through it: unpack the kit into a folder whose name it can hold "
           "(C:\\SKControl-tests, for one) and run it there.\n",
           GetACP());
    return 0;
}

int main(void)
{
    return CanCreateWindow() && AnsiCanNameTheFolder() ? 0 : 1;
}
