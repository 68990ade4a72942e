// skctl driving the sample client: what it says of the client it launched, in a session, at its
// end and when interrupted. Every client is reaped by the harness, whatever skctl did.
#include "SkctlHarness.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

using skctltest::ClientRecord;
using skctltest::SkctlProcess;

namespace {

// The one client that the record saw start, as text; "" (and a failure) otherwise.
std::string OnlyClient(const ClientRecord& record)
{
    std::vector<DWORD> pids = record.StartedPids();
    EXPECT_EQ(pids.size(), 1u);
    return pids.size() == 1 ? std::to_string(pids[0]) : std::string();
}

std::string LeftRunningLine(const std::string& pid)
{
    return "skctl: the client Skarlo.exe (process " + pid + ") is still running; stop it with: taskkill /f /pid " + pid +
           "\n";
}

}  // namespace

TEST(SkctlClient, DrivesTheSampleClientThroughASession)
{
    ClientRecord record;
    SkctlProcess skctl("init ; start ; status ; start ; stop ; status ; wait 1");
    ASSERT_TRUE(skctl.started());
    EXPECT_EQ(skctl.Finish(), 0u) << skctl.err();
    std::string pid = OnlyClient(record);
    EXPECT_TRUE(std::regex_match(skctl.out(), std::regex("init: control object ready \\(first listed device\\)\n"
                                                         "start: client running \\(process " + pid + "\\)\n"
                                                         "status: running\n"
                                                         "start: client running \\(process " + pid + "\\)\n"
                                                         "stop: no client running \\(the client ended after "
                                                         "[0-9]+\\.[0-9] s, exit code 0\\)\n"
                                                         "status: done\n"
                                                         "wait: no client is running\n")))
        << skctl.out();
    // Off a terminal the wait of stop is announced once, on a line of its own.
    EXPECT_EQ(skctl.err(), "stop: asking the client (process " + pid + ") to end; waiting up to 45 s for its window to go\n");
    EXPECT_TRUE(skctl.ReapClients().empty()) << "the client ended";
}

TEST(SkctlClient, JsonCarriesRunningElapsedAndTheFailureKind)
{
    ClientRecord record;
    SkctlProcess skctl("--json start ; wait 0.3 ; status ; stop");
    ASSERT_TRUE(skctl.started());
    EXPECT_EQ(skctl.Finish(), 1u) << "the wait timed out";
    std::string pid = OnlyClient(record);
    const std::string seconds = "[0-9]+\\.[0-9]{3}";
    EXPECT_TRUE(std::regex_match(
        skctl.out(),
        std::regex("\\{\"command\":\"init\",\"ok\":true,\"device\":null,\"implicit\":true\\}\n"
                   "\\{\"command\":\"start\",\"ok\":true,\"running\":true,\"elapsed_s\":" + seconds + ",\"pid\":" + pid + "\\}\n"
                   "\\{\"command\":\"wait\",\"ok\":false,\"error\":\"failed\",\"message\":\"timed out after 0\\.3 s; "
                   "client still running\",\"running\":true,\"elapsed_s\":0\\.[3-9][0-9]{2}\\}\n"
                   "\\{\"command\":\"status\",\"ok\":true,\"running\":true,\"elapsed_s\":" + seconds + ",\"pid\":" + pid + "\\}\n"
                   "\\{\"command\":\"stop\",\"ok\":true,\"running\":false,\"elapsed_s\":" + seconds + ",\"pid\":" + pid +
                   ",\"terminated\":false,\"exit_code\":0\\}\n")))
        << skctl.out();
    EXPECT_EQ(skctl.err(), "") << "no progress for a program reading JSON";
    EXPECT_TRUE(skctl.ReapClients().empty()) << "the client ended";
}

TEST(SkctlClient, SessionEndNamesTheClientLeftRunning)
{
    ClientRecord record;
    SkctlProcess skctl("init ; start");
    ASSERT_TRUE(skctl.started());
    EXPECT_EQ(skctl.Finish(), 0u) << skctl.err();
    std::string pid = OnlyClient(record);
    EXPECT_EQ(skctl.err(), LeftRunningLine(pid));
    EXPECT_EQ(skctl.ReapClients(), std::vector<DWORD>{DWORD(std::stoul(pid))}) << "the client outlived skctl";
}

TEST(SkctlClient, CtrlCNamesTheClientLeftRunningAndEndsWithStatus130)
{
    ClientRecord record;
    SkctlProcess skctl("");
    ASSERT_TRUE(skctl.started());
    skctl.Input("init\nstart\nwait 30\n");
    ASSERT_TRUE(skctl.WaitForErr("wait: waiting up to 30 s")) << skctl.out() << skctl.err();
    ASSERT_TRUE(skctl.SendCtrlC());
    EXPECT_EQ(skctl.Finish(20000), 130u) << skctl.out() << skctl.err();
    std::string pid = OnlyClient(record);
    std::string err = skctl.err();
    std::string last = "skctl: interrupted\n" + LeftRunningLine(pid);
    ASSERT_GE(err.size(), last.size()) << err;
    EXPECT_EQ(err.substr(err.size() - last.size()), last) << err;
    EXPECT_EQ(skctl.ReapClients(), std::vector<DWORD>{DWORD(std::stoul(pid))}) << "the client outlived skctl";
}

namespace {

// "no client held by this session", naming `pid` among the clients that run all the same.
std::string NotHeldButRunning(const std::string& pid)
{
    return "no client held by this session; Skarlo\\.exe runs all the same as process(es)? ([0-9]+, )*([0-9]+ and )?" +
           pid + "( and [0-9]+|, [0-9]+)*, which this session cannot stop: taskkill /f( /pid [0-9]+)* /pid " + pid +
           "( /pid [0-9]+)*";
}

}  // namespace

TEST(SkctlClient, ANewSessionNamesTheClientThatItDoesNotHold)
{
    ClientRecord record;
    SkctlProcess first("init ; start");
    ASSERT_TRUE(first.started());
    EXPECT_EQ(first.Finish(), 0u) << first.err();
    std::string pid = OnlyClient(record);

    SkctlProcess second("status ; stop");
    ASSERT_TRUE(second.started());
    EXPECT_EQ(second.Finish(), 0u) << second.err();
    EXPECT_TRUE(std::regex_match(second.out(),
                                 std::regex("init: control object ready \\(first listed device; made for status, "
                                            "none existed\\)\n"
                                            "status: " + NotHeldButRunning(pid) + "\n"
                                            "stop: " + NotHeldButRunning(pid) + "\n")))
        << second.out();

    SkctlProcess third("--json status");
    ASSERT_TRUE(third.started());
    EXPECT_EQ(third.Finish(), 0u) << third.err();
    EXPECT_TRUE(std::regex_search(third.out(), std::regex("\"running\":false,\"elapsed_s\":[0-9.]+,\"untracked_pids\":"
                                                          "\\[([0-9]+,)*" + pid + "(,[0-9]+)*\\]\\}\n$")))
        << third.out();
    EXPECT_EQ(first.ReapClients(), std::vector<DWORD>{DWORD(std::stoul(pid))}) << "no session stopped it";
}

TEST(SkctlClient, InitWhileAClientIsHeldSaysThatItIsLetGo)
{
    ClientRecord record;
    SkctlProcess skctl("init ; start ; init ; status");
    ASSERT_TRUE(skctl.started());
    EXPECT_EQ(skctl.Finish(), 0u) << skctl.err();
    std::string pid = OnlyClient(record);
    EXPECT_TRUE(std::regex_match(skctl.out(),
                                 std::regex("init: control object ready \\(first listed device\\)\n"
                                            "start: client running \\(process " + pid + "\\)\n"
                                            "init: control object ready \\(first listed device\\); warning: the client "
                                            "held until now \\(process " + pid + "\\) is let go and runs on, untracked; "
                                            "stop it with: taskkill /f /pid " + pid + "\n"
                                            "status: " + NotHeldButRunning(pid) + "\n")))
        << skctl.out();
    EXPECT_EQ(skctl.err(), LeftRunningLine(pid));

    ClientRecord jsonRecord;
    SkctlProcess json("--json start ; init");
    ASSERT_TRUE(json.started());
    EXPECT_EQ(json.Finish(), 0u) << json.err();
    std::string jsonPid = OnlyClient(jsonRecord);
    EXPECT_NE(json.out().find("{\"command\":\"init\",\"ok\":true,\"device\":null,\"untracked_pid\":" + jsonPid + "}\n"),
              std::string::npos)
        << json.out();
    EXPECT_EQ(skctl.ReapClients(), std::vector<DWORD>{DWORD(std::stoul(pid))});
    EXPECT_EQ(json.ReapClients(), std::vector<DWORD>{DWORD(std::stoul(jsonPid))});
}
