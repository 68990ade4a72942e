// The client check's idle clause: how the client's idle wait ended.
#include "Conformance.h"
#include "internal/SKClientProtocol.h"
#include "internal/SKSystemText.h"

#include <windows.h>

namespace skctl {

namespace {

// "error 5: Access denied" (the system's own words, as the library's failure texts give them), or
// "error 5" when it has none.
std::string SystemErrorText(DWORD code)
{
    char text[512];
    const std::size_t length = SystemMessageText(code, text, sizeof(text));
    return "error " + std::to_string(code) + (length == 0 ? "" : ": " + std::string(text, length));
}

}  // namespace

Clause IdleClause(DWORD result, DWORD error, bool ended, DWORD exitCode, double ms)
{
    Clause idle{"idle"};
    idle.ms = ms;
    // The wait also returns once the process has ended, which is no input-idle client. A client
    // that ended before the wait began is judged alike, though the wait then fails at once (Wine
    // drops a process's idle event when it ends): the verdict must not hang on which came first.
    if (ended) {
        idle.verdict = Verdict::Pass;
        idle.detail = std::string(result == 0              ? "the wait returned"
                                  : result == WAIT_TIMEOUT ? "the wait ran out"
                                                           : "the wait failed at once") +
                      ", but the process had already ended (exit code " + std::to_string(exitCode) + ")";
        return idle;
    }
    idle.verdict = result == 0 ? Verdict::Pass : Verdict::Fail;
    idle.detail = result == 0              ? "input-idle"
                  : result == WAIT_TIMEOUT ? "not input-idle within " + std::to_string(APP_IDLE_TIMEOUT) + " ms"
                  : error != 0             ? "the idle wait failed at once (" + SystemErrorText(error) + ")"
                                           : std::string("the idle wait failed at once and the system gave no reason: ") +
                                                 skcontrol::CauseHelp(SKCONTROL_CAUSE_CLIENT_NOT_IDLE);
    return idle;
}

}  // namespace skctl
