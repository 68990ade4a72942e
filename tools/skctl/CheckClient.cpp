// The client check: the candidate is run through the library's own client protocol, with an
// observer that times each step; one instance for the shutdown message, a fresh one for WM_CLOSE.
#include "Conformance.h"

#include "internal/SKClientProtocol.h"

#include <windows.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <vector>

namespace skctl {

namespace {

using Clock = std::chrono::steady_clock;

// Milliseconds with their fraction, so a step of 1500 microseconds gives 1.5; the report's times
// keep that precision. The steady clock does not jump when the system time is set.
double MsBetween(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double, std::milli>(to - from).count();
}

// The subsystem in the file's optional header; 0 when the file is no Windows program.
WORD Subsystem(const std::string& path)
{
    // Binary mode matters: text mode would translate line ends and shift the header bytes.
    std::ifstream file(path, std::ios::binary);
    IMAGE_DOS_HEADER dos{};
    if (!file.read(reinterpret_cast<char*>(&dos), sizeof(dos)) || dos.e_magic != IMAGE_DOS_SIGNATURE)
        return 0;
    // Signature, file header, then the optional header's magic; the subsystem sits at the same
    // offset in both word sizes' optional headers.
    DWORD signature = 0;
    IMAGE_FILE_HEADER header{};
    IMAGE_OPTIONAL_HEADER32 optional{};
    // e_lfanew counts from the start of the file, and the three reads then run on from one another
    // in the order of the file's layout. An offset beyond the end makes the first read fail, which
    // gives 0 like any other malformed file.
    file.seekg(dos.e_lfanew);
    if (!file.read(reinterpret_cast<char*>(&signature), sizeof(signature)) || signature != IMAGE_NT_SIGNATURE ||
        !file.read(reinterpret_cast<char*>(&header), sizeof(header)) ||
        !file.read(reinterpret_cast<char*>(&optional), sizeof(optional)))
        return 0;
    return optional.Subsystem;
}

// Times one instance's launch and keeps a handle of its own to the process, to see it end and
// to end it.
class LaunchWatch : public skclient::ClientObserver {
public:
    // Only the handle is closed here; a process that still runs goes on running, so Reap must be
    // called before the watch goes.
    ~LaunchWatch() override
    {
        if (m_process)
            CloseHandle(m_process);
    }
    void Launched(const PROCESS_INFORMATION& created) override
    {
        launched = Clock::now();
        processId = created.dwProcessId;
        // The handle in `created` is the launcher's to close, so the watch makes its own. The
        // three rights serve the wait, the exit code and the termination. While the handle is
        // open, the process id cannot pass to another process.
        DuplicateHandle(GetCurrentProcess(), created.hProcess, GetCurrentProcess(), &m_process,
                        SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION | PROCESS_TERMINATE, FALSE, 0);
    }
    void IdleWaitEnded(DWORD result, DWORD error) override
    {
        idleEnded = Clock::now();
        idleResult = result;
        idleError = error;
        // Tells a launch that got as far as the idle wait from one that failed earlier; until it
        // is set, idleEnded and idleResult hold only their initial values.
        idleSeen = true;
    }
    // A window that answers non-zero is counted in neither number; that is the answer the search
    // is looking for.
    void WindowAsked(HWND, bool sent, DWORD_PTR answer) override
    {
        if (!sent)
            ++timedOut;
        else if (answer == 0)
            ++answeredZero;
    }

    // Waits up to `ms` for the process to end; true with its exit code when it has.
    bool WaitEnd(DWORD ms, DWORD& exitCode) const
    {
        // Without a handle this is false at once. With ms = 0 it only polls, and exitCode is left
        // as it was while the process still runs.
        return m_process && WaitForSingleObject(m_process, ms) == WAIT_OBJECT_0 &&
               GetExitCodeProcess(m_process, &exitCode);
    }
    // Ends the process if it still runs; the note for the report, or "".
    std::string Reap(const std::string& instance)
    {
        DWORD exitCode = 0;
        if (!m_process || WaitEnd(0, exitCode))
            return "";
        // TerminateProcess only begins the end, so the wait gives the process up to 5 seconds to
        // be gone before the caller goes on, for the first instance to the launch of the fresh
        // one.
        TerminateProcess(m_process, APP_TERMINATE_EXIT_CODE);
        WaitForSingleObject(m_process, 5000);
        return "terminated the " + instance + " instance (process " + std::to_string(processId) +
               "), still running when its checks ended";
    }

    Clock::time_point launched{}, idleEnded{};
    DWORD processId = 0;
    DWORD idleResult = WAIT_FAILED;
    DWORD idleError = 0;
    bool idleSeen = false;
    int timedOut = 0, answeredZero = 0;

private:
    HANDLE m_process = nullptr;
};

// 1 gives "1 window"; 0 and 2 give "0 windows" and "2 windows".
std::string Plural(int n, const char* what) { return std::to_string(n) + " " + what + (n == 1 ? "" : "s"); }

// After a shutdown message has been sent: the window's going and the process's end, each timed
// from the send's return.
struct Ending {
    bool windowGone = false;
    // -1 stands for not measured. WatchEnding fills in both times even when a wait ran out, so a
    // time means an end only together with its flag.
    double windowMs = -1;
    bool processEnded = false;
    double processMs = -1;
    DWORD exitCode = 0;
};

Ending WatchEnding(skclient::ProtocolClient& client, const LaunchWatch& watch, Clock::time_point sent)
{
    Ending ending;
    ending.windowGone = client.WaitWindowGone();
    ending.windowMs = MsBetween(sent, Clock::now());
    // The window and the process share one limit, counted from the send's return. Were it 5000 ms
    // and the window gone after 1200, the process would get the remaining 3800. When the window
    // wait has used it all up, the difference can be negative, which must not be converted to a
    // DWORD; 0 then still polls the process once.
    const double left = APP_EXIT_TIMEOUT - MsBetween(sent, Clock::now());
    ending.processEnded = watch.WaitEnd(left > 0 ? DWORD(left) : 0, ending.exitCode);
    ending.processMs = MsBetween(sent, Clock::now());
    return ending;
}

std::string ExitText(const Ending& ending)
{
    return ending.processEnded ? "exit code " + std::to_string(ending.exitCode) : "still running";
}

}  // namespace

// Each clause builds on an earlier one: answer needs idle, the shutdown clauses need answer, and
// window-gone and process-exit also need the send to complete. A clause whose condition failed is
// entered as skipped, naming that condition, so the report holds the same seven clauses in the
// same order on every path. The gui clause stands alone: its failure does not stop the launch.
CheckReport CheckClient(const std::string& exePath)
{
    CheckReport report;
    const std::string folder = skclient::FolderOf(exePath);
    const std::string limit = std::to_string(APP_EXIT_TIMEOUT) + " ms";

    Clause gui{"gui"};
    const WORD subsystem = Subsystem(exePath);
    gui.verdict = subsystem == IMAGE_SUBSYSTEM_WINDOWS_GUI ? ClauseVerdict::Pass : ClauseVerdict::Fail;
    gui.detail = subsystem == IMAGE_SUBSYSTEM_WINDOWS_GUI    ? "a GUI program"
                 : subsystem == IMAGE_SUBSYSTEM_WINDOWS_CUI ? "a console program: it never becomes input-idle"
                 : subsystem == 0                           ? "not a Windows program"
                                                            : "subsystem " + std::to_string(subsystem) + ", not GUI";
    report.clauses.push_back(gui);

    skclient::ProtocolClient client;
    LaunchWatch watch;
    // Launch gives one result for the whole way from the start to an answering window. Which step
    // failed is read from the watch: idleSeen and idleResult for the start and the idle wait, the
    // window counts for the search.
    const bool answered = client.Ready() && client.Launch(exePath, folder, &watch);
    // Taken directly after Launch returns, because it ends the time of the answer clause; anything
    // put in between would be counted as search time.
    const Clock::time_point searched = Clock::now();

    Clause idle{"idle"};
    if (!watch.idleSeen) {
        idle.verdict = ClauseVerdict::Fail;
        idle.detail = "could not be launched from " + folder + " (error " + std::to_string(GetLastError()) + ")";
    } else {
        idle.ms = MsBetween(watch.launched, watch.idleEnded);
        // 0 is the wait's success, WAIT_TIMEOUT a program that was too slow; any other result
        // means that the wait itself failed, as it does for a process without a message queue.
        idle.verdict = watch.idleResult == 0 ? ClauseVerdict::Pass : ClauseVerdict::Fail;
        idle.detail = watch.idleResult == 0            ? "input-idle"
                      : watch.idleResult == WAIT_TIMEOUT ? "not input-idle within " + std::to_string(APP_IDLE_TIMEOUT) +
                                                               " ms"
                                                         : "the idle wait failed at once (a console program?)";
    }
    report.clauses.push_back(idle);

    Clause answer{"answer"};
    if (idle.verdict != ClauseVerdict::Pass) {
        answer = SkippedClause("answer", "idle");
    } else {
        // Runs from the end of the idle wait to the end of the search, so windows that answered 0
        // or timed out before the right one are included.
        answer.ms = MsBetween(watch.idleEnded, searched);
        const std::string before = Plural(watch.answeredZero, "window") + " answered 0 and " +
                                   Plural(watch.timedOut, "window") + " timed out first";
        // An answer after one timed-out window is a Warning, an answer with none a Pass, and no
        // answer a Fail. Windows that answered 0 do not change the verdict. A Warning still lets
        // the shutdown clauses run.
        answer.verdict = !answered ? ClauseVerdict::Fail : watch.timedOut > 0 ? ClauseVerdict::Warning : ClauseVerdict::Pass;
        answer.detail = answered ? "a window answered; " + before
                                 : "no window of process " + std::to_string(watch.processId) +
                                       " answered non-zero (" + before + ")";
    }
    report.clauses.push_back(answer);

    Clause exitMessage{"exit-message"}, windowGone{"window-gone"}, processExit{"process-exit"};
    if (answer.verdict == ClauseVerdict::Pass || answer.verdict == ClauseVerdict::Warning) {
        // The send is timed by itself; the waits after it count from sentAt, so a slow send does
        // not shorten the time the client has to end.
        const Clock::time_point sending = Clock::now();
        const bool sent = client.SendShutdown(WM_CONTROL_EXIT);
        const Clock::time_point sentAt = Clock::now();
        exitMessage.ms = MsBetween(sending, sentAt);
        exitMessage.verdict = sent ? ClauseVerdict::Pass : ClauseVerdict::Fail;
        exitMessage.detail = sent ? "the send returned" : "the send did not complete within " + limit;
        if (sent) {
            // Waits for the window first and then for the process, so the process time is never
            // below the window time, even if the process ended first.
            const Ending ending = WatchEnding(client, watch, sentAt);
            windowGone.ms = ending.windowMs;
            windowGone.verdict = ending.windowGone ? ClauseVerdict::Pass : ClauseVerdict::Fail;
            windowGone.detail = ending.windowGone ? "the answering window went"
                                                  : "the answering window still belongs to the client after " + limit;
            processExit.ms = ending.processMs;
            processExit.verdict = ending.processEnded ? ClauseVerdict::Pass : ClauseVerdict::Fail;
            processExit.detail = ending.processEnded ? "ended, " + ExitText(ending)
                                                     : "process " + std::to_string(watch.processId) +
                                                           " still running after " + limit;
        } else {
            // Without a completed send there is no moment to count the ending from, so both
            // clauses are skipped, not failed.
            windowGone = SkippedClause("window-gone", "exit-message");
            processExit = SkippedClause("process-exit", "exit-message");
        }
    } else {
        exitMessage = SkippedClause("exit-message", "answer");
        windowGone = SkippedClause("window-gone", "answer");
        processExit = SkippedClause("process-exit", "answer");
    }
    report.clauses.push_back(exitMessage);
    report.clauses.push_back(windowGone);
    report.clauses.push_back(processExit);
    // Comes after the exit clauses, so that a forced end is not taken for the client's own, and
    // before the fresh launch, so that the first instance is not left running beside the second.
    if (std::string note = watch.Reap("first"); !note.empty())
        report.notes.push_back(note);

    Clause close{"close"};
    // Depends on answer alone: a candidate that fails on WM_CONTROL_EXIT still has its WM_CLOSE
    // checked, on an instance that has not been sent the other message.
    if (answer.verdict == ClauseVerdict::Pass || answer.verdict == ClauseVerdict::Warning) {
        skclient::ProtocolClient fresh;
        LaunchWatch freshWatch;
        if (!fresh.Launch(exePath, folder, &freshWatch)) {
            close.verdict = ClauseVerdict::Fail;
            close.detail = "the fresh instance did not become idle or no window of it answered";
        } else {
            const Clock::time_point sending = Clock::now();
            const bool sent = fresh.SendShutdown(WM_CLOSE);
            const Clock::time_point sentAt = Clock::now();
            const double sendMs = MsBetween(sending, sentAt);
            char text[200];
            if (!sent) {
                close.ms = sendMs;
                close.verdict = ClauseVerdict::Fail;
                close.detail = "the send of WM_CLOSE did not complete within " + limit;
            } else {
                const Ending ending = WatchEnding(fresh, freshWatch, sentAt);
                // Covers the send and both waits: a send of 12 ms and a process that ended 95 ms
                // after it give about 107. The detail text lists the parts separately.
                close.ms = MsBetween(sending, Clock::now());
                // Both must happen: a client that closes its window but keeps running fails, as
                // does one whose window remains.
                close.verdict = ending.windowGone && ending.processEnded ? ClauseVerdict::Pass : ClauseVerdict::Fail;
                std::snprintf(text, sizeof(text), "send %.0f ms, window %s after %.0f ms, process %s after %.0f ms",
                              sendMs, ending.windowGone ? "gone" : "still there", ending.windowMs,
                              ending.processEnded ? "ended" : "still running", ending.processMs);
                close.detail = text + std::string(", ") + ExitText(ending);
            }
        }
        // Stands outside the inner branches, so an instance that started but never became idle or
        // never answered is ended too.
        if (std::string note = freshWatch.Reap("WM_CLOSE"); !note.empty())
            report.notes.push_back(note);
    } else {
        close = SkippedClause("close", "answer");
    }
    report.clauses.push_back(close);
    return report;
}

}  // namespace skctl
