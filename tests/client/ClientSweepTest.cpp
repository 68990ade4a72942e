// Seeded random sequences of Start, IsDone, Stop, SetParam and Init through the real library,
// each Start launching the sample client with a random script (windows created or not, hidden,
// their answers and delays; what they do on the shutdown message and WM_CLOSE). The library's time
// limits are shortened through its imports. After every call:
//   - it returned within its bound (Start: the idle limit plus one request limit per window asked;
//     Stop: two send limits plus the wait),
//   - IsDone agrees with whether the answering window still exists,
//   - a client that completed a shutdown send was not terminated,
// and after every sequence no library handle to a client remains once the control object is
// replaced, and no client is left running once the test has reaped what it launched.
//
// SK_CLIENT_SWEEP_SEED (decimal or 0x hex) runs another seed.
#include "ClientHarness.h"
#include "support/ExportCall.h"
#include "support/ImportHook.h"
#include "support/SeededGenerator.h"
#include "support/SkDll.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using namespace clienttest;
using sktest::Generator;
using sktest::ImportHook;
using sktest::SkDll;

namespace {

constexpr std::uint64_t DEFAULT_SEED = 0xC11E0013;
// The quick and the soak programs register their tests under different prefixes: ctest keys a test's
// properties (labels, time limit) by name, so shared names would give the quick ones the soak's.
#ifdef CLIENT_SWEEP_SOAK
#define SWEEP_RUN Soak
constexpr int PARTS = 6;
constexpr int SEQUENCES_PER_PART = 50;
#else
#define SWEEP_RUN Quick
constexpr int PARTS = 1;
constexpr int SEQUENCES_PER_PART = 6;
#endif

// The shortened limits, and how much a call may take beyond its bound on a loaded machine.
constexpr DWORD REQUEST_MS = 200;
constexpr DWORD EXIT_MS = 250;
constexpr DWORD POLL_MS = 2;
constexpr DWORD WAIT_POLLS = APP_EXIT_TIMEOUT / APP_EXIT_POLL_INTERVAL;
constexpr double SLACK_MS = 2500;

std::uint64_t Seed() { return sktest::EnvNumber("SK_CLIENT_SWEEP_SEED", DEFAULT_SEED); }


std::string MessageScript(Generator& g, const char* key)
{
    static const char* const reactions[] = {"answer", "answer", "answer", "answer", "ignore", "hang"};
    static const DWORD delays[] = {0, 0, 0, 40, EXIT_MS + 100};
    static const DWORD endDelays[] = {0, 0, 30, 200, 600};
    std::ostringstream out;
    out << key << "=" << g.Pick(reactions) << "," << key << "Delay=" << g.Pick(delays) << "," << key
        << "Destroy=" << (g.Chance(70) ? 1 : 0) << "," << key << "End=" << (g.Chance(70) ? 1 : 0) << "," << key
        << "EndDelay=" << g.Pick(endDelays);
    return out.str();
}

// A script for the sample client (SKARLO_SCRIPT): one to three windows.
std::string ClientScript(Generator& g)
{
    static const int answers[] = {1, 1, 1, 0, 0, 7};
    static const DWORD answerDelays[] = {0, 0, 0, 40, REQUEST_MS + 100};
    std::ostringstream out;
    const unsigned windows = 1 + g.Below(3);
    for (unsigned w = 0; w < windows; ++w) {
        if (w != 0)
            out << ";";
        out << "create=" << (g.Chance(85) ? 1 : 0) << ",hidden=" << (g.Chance(50) ? 1 : 0)
            << ",answer=" << g.Pick(answers) << ",answerDelay=" << g.Pick(answerDelays) << ","
            << MessageScript(g, "exit") << "," << MessageScript(g, "close");
    }
    return out.str();
}

double NowMs()
{
    LARGE_INTEGER f, t;
    QueryPerformanceFrequency(&f);
    QueryPerformanceCounter(&t);
    return double(t.QuadPart) * 1000.0 / double(f.QuadPart);
}

DWORD OwnerOf(HWND hwnd)
{
    DWORD owner = 0;
    GetWindowThreadProcessId(hwnd, &owner);
    return owner;
}

// The library's time limits, shortened, and what it sends and terminates, seen through its imports.
class LibraryWatch {
public:
    struct Send {
        HWND hwnd;
        UINT message;
        bool completed;
        DWORD_PTR answer;
    };

    explicit LibraryWatch(HMODULE module, UINT requestMsg)
        : m_requestMsg(requestMsg),
          m_send(module, "user32.dll", "SendMessageTimeoutA",
                 [this](HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, UINT flags, UINT timeout,
                        PDWORD_PTR result) {
                     if (message == m_requestMsg && timeout == APP_REQUEST_TIMEOUT)
                         timeout = REQUEST_MS;
                     if ((message == WM_CONTROL_EXIT || message == WM_CLOSE) && timeout == APP_EXIT_TIMEOUT)
                         timeout = EXIT_MS;
                     DWORD_PTR answer = 0;
                     const LRESULT completed =
                         m_send.original()(hwnd, message, wParam, lParam, flags, timeout, &answer);
                     if (result)
                         *result = answer;
                     sends.push_back({hwnd, message, completed != 0, answer});
                     return completed;
                 }),
          m_wait(module, "kernel32.dll", "WaitForSingleObject",
                 [this](HANDLE handle, DWORD milliseconds) {
                     return m_wait.original()(handle,
                                              milliseconds == APP_EXIT_POLL_INTERVAL ? POLL_MS : milliseconds);
                 }),
          m_terminate(module, "kernel32.dll", "TerminateProcess", [this](HANDLE process, UINT code) {
              terminated.push_back(GetProcessId(process));
              return m_terminate.original()(process, code);
          })
    {
    }
    LibraryWatch(const LibraryWatch&) = delete;
    LibraryWatch& operator=(const LibraryWatch&) = delete;

    bool active() const { return m_send.active() && m_wait.active() && m_terminate.active(); }
    void Clear()
    {
        sends.clear();
        terminated.clear();
    }

    std::vector<Send> sends;         // since the last Clear
    std::vector<DWORD> terminated;   // process ids, since the last Clear

private:
    UINT m_requestMsg;
    ImportHook<decltype(&SendMessageTimeoutA)> m_send;
    ImportHook<decltype(&WaitForSingleObject)> m_wait;
    ImportHook<decltype(&TerminateProcess)> m_terminate;
};

class ClientSweepTest : public ::testing::TestWithParam<int> {
protected:
    SkDll dll;
    const UINT requestMsg = RegisterWindowMessageA(APP_REQUEST_MESSAGE_NAME);

    void SetUp() override
    {
        ASSERT_TRUE(dll.loaded()) << SkDll::DefaultPath();
        ASSERT_NE(requestMsg, 0u);
        SetEnvironmentVariableA("SKARLO_MODE", nullptr);
    }
    void TearDown() override { SetEnvironmentVariableA("SKARLO_SCRIPT", nullptr); }

    void RunSequence(Generator& g, const std::string& label);
};

// The held client as the library's calls showed it (the window the search took).
struct Held {
    HWND hwnd = nullptr;
    DWORD pid = 0;
    bool Exists() const { return hwnd != nullptr && IsWindow(hwnd) && OwnerOf(hwnd) == pid; }
};

void ClientSweepTest::RunSequence(Generator& g, const std::string& label)
{
    SCOPED_TRACE(label);
    LaunchRecorder recorder(dll.module());  // ends every client of the sequence when it goes
    ASSERT_TRUE(recorder.active());
    LibraryWatch watch(dll.module(), requestMsg);
    ASSERT_TRUE(watch.active());
    ASSERT_SK_OK(dll, Init(nullptr));

    Held held;
    std::string trail;  // the calls so far, for the failure messages
    const unsigned calls = 4 + g.Below(5);
    for (unsigned call = 0; call < calls; ++call) {
        const unsigned pick = g.Below(100);
        watch.Clear();
        if (pick < 35) {
            const std::string script = ClientScript(g);
            SetEnvironmentVariableA("SKARLO_SCRIPT", script.c_str());
            trail += " Start[" + script + "]";
            SCOPED_TRACE(trail);
            const bool heldBefore = held.Exists();
            const size_t launchesBefore = recorder.launches().size();
            const double t0 = NowMs();
            const int result = dll->Start();
            const double took = NowMs() - t0;
            const bool heldAfter = held.Exists();
            ASSERT_TRUE(result == 0 || result == 1);
            int requests = 0;
            HWND answered = nullptr;
            for (const LibraryWatch::Send& s : watch.sends) {
                if (s.message == requestMsg) {
                    ++requests;
                    if (s.completed && s.answer != 0)
                        answered = s.hwnd;
                }
            }
            EXPECT_LE(took, double(APP_IDLE_TIMEOUT + DWORD(requests) * REQUEST_MS) + SLACK_MS);
            if (recorder.launches().size() == launchesBefore) {
                EXPECT_TRUE(heldBefore) << "Start launched nothing though no client was held";
                EXPECT_EQ(result, 0) << "a held client is kept";
            } else if (recorder.launches().size() == launchesBefore + 1) {
                EXPECT_FALSE(heldAfter) << "a client was launched while one was held";
                const DWORD pid = recorder.launches().back().info.dwProcessId;
                for (const LibraryWatch::Send& s : watch.sends) {
                    if (s.message == requestMsg) {
                        EXPECT_TRUE(OwnerOf(s.hwnd) == 0 || OwnerOf(s.hwnd) == pid) << "asked a foreign window";
                    }
                }
                EXPECT_EQ(result, answered != nullptr ? 0 : 1);
                held = result == 0 ? Held{answered, pid} : Held{};
            } else {
                ADD_FAILURE() << "Start launched " << recorder.launches().size() - launchesBefore << " clients";
            }
            EXPECT_TRUE(watch.terminated.empty()) << "a client that became idle is not terminated by Start";
        } else if (pick < 55) {
            trail += " IsDone";
            SCOPED_TRACE(trail);
            const bool before = held.Exists();
            int done = -1;
            ASSERT_SK_OK(dll, IsDone(&done));
            const bool after = held.Exists();
            ASSERT_TRUE(done == 0 || done == 1);
            if (before && after) {
                EXPECT_EQ(done, 0) << "the answering window still exists";
            }
            if (!before) {
                EXPECT_EQ(done, 1) << "the answering window is gone";
            }
            if (done == 1)
                held = Held{};
        } else if (pick < 80) {
            trail += " Stop";
            SCOPED_TRACE(trail);
            const bool before = held.Exists();
            const double t0 = NowMs();
            const int result = dll->Stop();
            const double took = NowMs() - t0;
            ASSERT_TRUE(result == 0 || result == 1);
            EXPECT_LE(took, double(2 * EXIT_MS + WAIT_POLLS * POLL_MS) + SLACK_MS);
            bool sendCompleted = false;
            int shutdownSends = 0;
            for (const LibraryWatch::Send& s : watch.sends) {
                if (s.message != WM_CONTROL_EXIT && s.message != WM_CLOSE)
                    continue;
                ++shutdownSends;
                EXPECT_EQ(s.hwnd, held.hwnd) << "shutdown messages go to the answering window alone";
                sendCompleted = sendCompleted || s.completed;
            }
            if (!before) {
                EXPECT_EQ(shutdownSends, 0) << "nothing is sent while no client is held";
            }
            if (sendCompleted) {
                EXPECT_TRUE(watch.terminated.empty()) << "a client that completed a shutdown send was terminated";
            }
            for (DWORD pid : watch.terminated) {
                EXPECT_EQ(pid, held.pid) << "only the held client may be terminated";
            }
            if (result == 0) {
                EXPECT_FALSE(held.Exists()) << "Stop reported the client gone";
                held = Held{};
            } else {
                EXPECT_TRUE(sendCompleted) << "Stop gives up only on a client that answered and kept its window";
            }
        } else if (pick < 90) {
            trail += " SetParam";
            EXPECT_EQ(dll->SetParam(), 1);
        } else {
            trail += " Init";
            ASSERT_SK_OK(dll, Init(nullptr));
            held = Held{};
        }
    }

    // Every client but the last one launched (held, or let go, or ended: its process handle is kept
    // for SKControlGetClientProcess) has been let go; replacing the object lets that one go too.
    SCOPED_TRACE(trail);
    EXPECT_EQ(dll->SetParam(), 1);
    EXPECT_TRUE(sktest::HandlesToAllButTheKeptProcess(recorder.launches()).empty())
        << "the library holds a handle to a client it let go";
    ASSERT_SK_OK(dll, Init(nullptr));
    EXPECT_TRUE(LibraryHandlesTo(recorder.launches()).empty()) << "the library still holds a client handle";

    // The reaping, by the test's own handle to each process it saw launched.
    for (const Launch& launch : recorder.launches()) {
        if (launch.ownProcess == nullptr)
            continue;
        if (IsRunning(launch.ownProcess))
            TerminateProcess(launch.ownProcess, 0xDEAD);
        EXPECT_EQ(WaitForSingleObject(launch.ownProcess, 10000), WAIT_OBJECT_0)
            << "client " << launch.info.dwProcessId << " is left running";
    }
}

}  // namespace

TEST_P(ClientSweepTest, RandomCallsAgainstRandomClients)
{
    const std::uint64_t seed = Seed() + std::uint64_t(GetParam());
    std::printf("client sweep: seed 0x%llx (SK_CLIENT_SWEEP_SEED, plus the part %d), %d sequences\n",
                static_cast<unsigned long long>(seed - std::uint64_t(GetParam())), GetParam(), SEQUENCES_PER_PART);
    std::fflush(stdout);
    Generator g(seed);
    for (int sequence = 0; sequence < SEQUENCES_PER_PART && !HasFailure(); ++sequence) {
        char label[64];
        std::snprintf(label, sizeof(label), "seed 0x%llx part %d sequence %d",
                      static_cast<unsigned long long>(seed - std::uint64_t(GetParam())), GetParam(), sequence);
        RunSequence(g, label);
    }
}

INSTANTIATE_TEST_SUITE_P(SWEEP_RUN, ClientSweepTest, ::testing::Range(0, PARTS));
