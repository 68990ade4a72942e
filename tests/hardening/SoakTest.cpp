// Soak: long runs of each kind of call through SKControl.dll (the device query's soak is
// DeviceQuerySoakTest, with exact per-query counts), with what really shows a leak under
// Wine measured before and after: the library's live heap blocks and bytes, and the handles it
// received and did not close (both counted through its intercepted imports), the handles to
// launched clients that still name them (asked of the system), the clients left running, and the
// host's working set (the one memory figure Wine fills in).
#include "settings/ParamExpectations.h"
#include "support/ExportCall.h"
#include "support/LeakWatch.h"
#include "support/Registry.h"
#include "support/SkDll.h"

#include "SKControl.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

using sktest::AllocationWatch;
using sktest::HandleWatch;
using sktest::SkDll;
using sktest::TestKey;

namespace {

// Growth of the host's working set that is no leak: the heap and Wine's own caches settle in
// steps. A leak of even a few bytes per call in the runs below would exceed it several times.
constexpr std::size_t WORKING_SET_SLACK = 2 * 1024 * 1024;

struct Figures {
    std::size_t blocks = 0;
    std::size_t bytes = 0;
    std::size_t automation = 0;
    std::size_t handles = 0;
    std::size_t launchHandles = 0;
    std::size_t running = 0;
    std::size_t workingSet = 0;
};

class Soak : public ::testing::Test {
protected:
    SkDll dll;  // first: the watches go before the library is unloaded
    TestKey key{sktest::CLIENT_SETTINGS_KEY};
    std::unique_ptr<AllocationWatch> heap;
    std::unique_ptr<HandleWatch> handles;

    void SetUp() override
    {
        ASSERT_TRUE(dll.loaded()) << SkDll::DefaultPath();
        ASSERT_TRUE(key.ok());
        ASSERT_TRUE(key.SetDword("LocateServiceTimeout", 30));
        ASSERT_TRUE(key.SetString("KoraPrimaryUrl", "https://primary.example.invalid/service/endpoint/v1"));
        heap = std::make_unique<AllocationWatch>(dll.module());
        handles = std::make_unique<HandleWatch>(dll.module());
        ASSERT_TRUE(heap->active());
        ASSERT_SK_OK(dll, Init(nullptr));
    }

    void TearDown() override
    {
        if (handles)
            handles->TerminateRunning();
        handles.reset();
        heap.reset();
    }

    Figures Measure() const
    {
        Figures f;
        f.blocks = heap->liveBlocks();
        f.bytes = heap->liveBytes();
        f.automation = heap->liveAutomationObjects();
        f.handles = handles->openHandles();
        // The process handle of the most recent launch is the library's, for SKControlGetClientProcess.
        f.launchHandles = handles->launchHandlesStillOpenButTheKeptProcess();
        f.running = handles->processesRunning(5000);
        f.workingSet = sktest::HostWorkingSet();
        return f;
    }

    // Prints the figures and holds the run to them: exact counts for what the library obtained,
    // a fixed slack for the working set.
    void Compare(const char* what, unsigned long count, const Figures& before, const Figures& after)
    {
        std::printf("[ soak     ] %-26s x%-7lu heap %zu blocks/%zu bytes -> %zu/%zu; automation %zu -> %zu; "
                    "handles %zu -> %zu; launch handles open %zu -> %zu; clients running %zu -> %zu; "
                    "working set %zu KiB -> %zu KiB\n",
                    what, count, before.blocks, before.bytes, after.blocks, after.bytes, before.automation,
                    after.automation, before.handles, after.handles, before.launchHandles, after.launchHandles,
                    before.running, after.running, before.workingSet / 1024, after.workingSet / 1024);
        EXPECT_EQ(before.blocks, after.blocks) << what;
        EXPECT_EQ(before.bytes, after.bytes) << what;
        EXPECT_EQ(before.automation, after.automation) << what;
        EXPECT_EQ(before.handles, after.handles) << what;
        EXPECT_EQ(0u, after.launchHandles) << what;
        EXPECT_EQ(0u, after.running) << what;
        EXPECT_LE(after.workingSet, before.workingSet + WORKING_SET_SLACK) << what;
    }
};

}  // namespace

TEST_F(Soak, StartStopCycles)
{
    constexpr unsigned long CYCLES = 200;
    // One cycle first, so one-time set-up (of the runtime, of Wine's window station) is not counted.
    ASSERT_SK_OK(dll, Start());
    ASSERT_SK_OK(dll, Stop());
    const Figures before = Measure();
    unsigned long refusedByWine = 0;
    for (unsigned long i = 0; i < CYCLES; ++i) {
        // Wine on busy cores now and then refuses a launch with ERROR_INTERNAL_ERROR before the new
        // process runs (about once in 10^4 launches, the test runner's own launches included); the
        // library says so truly. One such refusal in a cycle is tried again; any other failure fails.
        if (dll->Start() != 0) {
            skcontrol::LastFailure why;
            ASSERT_TRUE(skcontrol::ReadLastFailure(*dll.operator->(), why)) << "cycle " << i;
            ASSERT_TRUE(why.cause == SKCONTROL_CAUSE_CLIENT_LAUNCH && why.systemCode == ERROR_INTERNAL_ERROR)
                << "cycle " << i << ": " << skcontrol::CauseName(why.cause) << " (" << why.systemCode << "): " << why.text;
            ++refusedByWine;
            ASSERT_SK_OK(dll, Start()) << "cycle " << i << ", after a launch that Wine refused";
        }
        int done = -1;
        ASSERT_SK_OK(dll, IsDone(&done));
        ASSERT_EQ(0, done) << "cycle " << i;
        ASSERT_SK_OK(dll, Stop()) << "cycle " << i;
        ASSERT_SK_OK(dll, IsDone(&done));
        ASSERT_EQ(1, done) << "cycle " << i;
    }
    if (refusedByWine != 0)
        std::printf("Start/Stop cycles: %lu launches refused by Wine with ERROR_INTERNAL_ERROR and tried again\n",
                    refusedByWine);
    EXPECT_EQ(CYCLES + 1 + refusedByWine, handles->launches().size()) << "a refused launch is a launch tried";
    Compare("Start/Stop cycles", CYCLES, before, Measure());
}

TEST_F(Soak, IsDoneCalls)
{
    constexpr unsigned long CALLS = 100000;
    ASSERT_SK_OK(dll, Start());
    ASSERT_SK_OK(dll, Stop());
    int done = -1;
    ASSERT_SK_OK(dll, IsDone(&done));
    const Figures before = Measure();
    // Half with a client held, half after it has gone.
    ASSERT_SK_OK(dll, Start());
    for (unsigned long i = 0; i < CALLS / 2; ++i) {
        done = -1;
        ASSERT_SK_OK(dll, IsDone(&done));
        ASSERT_EQ(0, done);
    }
    ASSERT_SK_OK(dll, Stop());
    for (unsigned long i = 0; i < CALLS / 2; ++i) {
        done = -1;
        ASSERT_SK_OK(dll, IsDone(&done));
        ASSERT_EQ(1, done);
    }
    Compare("IsDone calls", CALLS, before, Measure());
}

TEST_F(Soak, GetParamCalls)
{
    constexpr unsigned long CALLS = 100000;
    char text[SKCONTROL_TEXT_BUFFER_SIZE];
    DWORD number = 0;
    ASSERT_SK_OK(dll, GetParam(0, &number));  // opens the key: it stays open from here on
    ASSERT_SK_OK(dll, GetParam(4, text));
    const Figures before = Measure();
    // Numbers, texts, a missing value and a refused id in turn.
    for (unsigned long i = 0; i < CALLS; ++i) {
        switch (i % 4) {
        case 0:
            ASSERT_SK_OK(dll, GetParam(0, &number));
            ASSERT_EQ(30u, number);
            break;
        case 1:
            ASSERT_SK_OK(dll, GetParam(4, text));
            break;
        case 2:
            ASSERT_EQ(1, dll->GetParam(9, text));
            break;
        default:
            ASSERT_EQ(1, dll->GetParam(sktest::FIRST_UNKNOWN_ID, text));
        }
    }
    ASSERT_STREQ("https://primary.example.invalid/service/endpoint/v1", text);
    Compare("GetParam calls", CALLS, before, Measure());
}

TEST_F(Soak, InitReplacements)
{
    constexpr unsigned long REPLACEMENTS = 1000;
    const std::string longName(80, 'x');
    DWORD number = 0;
    ASSERT_SK_OK(dll, GetParam(0, &number));
    const Figures before = Measure();
    for (unsigned long i = 0; i < REPLACEMENTS; ++i) {
        // Each object opens the settings key before it is replaced.
        ASSERT_SK_OK(dll, Init(i % 2 ? longName.c_str() : nullptr));
        ASSERT_SK_OK(dll, GetParam(0, &number));
    }
    ASSERT_SK_OK(dll, Init(nullptr));
    ASSERT_SK_OK(dll, GetParam(0, &number));
    Compare("Init replacements", REPLACEMENTS, before, Measure());
}
