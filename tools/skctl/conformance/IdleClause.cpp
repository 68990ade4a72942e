// The client check's idle clause: how the client's idle wait ended.
#include "Conformance.h"
#include "internal/SKClientProtocol.h"

#include <windows.h>

namespace skctl {

namespace {

// "error 5: Access denied." (the system's own words, on one line), or "error 5" when it has none.
std::string SystemErrorText(DWORD code)
{
    char text[512];
    DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
                                  MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), text, sizeof(text), nullptr);
    std::string words(text, length < sizeof(text) ? length : 0);
    for (char& c : words)
        if (c == '\r' || c == '\n')
            c = ' ';
    while (!words.empty() && words.back() == ' ')
        words.pop_back();
    return "error " + std::to_string(code) + (words.empty() ? "" : ": " + words);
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
        idle.verdict = ClauseVerdict::Pass;
        idle.detail = std::string(result == 0              ? "the wait returned"
                                  : result == WAIT_TIMEOUT ? "the wait ran out"
                                                           : "the wait failed at once") +
                      ", but the process had already ended (exit code " + std::to_string(exitCode) + ")";
        return idle;
    }
    idle.verdict = result == 0 ? ClauseVerdict::Pass : ClauseVerdict::Fail;
    idle.detail = result == 0              ? "input-idle"
                  : result == WAIT_TIMEOUT ? "not input-idle within " + std::to_string(APP_IDLE_TIMEOUT) + " ms"
                  : error != 0             ? "the idle wait failed at once (" + SystemErrorText(error) + ")"
                                           : std::string("the idle wait failed at once and the system gave no reason: ") +
                                                 skcontrol::CauseHelp(SKCONTROL_CAUSE_CLIENT_NOT_IDLE);
    return idle;
}

}  // namespace skctl
