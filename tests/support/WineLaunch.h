#pragma once
// The tests' own launches: one that Wine refuses before the new process ran is tried again.
#include <windows.h>

#include <cstdio>
#include <string>

namespace sktest {

// How often a launch that Wine refused is tried again, at most.
constexpr int WINE_REFUSAL_RETRIES = 2;

// What was launched, in UTF-8, for the line that says a retry.
inline std::string LaunchedName(const std::wstring& what)
{
    const int length = WideCharToMultiByte(CP_UTF8, 0, what.c_str(), int(what.size()), nullptr, 0, nullptr, nullptr);
    std::string said(length > 0 ? size_t(length) : 0, '\0');
    if (length > 0)
        WideCharToMultiByte(CP_UTF8, 0, what.c_str(), int(what.size()), said.data(), length, nullptr, nullptr);
    return said;
}

// Wine under load now and then refuses a launch with ERROR_INTERNAL_ERROR: the new process ended
// before its start-up, so nothing of it ran and launching it again is safe. `launch` makes the
// CreateProcess call and returns its result; `what` (UTF-16) names what it launches. Each retry
// is said on stderr, one line naming what was launched, so that a test's log shows how often it
// happens; any other failure, and the last refusal, is returned as it is.
template <class Launch>
BOOL LaunchAllowingWineRefusals(const std::wstring& what, Launch launch)
{
    for (int retry = 1;; ++retry) {
        if (launch())
            return TRUE;
        const DWORD error = GetLastError();
        if (error != ERROR_INTERNAL_ERROR || retry > WINE_REFUSAL_RETRIES)
            return FALSE;
        const std::string said = LaunchedName(what);
        std::fprintf(stderr, "test launcher: Wine refused to start %s (error 1359, ERROR_INTERNAL_ERROR) before it ran; "
                             "starting it again (%d of %d)\n", said.c_str(), retry, WINE_REFUSAL_RETRIES);
        std::fflush(stderr);
        SetLastError(error);
    }
}

// A launch's name in the ANSI code page (CreateProcessA's), as UTF-16.
inline std::wstring WideFromAnsi(const char* what)
{
    const int length = MultiByteToWideChar(CP_ACP, 0, what, -1, nullptr, 0);
    std::wstring wide(length > 1 ? size_t(length - 1) : 0, L'\0');
    if (length > 1)
        MultiByteToWideChar(CP_ACP, 0, what, -1, wide.data(), length);
    return wide;
}

// The same for a launch named in the ANSI code page.
template <class Launch>
BOOL LaunchAllowingWineRefusals(const char* what, Launch launch)
{
    return LaunchAllowingWineRefusals(WideFromAnsi(what), launch);
}

}  // namespace sktest
