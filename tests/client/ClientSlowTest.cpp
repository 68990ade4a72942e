// The shutdown's real time limits: 15 s per message, then termination; and the 15 s bound of the
// wait for a client that keeps its window.
#include "ClientHarness.h"
#include "support/ExportCall.h"

#include <gtest/gtest.h>

#include <iostream>

using namespace clienttest;

namespace {

class SlowClientTest : public ClientFixture {
protected:
    // This overload hides the base's Process(size_t), hence the qualified call. Index 0 suffices
    // because each test starts one client; call it only after Start has launched it, since the
    // lookup is by at().
    HANDLE Process() const { return ClientFixture::Process(0); }

    // Runs Stop and reports how long it took, in seconds.
    double TimedStop(int& result)
    {
        ULONGLONG begin = GetTickCount64();
        result = dll->Stop();
        double seconds = double(GetTickCount64() - begin) / 1000.0;
        std::cout << "Stop took " << seconds << " s\n";
        return seconds;
    }
};

}  // namespace

TEST_F(SlowClientTest, UnresponsiveClientIsTerminatedAfterBothLimits)
{
    // Set before Start, because the client inherits it at launch. Blocking for 60 s outlasts both
    // sends (15 + 15 = 30 s), so neither is answered.
    ClientEnvironment environment("exit-hangs", log.path(), 60000);
    ASSERT_SK_OK(dll, Start());
    int result = -1;
    double seconds = TimedStop(result);
    EXPECT_EQ(result, 0);
    EXPECT_GE(seconds, 29.0);
    EXPECT_LT(seconds, 45.0);
    // Exit code 1 marks the forced end; a client that ends by itself gives 0, as the next test
    // expects.
    EXPECT_EQ(ExitCodeAfterEnd(Process()), 1u);
    int done = -1;
    EXPECT_SK_OK(dll, IsDone(&done));
    EXPECT_EQ(done, 1);
}

TEST_F(SlowClientTest, ClientEndingOnCloseAfterTheFirstLimitIsNotTerminated)
{
    // The 20 s block outlives the first send's 15 s but ends about 5 s into the second, so Stop
    // should take about 20 s, short of the 30 s that lead to termination.
    ClientEnvironment environment("exit-slow", log.path(), 20000);
    ASSERT_SK_OK(dll, Start());
    int result = -1;
    double seconds = TimedStop(result);
    EXPECT_EQ(result, 0);
    EXPECT_GE(seconds, 19.0);
    EXPECT_LT(seconds, 30.0);
    EXPECT_EQ(ExitCodeAfterEnd(Process()), 0u);
}

TEST_F(SlowClientTest, StopGivesUpFifteenSecondsAfterAnAnsweredShutdown)
{
    ClientEnvironment environment("keep-window", log.path());
    ASSERT_SK_OK(dll, Start());
    int result = -1;
    double seconds = TimedStop(result);
    EXPECT_EQ(result, 1);
    EXPECT_GE(seconds, 14.5);
    EXPECT_LT(seconds, 25.0);
    EXPECT_TRUE(IsRunning(Process()));
    int done = -1;
    EXPECT_SK_OK(dll, IsDone(&done));
    EXPECT_EQ(done, 0);
}
