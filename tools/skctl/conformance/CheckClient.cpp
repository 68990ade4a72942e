// The client check: the candidate is run through the library's own client protocol, with an
// observer that times each step; one instance for the shutdown message, a fresh one for WM_CLOSE.
#include "Conformance.h"

#include "Output.h"

#include "base/Files.h"
#include "internal/SKClientProtocol.h"
#include "internal/SKUniqueResource.h"
#include "SKControlLoader.h"

#include <windows.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

namespace skctl {

namespace {

using Clock = std::chrono::steady_clock;

double MsBetween(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double, std::milli>(to - from).count();
}

std::string Plural(int n, const char* what) { return std::to_string(n) + " " + what + (n == 1 ? "" : "s"); }

std::string ExitLimit() { return std::to_string(APP_EXIT_TIMEOUT) + " ms"; }

// Tells the listener what is awaited once a wait has lasted a second (none without a listener).
// Ends with the wait: destroying it returns only after the listener has been told, if it was.
std::unique_ptr<SecondTicker> WaitNotice(CheckListener* listener, std::string what)
{
    if (listener == nullptr)
        return nullptr;
    return std::make_unique<SecondTicker>([listener, what = std::move(what)](int seconds) {
        if (seconds == 1)
            listener->StillWaiting(what);
        return seconds < 1;
    });
}

// The system's input-method window, which the system gives every GUI thread of the client.
bool IsInputMethodWindow(HWND hwnd)
{
    char name[32] = "";
    GetClassNameA(hwnd, name, sizeof(name));
    return std::string(name) == "IME" || std::string(name) == "MSCTFIME UI";
}

// A window the window search asked, and what came of it.
struct AskedWindow {
    HWND hwnd;
    bool sent;
    DWORD_PTR answer;
    bool inputMethod;
};

// Times one instance's launch, says what its waits are for, and keeps a handle of its own to the
// process, to see it end and to end it. Not copied: it owns that handle.
class LaunchWatch : public skclient::ClientObserver {
public:
    explicit LaunchWatch(CheckListener* listener) : m_listener(listener) {}
    ~LaunchWatch() override = default;
    LaunchWatch(const LaunchWatch&) = delete;
    LaunchWatch& operator=(const LaunchWatch&) = delete;
    void Launched(const PROCESS_INFORMATION& created) override
    {
        launched = Clock::now();
        processId = created.dwProcessId;
        DuplicateHandle(GetCurrentProcess(), created.hProcess, GetCurrentProcess(), m_process.put(),
                        SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION | PROCESS_TERMINATE, FALSE, 0);
        Notice("process " + std::to_string(processId) + " to become input-idle (up to " +
               std::to_string(APP_IDLE_TIMEOUT) + " ms)");
    }
    void IdleWaitEnded(DWORD result, DWORD error) override
    {
        idleEnded = Clock::now();
        idleResult = result;
        idleError = error;
        idleSeen = true;
        m_notice.reset();
        if (onIdleEnded)
            onIdleEnded();
        if (result == 0)
            Notice("a window of process " + std::to_string(processId) + " to answer the request message (up to " +
                   std::to_string(APP_REQUEST_TIMEOUT) + " ms a window)");
    }
    void WindowAsked(HWND hwnd, bool sent, DWORD_PTR answer) override
    {
        asked.push_back({hwnd, sent, answer, IsInputMethodWindow(hwnd)});
    }
    // Nothing is awaited any more.
    void EndNotice() { m_notice.reset(); }
    // Says what the next wait is for, once it has lasted a second; ended by the next call.
    void Notice(const std::string& what)
    {
        m_notice.reset();
        m_notice = WaitNotice(m_listener, what);
    }

    // Waits up to `ms` for the process to end; true with its exit code when it has.
    bool WaitEnd(DWORD ms, DWORD& exitCode) const
    {
        return m_process && WaitForSingleObject(m_process.get(), ms) == WAIT_OBJECT_0 &&
               GetExitCodeProcess(m_process.get(), &exitCode) != FALSE;
    }
    // Ends the process if it still runs; the note for the report, or "".
    std::string Reap(const std::string& instance)
    {
        DWORD exitCode = 0;
        if (!m_process || WaitEnd(0, exitCode))
            return "";
        TerminateProcess(m_process.get(), APP_TERMINATE_EXIT_CODE);
        WaitForSingleObject(m_process.get(), 5000);
        return "terminated the " + instance + " instance (process " + std::to_string(processId) +
               "), still running when its checks ended";
    }

    Clock::time_point launched{}, idleEnded{};
    DWORD processId = 0;
    DWORD idleResult = WAIT_FAILED;
    DWORD idleError = 0;
    bool idleSeen = false;
    std::vector<AskedWindow> asked;
    std::function<void()> onIdleEnded;  // called as the idle wait ends, before the window search

private:
    CheckListener* m_listener;
    std::unique_ptr<SecondTicker> m_notice;
    sk::UniqueHandle m_process;
};

// The process's windows that no window search sees.
int MessageOnlyWindows(DWORD processId)
{
    int count = 0;
    for (HWND hwnd = FindWindowExA(HWND_MESSAGE, nullptr, nullptr, nullptr); hwnd != nullptr;
         hwnd = FindWindowExA(HWND_MESSAGE, hwnd, nullptr, nullptr)) {
        DWORD owner = 0;
        GetWindowThreadProcessId(hwnd, &owner);
        count += owner == processId ? 1 : 0;
    }
    return count;
}

// The client's top-level windows that the search did not ask (it stops at the first that
// answers), the system's input-method window left out.
struct UnaskedWindows {
    const LaunchWatch& watch;
    std::vector<HWND> found;
};

BOOL CALLBACK CollectUnasked(HWND hwnd, LPARAM lParam)
{
    auto& search = *reinterpret_cast<UnaskedWindows*>(lParam);
    DWORD owner = 0;
    GetWindowThreadProcessId(hwnd, &owner);
    bool asked = false;
    for (const AskedWindow& window : search.watch.asked)
        asked = asked || window.hwnd == hwnd;
    if (owner == search.watch.processId && !asked && !IsInputMethodWindow(hwnd))
        search.found.push_back(hwnd);
    return TRUE;
}

// How many of the client's windows that the search did not ask answer the request message
// non-zero as well.
int LaterAnsweringWindows(const LaunchWatch& watch)
{
    UnaskedWindows search{watch, {}};
    EnumWindows(CollectUnasked, reinterpret_cast<LPARAM>(&search));
    const UINT request = RegisterWindowMessageA(APP_REQUEST_MESSAGE_NAME);
    int answering = 0;
    for (HWND hwnd : search.found) {
        DWORD_PTR answer = 0;
        if (SendMessageTimeoutA(hwnd, request, 0, 0, SMTO_BLOCK, APP_REQUEST_TIMEOUT, &answer) != 0 && answer != 0)
            ++answering;
    }
    return answering;
}

// The answer clause of a launch: which windows were asked, and what came of it.
Clause AnswerClause(LaunchWatch& watch, bool answered, double ms)
{
    Clause answer{"answer"};
    answer.ms = ms;
    int zero = 0, timedOut = 0, inputMethod = 0;
    for (const AskedWindow& window : watch.asked) {
        if (window.inputMethod)
            ++inputMethod;
        else if (!window.sent)
            ++timedOut;
        else if (window.answer == 0)
            ++zero;
    }
    // The system's own window is no window of the client's: it is named, not counted.
    const std::string inputMethodNote =
        inputMethod == 0 ? "" : " (not counting the system's input-method window, which was asked too)";
    const std::string pid = std::to_string(watch.processId);
    if (answered) {
        watch.Notice("the other windows of process " + pid + " to answer the request message (up to " +
                     std::to_string(APP_REQUEST_TIMEOUT) + " ms a window)");
        const int later = LaterAnsweringWindows(watch);
        watch.EndNotice();
        answer.verdict = timedOut > 0 || later > 0 ? Verdict::Warning : Verdict::Pass;
        answer.detail = "a window answered; " + Plural(zero, "window") + " answered 0 and " +
                        Plural(timedOut, "window") + " timed out first" + inputMethodNote;
        if (later > 0)
            answer.detail += "; " + Plural(later, "more window") + " of the client " + (later == 1 ? "answers" : "answer") +
                             " non-zero too (a host takes the first that the system enumerates)";
        return answer;
    }
    answer.verdict = Verdict::Fail;
    DWORD exitCode = 0;
    const int messageOnly = MessageOnlyWindows(watch.processId);
    const std::string messageOnlyNote =
        messageOnly == 0 ? ""
                         : "; its " + Plural(messageOnly, "message-only window") +
                               (messageOnly == 1 ? " is" : " are") + " not enumerated, so none can answer";
    if (watch.WaitEnd(0, exitCode))
        answer.detail = "process " + pid + " ended with exit code " + std::to_string(exitCode) +
                        " before any window answered";
    else if (zero + timedOut == 0)
        answer.detail = "process " + pid + " has no top-level window" + inputMethodNote + messageOnlyNote;
    else
        answer.detail = "no window of process " + pid + " answered non-zero: " + Plural(zero, "window") +
                        " answered 0 and " + Plural(timedOut, "window") + " timed out after " +
                        std::to_string(APP_REQUEST_TIMEOUT) + " ms" + inputMethodNote + messageOnlyNote;
    return answer;
}

// After a shutdown message has been sent: the window's going and the process's end, each timed
// from the send's return.
struct Ending {
    bool windowGone = false;
    double windowMs = -1;
    bool processEnded = false;
    double processMs = -1;
    DWORD exitCode = 0;
};

Ending WatchEnding(skclient::ProtocolClient& client, LaunchWatch& watch, Clock::time_point sent)
{
    Ending ending;
    watch.Notice("the answering window of process " + std::to_string(watch.processId) + " to go (up to " +
                 ExitLimit() + ")");
    ending.windowGone = client.WaitWindowGone();
    ending.windowMs = MsBetween(sent, Clock::now());
    const double left = APP_EXIT_TIMEOUT - MsBetween(sent, Clock::now());
    watch.Notice("process " + std::to_string(watch.processId) + " to end (up to " + ExitLimit() + " after the send)");
    ending.processEnded = watch.WaitEnd(left > 0 ? DWORD(left) : 0, ending.exitCode);
    ending.processMs = MsBetween(sent, Clock::now());
    watch.EndNotice();
    return ending;
}

// Sends a shutdown message, saying what it waits for; true when the send completed.
bool SendShutdown(skclient::ProtocolClient& client, LaunchWatch& watch, UINT message, const char* name)
{
    watch.Notice(std::string("the send of ") + name + " to return (up to " + ExitLimit() + ")");
    const bool sent = client.SendShutdown(message);
    watch.EndNotice();
    return sent;
}

// The client check's clauses, in order, into `report`.
void MakeClientClauses(const std::wstring& exePath, CheckListener* listener, CheckReport& report)
{
    auto add = [&](const Clause& clause) {
        report.clauses.push_back(clause);
        if (listener != nullptr)
            listener->ClauseEnded(clause);
    };
    const std::wstring folder = skclient::FolderOf(exePath);

    Clause gui{"gui"};
    const PeFacts pe = ReadPeFile(exePath);
    const bool guiProgram = pe.valid && !pe.dll && pe.subsystem == IMAGE_SUBSYSTEM_WINDOWS_GUI;
    gui.verdict = guiProgram ? Verdict::Pass : Verdict::Fail;
    // A DLL carries a subsystem too (mostly the console's), but no launch starts it.
    gui.detail = !pe.valid   ? "not a Windows program"
                 : pe.dll    ? "a DLL (" + MachineName(pe.machine) + "), not a program: it cannot be launched"
                 : guiProgram ? "a GUI program"
                 : pe.subsystem == IMAGE_SUBSYSTEM_WINDOWS_CUI
                     ? std::string("a console program: its wait for input-idle fails at once; ") +
                           skcontrol::CauseHelp(SKCONTROL_CAUSE_CLIENT_NOT_IDLE)
                     : "subsystem " + std::to_string(pe.subsystem) + ", not GUI";
    add(gui);

    skclient::ProtocolClient client;
    LaunchWatch watch(listener);
    Clause idle{"idle"};
    watch.onIdleEnded = [&] {
        DWORD exitCode = 0;
        const bool ended = watch.WaitEnd(0, exitCode);
        idle = IdleClause(watch.idleResult, watch.idleError, ended, exitCode, MsBetween(watch.launched, watch.idleEnded));
        add(idle);
    };
    const bool answered = client.Ready() && client.Launch(exePath, folder, &watch);
    const DWORD launchError = GetLastError();
    watch.EndNotice();
    const Clock::time_point searched = Clock::now();
    if (!watch.idleSeen) {
        idle.verdict = Verdict::Fail;
        idle.detail = "could not be launched from its folder (error " + std::to_string(launchError) + ")";
        add(idle);
    }

    Clause answer{"answer"};
    if (idle.verdict != Verdict::Pass)
        answer = SkippedClause("answer", "idle");
    else
        answer = AnswerClause(watch, answered, MsBetween(watch.idleEnded, searched));
    add(answer);

    const bool windowHeld = answer.verdict == Verdict::Pass || answer.verdict == Verdict::Warning;
    if (windowHeld) {
        Clause exitMessage{"exit-message"};
        const Clock::time_point sending = Clock::now();
        const bool sent = SendShutdown(client, watch, WM_CONTROL_EXIT, "0x9001");
        const Clock::time_point sentAt = Clock::now();
        exitMessage.ms = MsBetween(sending, sentAt);
        exitMessage.verdict = sent ? Verdict::Pass : Verdict::Fail;
        exitMessage.detail = sent ? "the send returned" : "the send did not complete within " + ExitLimit();
        add(exitMessage);
        if (sent) {
            const Ending ending = WatchEnding(client, watch, sentAt);
            Clause windowGone{"window-gone"}, processExit{"process-exit"};
            windowGone.ms = ending.windowMs;
            windowGone.verdict = ending.windowGone ? Verdict::Pass : Verdict::Fail;
            windowGone.detail = ending.windowGone ? "the answering window went"
                                                  : "the answering window still belongs to the client after " +
                                                        ExitLimit();
            add(windowGone);
            processExit.ms = ending.processMs;
            processExit.verdict = ending.processEnded ? Verdict::Pass : Verdict::Fail;
            processExit.detail = ending.processEnded ? "ended, exit code " + std::to_string(ending.exitCode)
                                                     : "process " + std::to_string(watch.processId) +
                                                           " still running after " + ExitLimit();
            add(processExit);
        } else {
            add(SkippedClause("window-gone", "exit-message"));
            add(SkippedClause("process-exit", "exit-message"));
        }
    } else {
        for (const char* id : {"exit-message", "window-gone", "process-exit"})
            add(SkippedClause(id, "answer"));
    }
    if (std::string note = watch.Reap("first"); !note.empty())
        report.notes.push_back(note);

    Clause close{"close"};
    if (windowHeld) {
        skclient::ProtocolClient fresh;
        LaunchWatch freshWatch(listener);
        const bool freshAnswered = fresh.Launch(exePath, folder, &freshWatch);
        freshWatch.EndNotice();
        if (!freshAnswered) {
            close.verdict = Verdict::Fail;
            close.detail = "the fresh instance did not become idle or no window of it answered";
        } else {
            const Clock::time_point sending = Clock::now();
            const bool sent = SendShutdown(fresh, freshWatch, WM_CLOSE, "WM_CLOSE");
            const Clock::time_point sentAt = Clock::now();
            const double sendMs = MsBetween(sending, sentAt);
            if (!sent) {
                close.ms = sendMs;
                close.verdict = Verdict::Fail;
                close.detail = "the send of WM_CLOSE did not complete within " + ExitLimit();
            } else {
                const Ending ending = WatchEnding(fresh, freshWatch, sentAt);
                close.ms = MsBetween(sending, Clock::now());
                close.verdict = ending.windowGone && ending.processEnded ? Verdict::Pass : Verdict::Fail;
                char text[200];
                std::snprintf(text, sizeof(text), "send %.0f ms, window %s after %.0f ms, process %s after %.0f ms",
                              sendMs, ending.windowGone ? "gone" : "still there", ending.windowMs,
                              ending.processEnded ? "ended" : "still running", ending.processMs);
                close.detail = text;
                if (ending.processEnded)
                    close.detail += ", exit code " + std::to_string(ending.exitCode);
            }
        }
        if (std::string note = freshWatch.Reap("WM_CLOSE"); !note.empty())
            report.notes.push_back(note);
    } else {
        close = SkippedClause("close", "answer");
    }
    add(close);
}

}  // namespace

CheckReport CheckClient(const std::wstring& exePath, CheckListener* listener)
{
    CheckReport report;
    // One conversation with one client: a clause that throws ends it, the clauses after it are
    // skipped for it.
    RunGuarded([&] { MakeClientClauses(exePath, listener, report); },
               [&report](const std::string& thrown) {
                   EndWithThrown(report, {"gui", "idle", "answer", "exit-message", "window-gone", "process-exit", "close"},
                                 thrown);
               });
    return report;
}

}  // namespace skctl
