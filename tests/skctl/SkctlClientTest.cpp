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

// The lines that name a client left running, with the command that ends it (under Wine also for a
// POSIX shell).
std::string LeftRunningLine(const std::string& pid)
{
    return "skctl: the client Skarlo.exe (process " + pid + ") is still running; stop it with: taskkill /f /pid " + pid +
           "\n" + (skctltest::UnderWine() ? "  in a POSIX shell: wine taskkill /f /pid " + pid + "\n" : std::string());
}

}  // namespace

TEST(SkctlClient, DrivesTheSampleClientThroughASession)
{
    ClientRecord record;
    SkctlProcess skctl("init ; start ; status ; start ; stop ; status ; wait 1");
    ASSERT_TRUE(skctl.started());
    EXPECT_EQ(skctl.Finish(), 0u) << skctl.err();
    std::string pid = record.OnlyClient();
    EXPECT_TRUE(std::regex_match(skctl.out(), std::regex("init: control object ready \\(device at index 0\\)\n"
                                                         "start: client running \\(process " + pid + "\\)\n"
                                                         "status: running" + skctltest::UNHELD_CLIENTS + "\n"
                                                         "start: client running \\(process " + pid + "\\)\n"
                                                         "stop: no client running \\(the client ended after "
                                                         "[0-9]+\\.[0-9] s, exit code 0\\)\n"
                                                         "status: done" + skctltest::UNHELD_CLIENTS + "\n"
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
    std::string pid = record.OnlyClient();
    const std::string seconds = "[0-9]+\\.[0-9]{3}";
    EXPECT_TRUE(std::regex_match(
        skctl.out(),
        std::regex("\\{\"command\":\"init\",\"ok\":true,\"device\":null,\"implicit\":true\\}\n"
                   "\\{\"command\":\"start\",\"ok\":true,\"running\":true,\"elapsed_s\":" + seconds + ",\"pid\":" + pid + "\\}\n"
                   "\\{\"command\":\"wait\",\"ok\":false,\"error\":\"failed\",\"message\":\"timed out after 0\\.3 s; "
                   "client still running\",\"running\":true,\"elapsed_s\":0\\.[3-9][0-9]{2}\\}\n"
                   "\\{\"command\":\"status\",\"ok\":true,\"running\":true,\"elapsed_s\":" + seconds + ",\"pid\":" + pid +
                   ",\"untracked_pids\":\\[[0-9,]*\\],\"untracked\":\\[[^\n]*\\]\\}\n"
                   "\\{\"command\":\"stop\",\"ok\":true,\"running\":false,\"elapsed_s\":" + seconds + ",\"pid\":" + pid +
                   ",\"terminated\":false,\"exit_code\":0\\}\n")))
        << skctl.out();
    EXPECT_EQ(skctl.err(), "") << "no progress for a program reading JSON";
    EXPECT_TRUE(skctl.ReapClients().empty()) << "the client ended";
}

// A client that answers the shutdown message and ends itself with the exit code that the library
// gives a client it terminates (1) was not terminated: the stop is told from what the library did.
TEST(SkctlClient, AClientThatEndsItselfWithCodeOneWasNotTerminated)
{
    skctltest::EnvironmentVariable script("SKARLO_SCRIPT", "exitCode=1");
    {
        ClientRecord record;
        SkctlProcess skctl("start ; stop");
        ASSERT_TRUE(skctl.started());
        EXPECT_EQ(skctl.Finish(), 0u) << skctl.err();
        record.OnlyClient();
        EXPECT_TRUE(std::regex_search(skctl.out(), std::regex("\nstop: no client running \\(the client ended after "
                                                              "[0-9]+\\.[0-9] s, exit code 1\\)\n$")))
            << skctl.out();
        EXPECT_TRUE(skctl.ReapClients().empty());
    }
    ClientRecord record;
    SkctlProcess json("--json start ; stop");
    ASSERT_TRUE(json.started());
    EXPECT_EQ(json.Finish(), 0u) << json.err();
    const std::string pid = record.OnlyClient();
    EXPECT_TRUE(std::regex_search(json.out(), std::regex("\\{\"command\":\"stop\",\"ok\":true,\"running\":false,"
                                                         "\"elapsed_s\":[0-9.]+,\"pid\":" + pid +
                                                         ",\"terminated\":false,\"exit_code\":1\\}\n$")))
        << json.out();
    EXPECT_TRUE(json.ReapClients().empty());
}

TEST(SkctlClient, SessionEndNamesTheClientLeftRunning)
{
    ClientRecord record;
    SkctlProcess skctl("init ; start");
    ASSERT_TRUE(skctl.started());
    EXPECT_EQ(skctl.Finish(), 0u) << skctl.err();
    std::string pid = record.OnlyClient();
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
    std::string pid = record.OnlyClient();
    std::string err = skctl.err();
    std::string last = "skctl: interrupted\n" + LeftRunningLine(pid);
    ASSERT_GE(err.size(), last.size()) << err;
    EXPECT_EQ(err.substr(err.size() - last.size()), last) << err;
    EXPECT_EQ(skctl.ReapClients(), std::vector<DWORD>{DWORD(std::stoul(pid))}) << "the client outlived skctl";
}

namespace {

// "no client held by this session", and `pid` among the clients that run all the same, said to be
// started by `starter` (which still runs, or has ended), with the command that ends it.
std::string NotHeldButRunning(const std::string& pid, const std::string& starter)
{
    // The result is a regular expression, not literal text. Other tests may have left clients
    // running from the same folder, so the count and the singular or plural wording are open, and
    // the two repeated groups let through the lines of other clients before and after the one for
    // pid.
    return "no client held by this session; [0-9]+ Skarlo\\.exe (runs|processes run) from this library's folder that "
           "this session does not hold \\(the library neither sees nor ends (it|them); end (it|each) with the command "
           "shown\\):(\n  [^\n]*)*\n  process " + pid + " \\(" + starter + "\\): taskkill /f /pid " + pid +
           (skctltest::UnderWine() ? "\n    in a POSIX shell: wine taskkill /f /pid " + pid : std::string()) +
           "(\n  [^\n]*)*";
}

// Both starter texts are placed inside the pattern unescaped, which works because they hold no
// character that is special in a regular expression.
std::string HasEnded(const std::string& starter) { return "its starter, process " + starter + ", has ended"; }
std::string StillRuns(const std::string& starter) { return "started by process " + starter + ", which still runs"; }

}  // namespace

TEST(SkctlClient, ANewSessionNamesTheClientThatItDoesNotHold)
{
    ClientRecord record;
    SkctlProcess first("init ; start");
    ASSERT_TRUE(first.started());
    EXPECT_EQ(first.Finish(), 0u) << first.err();
    std::string pid = record.OnlyClient();

    SkctlProcess second("status ; stop");
    ASSERT_TRUE(second.started());
    EXPECT_EQ(second.Finish(), 0u) << second.err();
    EXPECT_TRUE(std::regex_match(second.out(),
                                 std::regex("init: control object ready \\(device at index 0; made for status, "
                                            "none existed\\)\n"
                                            "status: " + NotHeldButRunning(pid, HasEnded(std::to_string(first.pid()))) + "\n"
                                            "stop: " + NotHeldButRunning(pid, HasEnded(std::to_string(first.pid()))) + "\n")))
        << second.out();

    SkctlProcess third("--json status");
    ASSERT_TRUE(third.started());
    EXPECT_EQ(third.Finish(), 0u) << third.err();
    EXPECT_TRUE(std::regex_search(third.out(), std::regex("\"running\":false,\"elapsed_s\":[0-9.]+,\"untracked_pids\":"
                                                          "\\[([0-9]+,)*" + pid + "(,[0-9]+)*\\],\"untracked\":\\[[^\n]*"
                                                          "\\{\"pid\":" + pid + ",\"starter_pid\":" + std::to_string(first.pid()) +
                                                          ",\"starter_running\":false,\"fix\":\"taskkill /f /pid " + pid + "\",\"fix_posix\":" +
                                                          (skctltest::UnderWine() ? "\"wine taskkill /f /pid " + pid + "\"" : std::string("null")) +
                                                          "\\}[^\n]*\\]\\}\n$")))
        << third.out();
    EXPECT_EQ(first.ReapClients(), std::vector<DWORD>{DWORD(std::stoul(pid))}) << "no session stopped it";
}

TEST(SkctlClient, InitWhileAClientIsHeldSaysThatItIsLetGo)
{
    ClientRecord record;
    SkctlProcess skctl("init ; start ; init ; status");
    ASSERT_TRUE(skctl.started());
    EXPECT_EQ(skctl.Finish(), 0u) << skctl.err();
    std::string pid = record.OnlyClient();
    EXPECT_TRUE(std::regex_match(skctl.out(),
                                 std::regex("init: control object ready \\(device at index 0\\)\n"
                                            "start: client running \\(process " + pid + "\\)\n"
                                            "init: control object ready \\(device at index 0\\); warning: the client "
                                            "held until now \\(process " + pid + "\\) is let go and runs on, untracked; "
                                            "stop it with: taskkill /f /pid " + pid +
                                            (skctltest::UnderWine() ? " \\(in a POSIX shell: wine taskkill /f /pid " + pid + "\\)"
                                                                    : std::string()) + "\n"
                                            "status: " + NotHeldButRunning(pid, StillRuns(std::to_string(skctl.pid()))) + "\n")))
        << skctl.out();
    EXPECT_EQ(skctl.err(), LeftRunningLine(pid));

    ClientRecord jsonRecord;
    SkctlProcess json("--json start ; init");
    ASSERT_TRUE(json.started());
    EXPECT_EQ(json.Finish(), 0u) << json.err();
    std::string jsonPid = jsonRecord.OnlyClient();
    EXPECT_NE(json.out().find("{\"command\":\"init\",\"ok\":true,\"device\":null,\"untracked_pid\":" + jsonPid + "}\n"),
              std::string::npos)
        << json.out();
    EXPECT_EQ(skctl.ReapClients(), std::vector<DWORD>{DWORD(std::stoul(pid))});
    EXPECT_EQ(json.ReapClients(), std::vector<DWORD>{DWORD(std::stoul(jsonPid))});
}

TEST(SkctlClient, ALineWithAUsageErrorLaunchesNoClient)
{
    ClientRecord record;
    // The faulty command stands after a valid start, so an empty output and no client on record
    // show that the line is checked as a whole before any of it runs.
    SkctlProcess arguments("start ; bogus ; stop");
    ASSERT_TRUE(arguments.started());
    EXPECT_EQ(arguments.Finish(), 2u);
    EXPECT_EQ(arguments.out(), "") << "nothing of the line ran";
    EXPECT_EQ(arguments.err(), "bogus: unknown command \"bogus\" (try: help)\n");

    SkctlProcess piped("");
    ASSERT_TRUE(piped.started());
    // The same on piped input, with a bad argument instead of an unknown command. The second line
    // is valid by itself and must not run either: the first usage error ends the session with
    // status 2.
    piped.Input("start ; wait soon ; stop\nstart\n");
    piped.CloseInput();
    EXPECT_EQ(piped.Finish(), 2u);
    EXPECT_EQ(piped.out(), "") << "nothing of the bad line ran, nor of the line after it";
    EXPECT_TRUE(record.StartedPids().empty());
    EXPECT_TRUE(arguments.ReapClients().empty());
    EXPECT_TRUE(piped.ReapClients().empty());
}
