/* run-limited SECONDS PROGRAM [ARGUMENT ...]
 * Runs PROGRAM with the given arguments and this process's standard handles, and gives its exit
 * status. cmd has no way to bound a program's time, so the test kit's runner runs each test
 * program through this: one still running after SECONDS is ended, with everything it started (a
 * client a test launched), and the status is RUN_LIMITED_TIMED_OUT. Whatever the program started
 * and left running is ended too when it exits, so no leftover meets the next program. Crash
 * dialogs are turned off for the program and its children, so a crash ends it instead of waiting
 * for a click. */
#include <windows.h>
#include <shellapi.h>
#include <stdio.h>
#include <stdlib.h>
#include <wchar.h>

enum { RUN_LIMITED_USAGE = 125, RUN_LIMITED_CANNOT_START = 126, RUN_LIMITED_TIMED_OUT = 124 };

/* Appends one argument to a command line, quoted as CommandLineToArgvW reads it back. */
static void AppendArgument(wchar_t *line, size_t room, const wchar_t *arg)
{
    size_t at = wcslen(line);
    const wchar_t *p;
    if (at && at + 1 < room)
        line[at++] = L' ';
    if (at + 1 < room)
        line[at++] = L'"';
    for (p = arg;; ++p) {
        size_t slashes = 0;
        while (*p == L'\\') {
            ++p;
            ++slashes;
        }
        /* Backslashes before a quote or the closing quote are doubled; others stay as they are. */
        if (*p == L'\0' || *p == L'"')
            slashes = slashes * 2 + (*p == L'"');
        while (slashes-- && at + 1 < room)
            line[at++] = L'\\';
        if (*p == L'\0')
            break;
        if (at + 1 < room)
            line[at++] = *p;
    }
    if (at + 1 < room)
        line[at++] = L'"';
    line[at] = L'\0';
}

/* Wine under load now and then refuses a launch with ERROR_INTERNAL_ERROR (1359): the new process
 * ended before its start-up, so nothing of it ran and starting it again is safe. Such a launch is
 * tried again, at most twice, each time with a line in the program's log; any other failure, and
 * the last refusal, stands. */
static BOOL StartAllowingWineRefusals(wchar_t *line, const wchar_t *program, STARTUPINFOW *startup,
                                      PROCESS_INFORMATION *process)
{
    int retry;
    for (retry = 1;; ++retry) {
        DWORD error;
        if (CreateProcessW(NULL, line, NULL, NULL, TRUE, CREATE_SUSPENDED, NULL, NULL, startup, process))
            return TRUE;
        error = GetLastError();
        if (error != ERROR_INTERNAL_ERROR || retry > 2)
            return FALSE;
        fwprintf(stderr, L"run-limited: Wine refused to start %ls (error 1359, ERROR_INTERNAL_ERROR) before it ran; "
                         L"starting it again (%d of 2)\n", program, retry);
        fflush(stderr);
        SetLastError(error);
    }
}

int main(void)
{
    int argc = 0;
    wchar_t **argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    wchar_t *end = NULL;
    unsigned long seconds;
    size_t room = 32768;
    wchar_t *line;
    int i;
    HANDLE job;
    STARTUPINFOW startup;
    PROCESS_INFORMATION process;
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits;
    DWORD status = RUN_LIMITED_CANNOT_START;

    if (!argv || argc < 3 || (seconds = wcstoul(argv[1], &end, 10)) == 0 || *end != L'\0') {
        fwprintf(stderr, L"usage: run-limited SECONDS PROGRAM [ARGUMENT ...]\n");
        return RUN_LIMITED_USAGE;
    }
    line = (wchar_t *)calloc(room, sizeof *line);
    if (!line)
        return RUN_LIMITED_CANNOT_START;
    for (i = 2; i < argc; ++i)
        AppendArgument(line, room, argv[i]);

    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
    job = CreateJobObjectW(NULL, NULL);
    ZeroMemory(&limits, sizeof limits);
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (job)
        SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits);

    ZeroMemory(&startup, sizeof startup);
    startup.cb = sizeof startup;
    if (!StartAllowingWineRefusals(line, argv[2], &startup, &process)) {
        fwprintf(stderr, L"run-limited: cannot start %ls (error %lu)\n", argv[2], GetLastError());
        return RUN_LIMITED_CANNOT_START;
    }
    /* Without a job (a system that refuses one) the program still runs and is timed; only what it
     * leaves behind is not ended. */
    if (job && !AssignProcessToJobObject(job, process.hProcess)) {
        CloseHandle(job);
        job = NULL;
    }
    ResumeThread(process.hThread);
    CloseHandle(process.hThread);

    if (WaitForSingleObject(process.hProcess, seconds * 1000ul) == WAIT_OBJECT_0) {
        GetExitCodeProcess(process.hProcess, &status);
    } else {
        fwprintf(stderr, L"run-limited: %ls still ran after %lu s: ended\n", argv[2], seconds);
        fflush(stderr);
        if (job)
            TerminateJobObject(job, RUN_LIMITED_TIMED_OUT);
        TerminateProcess(process.hProcess, RUN_LIMITED_TIMED_OUT);
        WaitForSingleObject(process.hProcess, 5000);
        status = RUN_LIMITED_TIMED_OUT;
    }
    if (job) {
        TerminateJobObject(job, status);
        CloseHandle(job);
    }
    CloseHandle(process.hProcess);
    free(line);
    LocalFree(argv);
    return (int)status;
}
