// stop: ask the client to end, and wait for it.
#include "CommandFunctions.h"
#include "Session.h"
#include "Timing.h"

#include "SKControlClient.h"

#include <memory>

namespace skctl::commands {

namespace {

// The longest a stop can wait: the shutdown message, WM_CLOSE, then the window's going.
constexpr DWORD STOP_LIMIT_SECONDS = 3 * APP_EXIT_TIMEOUT / 1000;

}  // namespace

bool TerminatedByTheLibrary(double seconds, DWORD exitCode)
{
    constexpr double BOTH_SENDS_MS = 2.0 * APP_EXIT_TIMEOUT - 100;
    return exitCode == APP_TERMINATE_EXIT_CODE && seconds * 1000 >= BOTH_SENDS_MS;
}

void Stop(Session& session, Answer& a, const Args&)
{
    if (!session.NeedControl(a))
        return;
    ControlObject& control = session.control();
    bool held = control.Done() == 0;
    DWORD pid = held ? control.heldPid() : 0;
    const Clock::time_point startTick = Clock::now();
    bool ok = false;
    {
        std::unique_ptr<Progress> progress;
        if (held)
            progress = std::make_unique<Progress>(session.options().progress,
                                                  "stop: asking " + control.ClientName() + " to end; waiting up to " +
                                                      std::to_string(STOP_LIMIT_SECONDS) + " s for its window to go");
        ok = session.library().exports().Stop() == 0;
    }
    Failure why = ok ? Failure() : session.library().LastFailure();
    double seconds = SecondsSince(startTick);
    a.fields.Bool("running", !ok).Seconds("elapsed_s", seconds);
    if (!ok) {
        if (pid != 0)
            a.fields.Int("pid", pid);
        FailWith(a, why, control.ClientName() + " answered but kept its window; still running");
        return;
    }
    control.ClientGone();
    if (!held) {
        a.text = "no client held by this session" + session.UnheldClientsText(a.fields);
        return;
    }
    std::string took = Format("%.1f s", seconds);
    // The window is gone; the process ends right after it (or, misbehaving, lives on).
    DWORD exitCode = 0;
    if (pid == 0) {
        a.text = "no client running (the client's window went after " + took + ")";
    } else if (!session.clients().ExitCode(pid, 2000, exitCode)) {
        a.text = "no client running (its window went after " + took + ", but process " + std::to_string(pid) +
                 " still runs)";
        a.fields.Int("pid", pid);
    } else {
        const bool terminated = TerminatedByTheLibrary(seconds, exitCode);
        a.text = "no client running (" +
                 std::string(terminated ? "the client answered neither the shutdown message nor WM_CLOSE within " +
                                              std::to_string(APP_EXIT_TIMEOUT / 1000) + " s, so the library terminated it"
                                        : "the client ended") +
                 " after " + took + ", exit code " + std::to_string(exitCode) + ")";
        a.fields.Int("pid", pid).Bool("terminated", terminated).Int("exit_code", exitCode);
    }
}

}  // namespace skctl::commands
