// skctl's stop against a client that waits out the library's real 15 s limits: one that keeps its
// window (the stop fails, naming the client it still holds) and one that answers neither shutdown
// message (the library terminates it after both sends ran out).
#include "SkctlHarness.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

using skctltest::ClientRecord;
using skctltest::SkctlProcess;

TEST(SkctlStopSlow, AFailedStopNamesTheClientItStillHolds)
{
    skctltest::EnvironmentVariable mode("SKARLO_MODE", "keep-window");
    ClientRecord record;
    SkctlProcess skctl("--json start ; stop");
    ASSERT_TRUE(skctl.started());
    EXPECT_EQ(skctl.Finish(90000), 1u) << skctl.err();
    const std::string pid = record.OnlyClient();
    EXPECT_TRUE(std::regex_search(skctl.out(), std::regex("\\{\"command\":\"stop\",\"ok\":false,\"error\":\"failed\","
                                                          "\"cause\":\"CLIENT_STILL_RUNNING\",[^\n]*,\"running\":true,"
                                                          "\"elapsed_s\":[0-9.]+,\"pid\":" + pid + "\\}\n$")))
        << skctl.out();
    EXPECT_EQ(skctl.ReapClients().size(), 1u) << "the client kept running";
}

TEST(SkctlStopSlow, AClientThatAnswersNeitherMessageIsSaidToBeTerminated)
{
    skctltest::EnvironmentVariable mode("SKARLO_MODE", "exit-hangs");
    ClientRecord record;
    SkctlProcess skctl("--json start ; stop");
    ASSERT_TRUE(skctl.started());
    EXPECT_EQ(skctl.Finish(90000), 0u) << skctl.err();
    const std::string pid = record.OnlyClient();
    EXPECT_TRUE(std::regex_search(skctl.out(), std::regex("\\{\"command\":\"stop\",\"ok\":true,\"running\":false,"
                                                          "\"elapsed_s\":(29\\.9|[3-9][0-9]\\.)[0-9]+,\"pid\":" + pid +
                                                          ",\"terminated\":true,\"exit_code\":1\\}\n$")))
        << skctl.out();
    EXPECT_TRUE(skctl.ReapClients().empty());
}
