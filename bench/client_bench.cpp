// Cost of the client operations of SKControl.dll against the same platform calls written
// directly, in the same run, on the well-behaved sample client:
//   SKControlIsDone with a client held    vs one GetWindowThreadProcessId (the ownership check)
//   SKControlGetClientProcess, held       vs DuplicateHandle of a process handle with the same
//     client, and CloseHandle of it         rights, and CloseHandle
//   SKControlStart                        vs CreateProcessA, WaitForInputIdle, EnumWindows with
//                                           the request message
//   SKControlStop                         vs a WM_CONTROL_EXIT send, then polling every 100 ms
// and, on its own, Stop on a client that answers the shutdown message at once and ends 30 ms later.
// Library and raw runs alternate, so drift of the machine hits both alike. Printed: median per
// operation and the spread (25th to 75th percentile), and the ratio of the medians; for Stop also
// how long after the window's end the call returned, also for windows that end during its wait.
#include "BenchStats.h"
#include "SKControlClient.h"
#include "support/LeakWatch.h"
#include "support/SkDll.h"
#include "support/TestPaths.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

using sktest::HandleWatch;
using sktest::SkDll;

using skbench::Now;
using skbench::Spread;
using skbench::SpreadOf;

namespace {

constexpr int CYCLES = 201;              // Start/Stop cycles per side
constexpr int ISDONE_ROUNDS = 21;        // rounds per side
constexpr int ISDONE_CALLS = 5000;       // calls per round
constexpr int WAIT_RUNS = 20;           // Stop runs whose window ends during the wait
constexpr int LATE_END_RUNS = 41;       // Stop runs on a client that ends 30 ms after its answer
constexpr DWORD LATE_END_MS = 30;
constexpr double LATE_END_MEDIAN_GOAL_MS = 35.0;
constexpr double LATE_END_WORST_GOAL_MS = 50.0;
constexpr double SLEEP_SLACK_MS = 2.0;
constexpr double ISDONE_GOAL = 2.2;
constexpr int HANDLE_CALLS = 2000;       // GetClientProcess calls per round
constexpr double HANDLE_GOAL = 1.10;
constexpr double START_GOAL = 1.05;
constexpr double STOP_GOAL = 1.05;

// Clients of this run that are still to be ended when it gives up.
HandleWatch* g_libraryLaunches = nullptr;
HANDLE g_rawProcess = nullptr;

[[noreturn]] void Fail(const char* what)
{
    std::fprintf(stderr, "client bench: %s\n", what);
    if (g_libraryLaunches)
        g_libraryLaunches->TerminateRunning();
    if (g_rawProcess)
        TerminateProcess(g_rawProcess, 1);
    std::exit(2);
}

// Under Wine a launch now and then becomes input-idle before its window can be found, on either
// side alike; such a start is not timed but counted, ended and tried again, up to this many times.
constexpr int MAX_MISSED_STARTS = 10;

// The answering window of process `processId`, found as the library finds it.
struct WindowSearch {
    DWORD processId;
    UINT requestMsg;
    HWND found;
};

BOOL CALLBACK FindAnsweringWindow(HWND hwnd, LPARAM lParam)
{
    auto* search = reinterpret_cast<WindowSearch*>(lParam);
    DWORD owner = 0;
    GetWindowThreadProcessId(hwnd, &owner);
    if (owner != search->processId)
        return TRUE;
    DWORD_PTR answer = 0;
    if (SendMessageTimeoutA(hwnd, search->requestMsg, 0, 0, SMTO_BLOCK, APP_REQUEST_TIMEOUT, &answer) != 0 &&
        answer != 0) {
        search->found = hwnd;
        return FALSE;
    }
    return TRUE;
}

HWND AnsweringWindow(DWORD processId, UINT requestMsg)
{
    WindowSearch search{processId, requestMsg, nullptr};
    EnumWindows(FindAnsweringWindow, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

DWORD OwnerOf(HWND hwnd)
{
    DWORD owner = 0;
    GetWindowThreadProcessId(hwnd, &owner);
    return owner;
}

// Watches a window from a thread of its own and notes when it stops belonging to its process.
class WindowEndWatch {
public:
    WindowEndWatch(HWND hwnd, DWORD processId) : m_hwnd(hwnd), m_processId(processId)
    {
        m_thread = CreateThread(nullptr, 0, &Run, this, 0, nullptr);
    }
    ~WindowEndWatch()
    {
        m_stop = true;
        WaitForSingleObject(m_thread, INFINITE);
        CloseHandle(m_thread);
    }
    WindowEndWatch(const WindowEndWatch&) = delete;
    WindowEndWatch& operator=(const WindowEndWatch&) = delete;
    // When the window ended (Now() clock), waiting up to a second for the watcher to see it.
    double EndedAt()
    {
        for (int i = 0; i < 1000 && m_endedAt.load() == 0; ++i)
            Sleep(1);
        return m_endedAt.load();
    }

private:
    static DWORD WINAPI Run(LPVOID self)
    {
        auto* watch = static_cast<WindowEndWatch*>(self);
        while (!watch->m_stop) {
            if (OwnerOf(watch->m_hwnd) != watch->m_processId) {
                watch->m_endedAt = Now();
                break;
            }
            Sleep(0);
        }
        return 0;
    }

    HWND m_hwnd;
    DWORD m_processId;
    HANDLE m_thread = nullptr;
    std::atomic<bool> m_stop{false};
    std::atomic<double> m_endedAt{0};
};

// Posts WM_CLOSE to a window after a delay, from a thread of its own.
class DelayedClose {
public:
    DelayedClose(HWND hwnd, DWORD delayMs) : m_hwnd(hwnd), m_delayMs(delayMs)
    {
        m_thread = CreateThread(nullptr, 0, &Run, this, 0, nullptr);
    }
    ~DelayedClose()
    {
        WaitForSingleObject(m_thread, INFINITE);
        CloseHandle(m_thread);
    }
    DelayedClose(const DelayedClose&) = delete;
    DelayedClose& operator=(const DelayedClose&) = delete;

private:
    static DWORD WINAPI Run(LPVOID self)
    {
        auto* close = static_cast<DelayedClose*>(self);
        Sleep(close->m_delayMs);
        PostMessageA(close->m_hwnd, WM_CLOSE, 0, 0);
        return 0;
    }

    HWND m_hwnd;
    DWORD m_delayMs;
    HANDLE m_thread = nullptr;
};

void WaitForEnd(DWORD processId)
{
    if (HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, processId)) {
        WaitForSingleObject(process, 10000);
        CloseHandle(process);
    }
}

// The raw sequence, as a host would write it without the library.
struct RawClient {
    HANDLE process = nullptr;
    DWORD processId = 0;
    HWND window = nullptr;
};

bool RawStart(const std::string& exePath, const std::string& directory, UINT requestMsg, RawClient& client)
{
    STARTUPINFOA startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION created{};
    if (!CreateProcessA(exePath.c_str(), nullptr, nullptr, nullptr, FALSE, CREATE_NEW_CONSOLE, nullptr,
                        directory.c_str(), &startup, &created))
        return false;
    CloseHandle(created.hThread);
    if (WaitForInputIdle(created.hProcess, APP_IDLE_TIMEOUT) != 0) {
        TerminateProcess(created.hProcess, 1);
        CloseHandle(created.hProcess);
        return false;
    }
    client.process = created.hProcess;
    client.processId = created.dwProcessId;
    client.window = AnsweringWindow(created.dwProcessId, requestMsg);
    return client.window != nullptr;
}

// Ends a raw start whose window was not found.
void EndMissedRawStart(RawClient& client)
{
    if (client.process) {
        TerminateProcess(client.process, 1);
        WaitForSingleObject(client.process, 10000);
        CloseHandle(client.process);
    }
    client = RawClient{};
}

void RawStop(RawClient& client)
{
    DWORD_PTR answer = 0;
    SendMessageTimeoutA(client.window, WM_CONTROL_EXIT, 0, 0, SMTO_BLOCK, APP_EXIT_TIMEOUT, &answer);
    while (OwnerOf(client.window) == client.processId)
        Sleep(APP_EXIT_POLL_INTERVAL);
    CloseHandle(client.process);
}

struct Row {
    const char* operation;
    Spread library;
    Spread raw;
    double paired;  // median of the ratios of neighbouring library and raw runs
    double goal;
    const char* unit;
};

double PairedRatio(const std::vector<double>& library, const std::vector<double>& raw)
{
    std::vector<double> ratios;
    for (std::size_t i = 0; i < library.size() && i < raw.size(); ++i)
        ratios.push_back(library[i] / raw[i]);
    return SpreadOf(ratios).median;
}

}  // namespace

int main()
{
    SkDll dll;
    if (!dll.loaded())
        Fail("cannot load SKControl.dll");
    if (dll->Init(nullptr) != 0)
        Fail("SKControlInit failed");
    HandleWatch launches(dll.module());  // only to learn the launched client's id (untimed)
    g_libraryLaunches = &launches;
    int libraryMisses = 0;
    int rawMisses = 0;
    // A library Start that found no window is counted and its client ended; the caller tries again.
    auto LibraryStarted = [&]() {
        if (dll->Start() == 0)
            return true;
        launches.TerminateRunning();
        if (++libraryMisses > MAX_MISSED_STARTS)
            Fail("SKControlStart failed too often");
        return false;
    };
    const UINT requestMsg = RegisterWindowMessageA(APP_REQUEST_MESSAGE_NAME);
    const std::string directory = sktest::ExeFolder();
    const std::string exePath = directory + CLIENT_EXE_NAME;

    // Warm-up: one cycle of each, so Wine's first-start costs are paid outside the figures.
    RawClient warm;
    if (!RawStart(exePath, directory, requestMsg, warm)) {
        EndMissedRawStart(warm);
        if (!RawStart(exePath, directory, requestMsg, warm))
            Fail("the raw sequence found no client window");
    }
    RawStop(warm);
    WaitForEnd(warm.processId);
    if (dll->Start() != 0) {
        launches.TerminateRunning();
        if (dll->Start() != 0)
            Fail("SKControlStart failed");
    }
    if (dll->Stop() != 0)
        Fail("SKControlStop failed");
    WaitForEnd(launches.launches().back().info.dwProcessId);

    std::vector<double> libStart, rawStart, libStop, rawStop, libLag, rawLag;
    std::vector<double> libIsDone, rawIsDone;
    for (int cycle = 0; cycle < CYCLES; ++cycle) {
        for (int side = 0; side < 2; ++side) {
            const bool library = (cycle + side) % 2 == 0;
            if (library) {
                double t0 = Now();
                if (!LibraryStarted()) {
                    --side;
                    continue;
                }
                libStart.push_back(Now() - t0);
                const DWORD pid = launches.launches().back().info.dwProcessId;
                const HWND hwnd = AnsweringWindow(pid, requestMsg);
                WindowEndWatch watch(hwnd, pid);
                t0 = Now();
                if (dll->Stop() != 0)
                    Fail("SKControlStop failed");
                const double t1 = Now();
                libStop.push_back(t1 - t0);
                libLag.push_back(t1 - watch.EndedAt());
                WaitForEnd(pid);
            } else {
                RawClient client;
                double t0 = Now();
                if (!RawStart(exePath, directory, requestMsg, client)) {
                    EndMissedRawStart(client);
                    if (++rawMisses > MAX_MISSED_STARTS)
                        Fail("the raw sequence found no client window too often");
                    --side;
                    continue;
                }
                g_rawProcess = client.process;
                rawStart.push_back(Now() - t0);
                WindowEndWatch watch(client.window, client.processId);
                t0 = Now();
                RawStop(client);
                const double t1 = Now();
                g_rawProcess = nullptr;
                rawStop.push_back(t1 - t0);
                rawLag.push_back(t1 - watch.EndedAt());
                WaitForEnd(client.processId);
            }
        }
    }

    // Stop's wait: a client that answers the shutdown message but keeps its window, which ends
    // later (a WM_CLOSE posted to it from here, at delays spread over the poll interval). Stop must
    // return within one poll interval of the window's end.
    std::vector<double> waitLag;
    SetEnvironmentVariableA("SKARLO_MODE", "keep-window");
    for (int i = 0; i < WAIT_RUNS; ++i) {
        if (!LibraryStarted()) {
            --i;
            continue;
        }
        const DWORD pid = launches.launches().back().info.dwProcessId;
        const HWND hwnd = AnsweringWindow(pid, requestMsg);
        WindowEndWatch watch(hwnd, pid);
        DelayedClose close(hwnd, DWORD(150 + (i * 97) % 400));
        if (dll->Stop() != 0)
            Fail("SKControlStop failed on a client that closes its window late");
        waitLag.push_back(Now() - watch.EndedAt());
        WaitForEnd(pid);
    }

    // Stop on a client that answers the shutdown message at once and ends 30 ms later: the wait
    // should wake at the client's end rather than at the next check.
    std::vector<double> lateEndStop;
    SetEnvironmentVariableA("SKARLO_MODE", "exit-later");
    SetEnvironmentVariableA("SKARLO_BLOCK_MS", std::to_string(LATE_END_MS).c_str());
    for (int i = 0; i < LATE_END_RUNS; ++i) {
        if (!LibraryStarted()) {
            --i;
            continue;
        }
        const DWORD pid = launches.launches().back().info.dwProcessId;
        const double t0 = Now();
        if (dll->Stop() != 0)
            Fail("SKControlStop failed on a client that ends soon after its answer");
        lateEndStop.push_back((Now() - t0) * 1e3);
        WaitForEnd(pid);
    }
    SetEnvironmentVariableA("SKARLO_BLOCK_MS", nullptr);
    SetEnvironmentVariableA("SKARLO_MODE", nullptr);

    // IsDone with a client held, against the one ownership check on that client's window.
    if (dll->Start() != 0)
        Fail("SKControlStart failed");
    const DWORD heldPid = launches.launches().back().info.dwProcessId;
    const HWND heldWindow = AnsweringWindow(heldPid, requestMsg);
    for (int round = 0; round < ISDONE_ROUNDS; ++round) {
        for (int side = 0; side < 2; ++side) {
            const bool library = (round + side) % 2 == 0;
            double t0 = Now();
            if (library) {
                for (int i = 0; i < ISDONE_CALLS; ++i) {
                    int done = -1;
                    if (dll->IsDone(&done) != 0 || done != 0)
                        Fail("SKControlIsDone did not report the held client");
                }
                libIsDone.push_back((Now() - t0) / ISDONE_CALLS);
            } else {
                for (int i = 0; i < ISDONE_CALLS; ++i) {
                    if (OwnerOf(heldWindow) != heldPid)
                        Fail("the held client's window went away");
                }
                rawIsDone.push_back((Now() - t0) / ISDONE_CALLS);
            }
        }
    }
    // The client's process handle, against the one duplication it stands for (the raw side
    // duplicates a handle of the same client, opened by the bench).
    std::vector<double> libHandle, rawHandle;
    const HANDLE ownHandle = OpenProcess(PROCESS_ALL_ACCESS, FALSE, heldPid);
    if (ownHandle == nullptr || !dll->GetClientProcess)
        Fail("no handle of the held client");
    const DWORD rights = SYNCHRONIZE | PROCESS_TERMINATE | PROCESS_QUERY_LIMITED_INFORMATION;
    for (int round = 0; round < ISDONE_ROUNDS; ++round) {
        for (int side = 0; side < 2; ++side) {
            const bool library = (round + side) % 2 == 0;
            const double t0 = Now();
            for (int i = 0; i < HANDLE_CALLS; ++i) {
                HANDLE process = nullptr;
                if (library) {
                    void* given = nullptr;
                    if (dll->GetClientProcess(&given) != 0)
                        Fail("SKControlGetClientProcess failed on the held client");
                    process = given;
                } else if (!DuplicateHandle(GetCurrentProcess(), ownHandle, GetCurrentProcess(), &process, rights,
                                            FALSE, 0)) {
                    Fail("DuplicateHandle failed");
                }
                CloseHandle(process);
            }
            (library ? libHandle : rawHandle).push_back((Now() - t0) / HANDLE_CALLS);
        }
    }
    CloseHandle(ownHandle);
    dll->Stop();
    WaitForEnd(heldPid);

    auto us = [](std::vector<double>& v) {
        for (double& x : v)
            x *= 1e6;
        return SpreadOf(v);
    };
    auto ms = [](std::vector<double>& v) {
        for (double& x : v)
            x *= 1e3;
        return SpreadOf(v);
    };
    const double isDonePaired = PairedRatio(libIsDone, rawIsDone);
    const double handlePaired = PairedRatio(libHandle, rawHandle);
    const double startPaired = PairedRatio(libStart, rawStart);
    const double stopPaired = PairedRatio(libStop, rawStop);
    const Row rows[] = {
        {"SKControlIsDone, client held", us(libIsDone), us(rawIsDone), isDonePaired, ISDONE_GOAL, "us"},
        {"SKControlGetClientProcess", us(libHandle), us(rawHandle), handlePaired, HANDLE_GOAL, "us"},
        {"SKControlStart", ms(libStart), ms(rawStart), startPaired, START_GOAL, "ms"},
        {"SKControlStop", ms(libStop), ms(rawStop), stopPaired, STOP_GOAL, "ms"},
    };

    bool allMet = true;
    std::printf("client operations: library vs the raw platform calls, same run; median [25th..75th percentile]\n");
    std::printf("(IsDone: %d rounds x %d calls per side; GetClientProcess: %d rounds x %d calls, each handle closed;\n"
                " Start and Stop: %d cycles per side; ratio: of the medians, which the goal is held to; paired:\n"
                " median ratio of neighbouring library and raw runs)\n",
                ISDONE_ROUNDS, ISDONE_CALLS, ISDONE_ROUNDS, HANDLE_CALLS, CYCLES);
    std::printf("| operation                    | library median [spread]         | raw median [spread]             | ratio | paired | goal   |        |\n");
    std::printf("|------------------------------|---------------------------------|---------------------------------|-------|--------|--------|--------|\n");
    for (const Row& r : rows) {
        const double ratio = r.library.median / r.raw.median;
        const bool met = ratio <= r.goal;
        allMet = allMet && met;
        std::printf("| %-28s | %8.3f %s [%8.3f..%8.3f] | %8.3f %s [%8.3f..%8.3f] | %5.3f | %6.3f | <=%.2f | %-6s |\n",
                    r.operation, r.library.median, r.unit, r.library.low, r.library.high, r.raw.median, r.unit,
                    r.raw.low, r.raw.high, ratio, r.paired, r.goal, met ? "met" : "MISSED");
    }
    const Spread lag = ms(libLag);
    const Spread rawLagSpread = ms(rawLag);
    const double worstLag = *std::max_element(libLag.begin(), libLag.end());  // in ms by now
    const bool lagMet = worstLag <= double(APP_EXIT_POLL_INTERVAL);
    allMet = allMet && lagMet;
    // The watcher thread polls, so it may see the end a little after the call returned (< 0).
    std::printf("SKControlStop returned %.3f ms [%.3f..%.3f] after the window's end (worst %.3f ms; raw %.3f ms); "
                "goal: within one poll interval (%lu ms): %s\n",
                lag.median, lag.low, lag.high, worstLag, rawLagSpread.median,
                static_cast<unsigned long>(APP_EXIT_POLL_INTERVAL), lagMet ? "met" : "MISSED");
    const double worstWaitLag = *std::max_element(waitLag.begin(), waitLag.end());
    const Spread waitLagSpread = ms(waitLag);
    // A timed wait may overshoot its 100 ms by a timer tick; that much beyond the interval is allowed.
    const bool waitLagMet = worstWaitLag * 1e3 <= double(APP_EXIT_POLL_INTERVAL) + SLEEP_SLACK_MS;
    allMet = allMet && waitLagMet;
    std::printf("SKControlStop on a client whose window ends %d times during the wait: returned %.3f ms "
                "[%.3f..%.3f] after the window's end (worst %.3f ms); goal: within one poll interval "
                "(+%.0f ms timer slack): %s\n",
                WAIT_RUNS, waitLagSpread.median, waitLagSpread.low, waitLagSpread.high, worstWaitLag * 1e3,
                SLEEP_SLACK_MS, waitLagMet ? "met" : "MISSED");
    const Spread lateEnd = SpreadOf(lateEndStop);
    const double worstLateEnd = *std::max_element(lateEndStop.begin(), lateEndStop.end());
    const bool lateEndMet = lateEnd.median <= LATE_END_MEDIAN_GOAL_MS && worstLateEnd <= LATE_END_WORST_GOAL_MS;
    allMet = allMet && lateEndMet;
    std::printf("SKControlStop on a client that answers at once and ends %lu ms later, %d runs: median %.3f ms "
                "[%.3f..%.3f], worst %.3f ms; goal: median <= %.0f ms, worst <= %.0f ms: %s\n",
                static_cast<unsigned long>(LATE_END_MS), LATE_END_RUNS, lateEnd.median, lateEnd.low, lateEnd.high,
                worstLateEnd, LATE_END_MEDIAN_GOAL_MS, LATE_END_WORST_GOAL_MS, lateEndMet ? "met" : "MISSED");
    std::printf("starts that found no window (ended, not timed, tried again): library %d, raw %d\n", libraryMisses,
                rawMisses);
    return allMet ? 0 : 1;
}
