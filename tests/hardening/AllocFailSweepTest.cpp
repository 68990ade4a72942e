// Allocation-failure sweep: for each export and scenario, the Nth heap request inside the library
// fails, for N = 1, 2, ... until a run completes without reaching the refused request. Every run
// must return 0 or 1 with nothing thrown into the host, leave no heap block and no handle behind,
// and leave the library usable (no control object, or a working one: never a dangling one).
#include "SampleDeviceManager.h"
#include "support/ComApartment.h"
#include "settings/ParamExpectations.h"
#include "support/ExportCall.h"
#include "support/LeakWatch.h"
#include "support/Registry.h"
#include "support/SkDll.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using sktest::AllocationWatch;
using sktest::HandleWatch;
using sktest::SkDll;
using sktest::TestKey;

namespace {

// Longer than any short-string buffer, so copies of them need heap blocks.
const std::string LONG_DEVICE_NAME(64, 'n');
const std::string LONG_TEXT = "https://primary.example.invalid/a/rather/long/path/to/the/service";

constexpr int TEXT_ID = 4;    // "KoraPrimaryUrl"
constexpr int NUMBER_ID = 0;  // "LocateServiceTimeout"
constexpr int SHORT_TEXT_ID = 6;  // "RetryType"
constexpr int MISSING_ID = 9;  // "Branding", never written here

constexpr unsigned long MAX_RUNS = 200;  // far above any call's number of requests
constexpr char GUARD = '\x5A';

unsigned long g_totalRuns = 0;

class AllocFailSweep : public ::testing::Test {
protected:
    SkDll dll;  // first: the watches go before the library is unloaded
    TestKey key{sktest::CLIENT_SETTINGS_KEY};

    decltype(&SKControlGetLastFailure) getLastFailure = nullptr;

    void SetUp() override
    {
        ASSERT_TRUE(dll.loaded()) << SkDll::DefaultPath();
        ASSERT_TRUE(sktest::ResolveExport(dll.module(), "SKControlGetLastFailure", getLastFailure));
        ASSERT_TRUE(key.ok());
        ASSERT_TRUE(key.SetDword("LocateServiceTimeout", 1234));
        ASSERT_TRUE(key.SetString("KoraPrimaryUrl", LONG_TEXT));
        ASSERT_TRUE(key.SetString("RetryType", "fixed"));
    }

    // The library with a fresh control object and no client: the state every run is measured in.
    void Reset() { ASSERT_SK_OK(dll, Init(nullptr)); }

    // Whatever state a run left, every export answers within the rules: 0 or 1, and a control
    // object that exists works.
    void ExpectUsable(const char* what, unsigned long n)
    {
        int done = -1;
        int rc = dll->IsDone(&done);
        ASSERT_TRUE(rc == 0 || rc == 1) << what << " run " << n;
        if (rc == 0) {
            EXPECT_TRUE(done == 0 || done == 1) << what << " run " << n;
            DWORD number = 0;
            EXPECT_SK_OK(dll, GetParam(NUMBER_ID, &number)) << what << " run " << n;
            EXPECT_EQ(1234u, number) << what << " run " << n;
        } else {
            EXPECT_EQ(-1, done) << what << " run " << n;
            DWORD number = 7;
            EXPECT_EQ(1, dll->GetParam(NUMBER_ID, &number)) << what << " run " << n;
            EXPECT_EQ(7u, number) << what << " run " << n;
        }
        EXPECT_EQ(1, dll->SetParam()) << what << " run " << n;
        EXPECT_EQ(1, dll->GetStatus(0)) << what << " run " << n;
    }

    // The run's report: a refused request shows as lack of memory (an array copy the system could
    // not make as a failure of the names, with E_OUTOFMEMORY), and reading the report, with the
    // next request armed to fail, asks for no memory at all.
    void ExpectFailureReport(const char* what, int rc, bool refused, unsigned long n, AllocationWatch& heap)
    {
        int cause = 0;
        unsigned code = 0;
        char text[512];
        heap.FailAt(1);
        const int reported = getLastFailure(&cause, &code, text, sizeof(text));
        EXPECT_EQ(0u, heap.allocationCalls()) << what << " run " << n << ": the report allocates";
        heap.FailAt(0);
        EXPECT_EQ(rc == 1 ? 0 : 1, reported) << what << " run " << n;
        if (rc != 1)
            return;
        const bool outOfMemory = cause == SKCONTROL_CAUSE_OUT_OF_MEMORY ||
                                 (cause == SKCONTROL_CAUSE_DEVICE_NAMES && code == unsigned(E_OUTOFMEMORY));
        EXPECT_EQ(refused, outOfMemory) << what << " run " << n << ": cause " << cause << ", " << text;
        EXPECT_NE('\0', text[0]) << what << " run " << n;
    }

    struct Scenario {
        const char* name;
        std::function<void()> prepare;  // brings the library into the scenario's state, unrefused
        std::function<int()> call;      // the call under test
        // After a run: checks what the call left (rc is its result, refused whether a request
        // was turned down during it).
        std::function<void(int rc, bool refused, unsigned long n)> check;
        // The call lets go of a running client (a replaced control object): it is ended before
        // the leftovers are counted.
        bool releasesClient = false;
    };

    // Runs one scenario for N = 1, 2, ... and returns the number of runs.
    unsigned long Sweep(const Scenario& s)
    {
        AllocationWatch heap(dll.module());
        HandleWatch handles(dll.module());
        EXPECT_TRUE(heap.active());

        // The runtime sets up per-thread exception state at the first throw and keeps it: one
        // refused request before the baseline lets that happen outside the measurement.
        Reset();
        heap.FailAt(1);
        EXPECT_EQ(1, dll->Init(nullptr));
        heap.FailAt(0);
        Reset();
        const std::size_t baseBlocks = heap.liveBlocks();
        const std::size_t baseBytes = heap.liveBytes();

        unsigned long n = 1;
        for (; n <= MAX_RUNS; ++n) {
            s.prepare();
            heap.FailAt(n);
            const int rc = s.call();
            const bool refused = heap.failuresInjected() != 0;
            heap.FailAt(0);
            ExpectFailureReport(s.name, rc, refused, n, heap);

            EXPECT_TRUE(rc == 0 || rc == 1) << s.name << " run " << n << " returned " << rc;
            s.check(rc, refused, n);
            ExpectUsable(s.name, n);

            // Back to the measured state: nothing of the run may remain.
            if (s.releasesClient)
                handles.TerminateRunning();
            dll->Stop();
            Reset();
            EXPECT_EQ(baseBlocks, heap.liveBlocks()) << s.name << " run " << n << ": heap blocks left";
            EXPECT_EQ(baseBytes, heap.liveBytes()) << s.name << " run " << n << ": bytes left";
            EXPECT_EQ(0u, heap.liveAutomationObjects()) << s.name << " run " << n << ": BSTRs or arrays left";
            EXPECT_EQ(0u, handles.openHandles()) << s.name << " run " << n << ": handles left";
            EXPECT_EQ(0u, handles.launchHandlesStillOpen()) << s.name << " run " << n;
            EXPECT_EQ(0u, handles.processesRunning(5000)) << s.name << " run " << n << ": client left running";
            handles.TerminateRunning();
            if (!refused)
                break;
        }
        EXPECT_LE(n, MAX_RUNS) << s.name << " never completed";
        g_totalRuns += n;
        std::printf("[ sweep    ] %-28s %lu runs\n", s.name, n);
        return n;
    }
};

TEST_F(AllocFailSweep, Init)
{
    // A refused request leaves no control object; a complete run leaves a working one.
    auto initCheck = [this](int rc, bool refused, unsigned long n) {
        EXPECT_EQ(refused ? 1 : 0, rc) << "run " << n;
        int done = -1;
        EXPECT_EQ(rc, dll->IsDone(&done)) << "run " << n << ": the object exists exactly when Init said so";
    };
    EXPECT_GT(Sweep({"Init(NULL) replacing", [] {}, [this] { return dll->Init(nullptr); }, initCheck}), 1u);
    EXPECT_GT(Sweep({"Init(long name) replacing", [] {}, [this] { return dll->Init(LONG_DEVICE_NAME.c_str()); },
                     initCheck}),
              2u);
    const std::wstring longWideName(64, L'н');
    EXPECT_GT(Sweep({"InitW(long name) replacing", [] {}, [this, &longWideName] { return dll->InitW(longWideName.c_str()); },
                     initCheck}),
              2u);
    // The object being replaced holds the open settings key.
    EXPECT_GT(Sweep({"Init replacing, key open",
                     [this] {
                         DWORD number = 0;
                         ASSERT_SK_OK(dll, GetParam(NUMBER_ID, &number));
                     },
                     [this] { return dll->Init(LONG_DEVICE_NAME.c_str()); }, initCheck}),
              2u);
}

TEST_F(AllocFailSweep, GetParam)
{
    struct Case {
        const char* name;
        int id;
        int expected;  // result of a complete run
        std::string text;
    };
    const Case cases[] = {
        {"GetParam long text", TEXT_ID, 0, LONG_TEXT},
        {"GetParam short text", SHORT_TEXT_ID, 0, "fixed"},
        {"GetParam number", NUMBER_ID, 0, ""},
        {"GetParam missing text", MISSING_ID, 1, ""},
        {"GetParam of an id past the table", sktest::FIRST_UNKNOWN_ID, 1, ""},
    };
    for (const Case& c : cases) {
        char buffer[300];
        Sweep({c.name, [&buffer] { std::memset(buffer, GUARD, sizeof(buffer)); },
               [this, &c, &buffer] { return dll->GetParam(c.id, buffer); },
               [&c, &buffer](int rc, bool refused, unsigned long n) {
                   // A read that lost a request fails and writes nothing; otherwise the usual result.
                   EXPECT_EQ(refused ? 1 : c.expected, rc) << c.name << " run " << n;
                   std::size_t written = 0;
                   while (written < sizeof(buffer) && buffer[written] != GUARD)
                       ++written;
                   if (rc == 1) {
                       EXPECT_EQ(0u, written) << c.name << " run " << n << ": written on failure";
                   } else if (c.id == NUMBER_ID) {
                       DWORD number = 0;
                       std::memcpy(&number, buffer, sizeof(number));
                       EXPECT_EQ(1234u, number);
                   } else {
                       EXPECT_EQ(c.text, std::string(buffer)) << c.name << " run " << n;
                       EXPECT_EQ(GUARD, buffer[c.text.size() + 1]) << "nothing past the zero";
                   }
               }});
    }
}

// The UTF-16 read, and the ANSI read of a text that it alone can give (a text too long for the
// buffer on the stack is read whole, on the heap).
TEST_F(AllocFailSweep, GetParamW)
{
    const std::wstring wideLongText(LONG_TEXT.begin(), LONG_TEXT.end());
    constexpr int CYRILLIC_ID = 8;  // "LoadBalanceMode"
    constexpr int LONG_CYRILLIC_ID = 5;  // "KoraBackupUrl"
    // Hebrew too: code page 932 holds the Cyrillic and the katakana, 1252 none of it.
    ASSERT_TRUE(key.SetWideString("LoadBalanceMode", L"Тест テスト \u05E9\u05DC\u05D5\u05DD"));
    ASSERT_TRUE(key.SetWideString("KoraBackupUrl", std::wstring(400, L'ж')));
    struct Case {
        const char* name;
        int id;
        int expected;
        std::wstring text;
    };
    const Case cases[] = {
        {"GetParamW long text", TEXT_ID, 0, wideLongText},
        {"GetParamW Cyrillic text", CYRILLIC_ID, 0, L"Тест テスト \u05E9\u05DC\u05D5\u05DD"},
        {"GetParamW number", NUMBER_ID, 0, L""},
        {"GetParamW missing text", MISSING_ID, 1, L""},
    };
    for (const Case& c : cases) {
        wchar_t buffer[300];
        Sweep({c.name, [&buffer] { std::fill(std::begin(buffer), std::end(buffer), wchar_t(GUARD)); },
               [this, &c, &buffer] { return dll->GetParamW(c.id, buffer); },
               [&c, &buffer](int rc, bool refused, unsigned long n) {
                   EXPECT_EQ(refused ? 1 : c.expected, rc) << c.name << " run " << n;
                   if (rc == 1) {
                       EXPECT_EQ(wchar_t(GUARD), buffer[0]) << c.name << " run " << n << ": written on failure";
                   } else if (c.id != NUMBER_ID) {
                       EXPECT_EQ(c.text, std::wstring(buffer)) << c.name << " run " << n;
                   }
               }});
    }
    for (int id : {CYRILLIC_ID, LONG_CYRILLIC_ID}) {
        char buffer[300];
        Sweep({id == CYRILLIC_ID ? "GetParam Cyrillic text" : "GetParam text of 400 characters",
               [&buffer] { std::memset(buffer, GUARD, sizeof(buffer)); }, [this, id, &buffer] { return dll->GetParam(id, buffer); },
               [&buffer](int rc, bool, unsigned long n) {
                   EXPECT_EQ(1, rc) << "run " << n << ": the ANSI read gives neither";
                   EXPECT_EQ(GUARD, buffer[0]) << "run " << n << ": written on failure";
               }});
    }
}

TEST_F(AllocFailSweep, ClientOperations)
{
    // Start launches the sample client; a run that lost a request before the launch launches
    // nothing, and one that completes holds the client, which the reset stops again.
    Sweep({"Start", [] {}, [this] { return dll->Start(); },
           [this](int rc, bool refused, unsigned long n) {
               int done = -1;
               ASSERT_SK_OK(dll, IsDone(&done));
               EXPECT_EQ(rc == 0 ? 0 : 1, done) << "run " << n;
               if (!refused) {
                   EXPECT_EQ(0, rc) << "a complete run starts the client";
               }
           }});
    auto holdClient = [this] { ASSERT_SK_OK(dll, Start()); };
    Sweep({"IsDone, client held", holdClient,
           [this] {
               int done = -1;
               int rc = dll->IsDone(&done);
               EXPECT_TRUE(rc == 1 || done == 0);
               return rc;
           },
           [](int rc, bool, unsigned long) { EXPECT_EQ(0, rc); }});
    Sweep({"Stop, client held", holdClient, [this] { return dll->Stop(); },
           [this](int rc, bool, unsigned long n) {
               EXPECT_EQ(0, rc) << "run " << n;
               int done = -1;
               ASSERT_SK_OK(dll, IsDone(&done));
               EXPECT_EQ(1, done);
           }});
    // The handle the host is given: a complete run gives one of the held client, which the host
    // closes; none of the library's own handles changes.
    Sweep({"GetClientProcess, client held", holdClient,
           [this] {
               void* process = nullptr;
               const int rc = dll->GetClientProcess(&process);
               if (rc == 0) {
                   EXPECT_EQ(WaitForSingleObject(process, 0), DWORD(WAIT_TIMEOUT)) << "the held client runs";
                   EXPECT_TRUE(CloseHandle(process));
               } else {
                   EXPECT_EQ(process, nullptr) << "written on failure";
               }
               return rc;
           },
           [](int rc, bool, unsigned long n) { EXPECT_EQ(0, rc) << "run " << n; }});
    Sweep({"SetParam, client held", holdClient, [this] { return dll->SetParam(); },
           [](int rc, bool, unsigned long) { EXPECT_EQ(1, rc); }});
    Sweep({"Init, client held", holdClient, [this] { return dll->Init(LONG_DEVICE_NAME.c_str()); },
           [this](int rc, bool refused, unsigned long n) {
               EXPECT_EQ(refused ? 1 : 0, rc) << "run " << n;
               int done = -1;
               EXPECT_EQ(rc, dll->IsDone(&done));
               if (rc == 0) {
                   EXPECT_EQ(1, done) << "the new object holds no client";
               }
           },
           true});
}

TEST_F(AllocFailSweep, CallsWithoutAClient)
{
    auto expectRc = [](int expected) {
        return [expected](int rc, bool refused, unsigned long n) {
            EXPECT_EQ(refused ? 1 : expected, rc) << "run " << n;
        };
    };
    Sweep({"IsDone, no client",
           [] {},
           [this] {
               int done = -1;
               int rc = dll->IsDone(&done);
               EXPECT_TRUE(rc == 1 || done == 1);
               return rc;
           },
           expectRc(0)});
    Sweep({"Stop, no client", [] {}, [this] { return dll->Stop(); }, expectRc(0)});
    Sweep({"SetParam, no client", [] {}, [this] { return dll->SetParam(); }, expectRc(1)});
    Sweep({"GetStatus", [] {}, [this] { return dll->GetStatus(0); }, expectRc(1)});
    Sweep({"GetClientProcess, nothing launched", [] {},
           [this] {
               void* process = nullptr;
               return dll->GetClientProcess(&process);
           },
           expectRc(1)});
}

TEST_F(AllocFailSweep, StartFindingNoWindow)
{
    // The client's only window answers 0: the launch succeeds, the search finds nothing, and the
    // library keeps the process handle until the object goes (the reset), while the client runs on.
    SetEnvironmentVariableA("SKARLO_MODE", "no-answer");
    Sweep({"Start, no window answers", [] {}, [this] { return dll->Start(); },
           [this](int rc, bool, unsigned long n) {
               EXPECT_EQ(1, rc) << "run " << n;
               int done = -1;
               ASSERT_SK_OK(dll, IsDone(&done));
               EXPECT_EQ(1, done);
           },
           true});
    // The handle of a client that runs on, untracked: the host ends it through the handle.
    Sweep({"GetClientProcess, no window answered", [this] { EXPECT_EQ(1, dll->Start()); },
           [this] {
               void* process = nullptr;
               const int rc = dll->GetClientProcess(&process);
               if (rc == 0) {
                   EXPECT_TRUE(TerminateProcess(process, 5));
                   EXPECT_EQ(WaitForSingleObject(process, 10000), WAIT_OBJECT_0);
                   EXPECT_TRUE(CloseHandle(process));
               }
               return rc;
           },
           [](int rc, bool, unsigned long n) { EXPECT_EQ(0, rc) << "run " << n; }});
    // A second Start while the first unanswered client's handle is still held lets go of it.
    Sweep({"Start again, no window answers", [this] { EXPECT_EQ(1, dll->Start()); },
           [this] { return dll->Start(); }, [](int rc, bool, unsigned long n) { EXPECT_EQ(1, rc) << "run " << n; },
           true});
    SetEnvironmentVariableA("SKARLO_MODE", nullptr);
}

// The device query, against the sample device manager: its array copy and the BSTR of a name
// are the library's requests here (OLE Automation), refused like heap blocks.
class AllocFailSweepDevice : public AllocFailSweep {
protected:
    sktest::ComApartment com;
    std::unique_ptr<sktest::SampleDeviceManager> manager;

    void SetUp() override
    {
        AllocFailSweep::SetUp();
        ASSERT_TRUE(com.ok());
        manager = std::make_unique<sktest::SampleDeviceManager>();
        ASSERT_TRUE(manager->loaded() && manager->registered());
    }
    void TearDown() override { manager.reset(); }

    void SweepQuery(const char* name, const char* deviceName, int expectedFlag)
    {
        Sweep({name, [this, deviceName] { ASSERT_SK_OK(dll, Init(deviceName)); },
               [this] {
                   int active = -1;
                   int rc = dll->IsDeviceActive(&active);
                   EXPECT_EQ(rc == 0 ? lastFlag_ : -1, rc == 0 ? active : -1);
                   lastActive_ = active;
                   return rc;
               },
               [this, name, expectedFlag](int rc, bool refused, unsigned long n) {
                   EXPECT_EQ(refused ? 1 : 0, rc) << name << " run " << n;
                   if (rc == 0) {
                       EXPECT_EQ(expectedFlag, lastActive_) << name << " run " << n;
                   } else {
                       EXPECT_EQ(-1, lastActive_) << name << " run " << n << ": written on failure";
                   }
                   EXPECT_EQ(0, manager->Stats().liveReferences) << name << " run " << n;
               }});
    }

    int lastActive_ = -1;
    int lastFlag_ = -1;
};

TEST_F(AllocFailSweepDevice, IsDeviceActive)
{
    lastFlag_ = 1;
    SweepQuery("IsDeviceActive, first device", nullptr, 1);
    lastFlag_ = 0;
    SweepQuery("IsDeviceActive, by name", "Wireless Mouse", 0);
}

class SweepTotals : public ::testing::Environment {
public:
    void TearDown() override { std::printf("[ sweep    ] %lu runs in all\n", g_totalRuns); }
};
const auto* const g_totals = ::testing::AddGlobalTestEnvironment(new SweepTotals);

}  // namespace
