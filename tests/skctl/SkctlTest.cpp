// skctl, the command-line host: its command parsing, and the program run as a user runs it.
#include "Commands.h"

#include "support/ChildProcess.h"
#include "support/TestPaths.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using skctl::Command;

TEST(SkctlCommands, SplitsArgumentsAndLinesIntoCommands)
{
    struct Case {
        std::vector<std::string> words;
        std::vector<Command> expected;
    };
    const Case cases[] = {
        {{"init", ";", "start"}, {{"init"}, {"start"}}},
        {{"init;", "start;", "stop"}, {{"init"}, {"start"}, {"stop"}}},
        {{"init", "Radio 1", ";", ";", "device"}, {{"init", "Radio 1"}, {"device"}}},
        {{";"}, {}},
        {{}, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(skctl::SplitCommands(c.words), c.expected);

    EXPECT_EQ(skctl::ParseLine("init \"Wireless LAN\"; params;status"),
              (std::vector<Command>{{"init", "Wireless LAN"}, {"params"}, {"status"}}));
    EXPECT_EQ(skctl::ParseLine("  wait 2.5\r\n"), (std::vector<Command>{{"wait", "2.5"}}));
    EXPECT_EQ(skctl::ParseLine("init \"\""), (std::vector<Command>{{"init", ""}}));
    EXPECT_TRUE(skctl::ParseLine("   ").empty());
}

TEST(SkctlCommands, EscapesJsonText)
{
    EXPECT_EQ(skctl::JsonEscape("a\"b\\c\nd\x01"), "a\\\"b\\\\c\\nd\\u0001");
}

namespace {

std::string Skctl(const std::string& args) { return "\"" + sktest::ExeFolder() + "skctl.exe\" " + args; }

int LineCount(const std::string& text)
{
    int lines = 0;
    for (char c : text)
        lines += c == '\n';
    return lines;
}

}  // namespace

TEST(SkctlProgram, UsageErrorsGiveOneClearLineAndExitStatusTwo)
{
    struct Case {
        const char* args;
        const char* message;
    };
    const Case cases[] = {
        {"frobnicate", "unknown command \"frobnicate\""},
        {"param", "missing argument: param <id|name>"},
        {"param 10", "unknown setting \"10\""},
        {"wait soon", "bad argument \"soon\""},
        {"status extra", "wrong arguments"},
    };
    for (const Case& c : cases) {
        sktest::ChildResult r = sktest::RunChild(Skctl(c.args));
        ASSERT_TRUE(r.started);
        EXPECT_EQ(r.exitCode, 2u) << c.args;
        EXPECT_EQ(LineCount(r.err), 1) << c.args << ": " << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.args << ": " << r.err;
        EXPECT_EQ(r.out, "") << c.args;
    }
}

TEST(SkctlProgram, StopsAtAUsageErrorInASequence)
{
    sktest::ChildResult r = sktest::RunChild(Skctl("init ; nonsense ; status"));
    EXPECT_EQ(r.exitCode, 2u);
    EXPECT_NE(r.out.find("init: control object ready"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("status:"), std::string::npos) << "nothing runs after the error: " << r.out;
}

TEST(SkctlProgram, OperationsBeforeInitFailWithExitStatusOne)
{
    sktest::ChildResult r = sktest::RunChild(Skctl("status"));
    EXPECT_EQ(r.exitCode, 1u);
    EXPECT_NE(r.err.find("status: no control object (run init first)"), std::string::npos) << r.err;
}

TEST(SkctlProgram, ReadsCommandsFromStandardInput)
{
    sktest::ChildResult r = sktest::RunChild(Skctl(""), "init\nstatus ; stop\n");
    EXPECT_EQ(r.exitCode, 0u) << r.err;
    EXPECT_EQ(r.out, "init: control object ready (first listed device)\nstatus: done\nstop: no client running\n");
}

TEST(SkctlProgram, JsonGivesOneObjectPerCommand)
{
    sktest::ChildResult r = sktest::RunChild(Skctl("--json init \"Radio 1\" ; status ; bogus"));
    EXPECT_EQ(r.exitCode, 2u);
    EXPECT_EQ(r.out,
              "{\"command\":\"init\",\"ok\":true,\"device\":\"Radio 1\"}\n"
              "{\"command\":\"status\",\"ok\":true,\"running\":false}\n"
              "{\"command\":\"bogus\",\"ok\":false,\"message\":\"unknown command \\\"bogus\\\" (try: help)\","
              "\"error\":\"usage\"}\n");
}

TEST(SkctlProgram, MissingLibraryIsOneClearLine)
{
    char temp[MAX_PATH];
    ASSERT_NE(GetTempPathA(MAX_PATH, temp), 0u);
    std::string folder = std::string(temp) + "skctl-alone-" + std::to_string(GetCurrentProcessId()) + "\\";
    ASSERT_TRUE(CreateDirectoryA(folder.c_str(), nullptr));
    std::string copy = folder + "skctl.exe";
    ASSERT_TRUE(CopyFileA((sktest::ExeFolder() + "skctl.exe").c_str(), copy.c_str(), FALSE));

    sktest::ChildResult r = sktest::RunChild("\"" + copy + "\" init");
    DeleteFileA(copy.c_str());
    RemoveDirectoryA(folder.c_str());
    EXPECT_EQ(r.exitCode, 2u);
    EXPECT_EQ(LineCount(r.err), 1) << r.err;
    EXPECT_NE(r.err.find("skctl: cannot load"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("SKControl.dll"), std::string::npos) << r.err;
}

TEST(SkctlProgram, DrivesTheSampleClientThroughASession)
{
    sktest::ChildResult r = sktest::RunChild(Skctl("init ; start ; status ; start ; stop ; status ; wait 1"));
    EXPECT_EQ(r.exitCode, 0u) << r.err;
    EXPECT_EQ(r.out,
              "init: control object ready (first listed device)\n"
              "start: client running\n"
              "status: running\n"
              "start: client running\n"
              "stop: no client running\n"
              "status: done\n"
              "wait: client done after 0.0 s\n");
}
