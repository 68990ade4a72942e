#pragma once
// The tests' own launches: one that Wine refuses before the new process ran is tried once more.
#include <windows.h>

#include <cstdio>

namespace sktest {

// Wine under load now and then refuses a launch with ERROR_INTERNAL_ERROR: the new process ended
// before its start-up, so nothing of it ran and launching it again is safe. `launch` makes the
// CreateProcess call and returns its result. The retry is said on stderr, so that a test's log
// shows how often it happens; any other failure is returned as it is.
template <class Launch>
BOOL LaunchAllowingOneWineRefusal(Launch launch)
{
    if (launch())
        return TRUE;
    if (GetLastError() != ERROR_INTERNAL_ERROR)
        return FALSE;
    std::fprintf(stderr, "test launcher: Wine refused a launch with ERROR_INTERNAL_ERROR; launching it again\n");
    return launch();
}

}  // namespace sktest
