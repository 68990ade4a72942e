// skctl, the command-line host: its text handling, and the program run as a user runs it.
#include "Commands.h"
#include "Json.h"
#include "SkctlHarness.h"

#include "settings/ParamExpectations.h"
#include "support/ChildProcess.h"
#include "support/TestPaths.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>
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
        // A whole sequence in one argument, as a shell passes a quoted one.
        {{"init ; params ; start"}, {{"init"}, {"params"}, {"start"}}},
        {{"init \"Radio 1\";status", "; wait", "2"}, {{"init", "Radio 1"}, {"status"}, {"wait", "2"}}},
        // One whole command quoted for the shell reads as it does with a ";" after it.
        {{"param 0"}, {{"param", "0"}}},
        {{"param 0 ;"}, {{"param", "0"}}},
        {{"init \"Wireless Mouse\""}, {{"init", "Wireless Mouse"}}},
        {{"init", ";", "param 0"}, {{"init"}, {"param", "0"}}},
        // An argument with blanks after its command word stays one argument.
        {{"init", "Wireless Mouse", ";", "device"}, {{"init", "Wireless Mouse"}, {"device"}}},
    };
    for (const Case& c : cases) {
        skctl::ParsedCommands parsed = skctl::SplitCommands(c.words);
        EXPECT_EQ(parsed.commands, c.expected) << ::testing::PrintToString(c.words);
        EXPECT_EQ(parsed.error, "") << ::testing::PrintToString(c.words);
    }

    EXPECT_EQ(skctl::ParseLine("init \"Wireless LAN\"; params;status").commands,
              (std::vector<Command>{{"init", "Wireless LAN"}, {"params"}, {"status"}}));
    EXPECT_EQ(skctl::ParseLine("  wait 2.5\r\n").commands, (std::vector<Command>{{"wait", "2.5"}}));
    EXPECT_EQ(skctl::ParseLine("init \"\"").commands, (std::vector<Command>{{"init", ""}}));
    EXPECT_TRUE(skctl::ParseLine("   ").commands.empty());
    EXPECT_EQ(skctl::ParseLine("init #1").commands, (std::vector<Command>{{"init", "#1"}}))
        << "only a whole line is a comment";
    for (const char* comment : {"# init ; start", "   #start", "\t# \"unclosed"}) {
        EXPECT_TRUE(skctl::ParseLine(comment).commands.empty()) << comment;
        EXPECT_EQ(skctl::ParseLine(comment).error, "") << comment;
    }
}

TEST(SkctlCommands, AnUnclosedQuoteIsAnErrorThatNamesIt)
{
    const std::string expected = "unclosed quote: \"unterminated (end it with \")";
    skctl::ParsedCommands line = skctl::ParseLine("init \"unterminated\r\n");
    EXPECT_EQ(line.error, expected);
    EXPECT_TRUE(line.commands.empty()) << "nothing of the line runs";
    for (const std::vector<std::string>& words :
         {std::vector<std::string>{"init \"unterminated"}, {"status", ";", "init \"unterminated"},
          {"init", "; \"unterminated"}}) {
        skctl::ParsedCommands args = skctl::SplitCommands(words);
        EXPECT_EQ(args.error, expected) << ::testing::PrintToString(words);
        EXPECT_TRUE(args.commands.empty()) << ::testing::PrintToString(words);
    }
    EXPECT_EQ(skctl::SplitCommands({"init", "\"Radio"}).error, "")
        << "an argument after its command word is taken as it stands";
}

TEST(SkctlCommands, TakesOnlyPlainDecimalSecondsInRange)
{
    struct Case {
        const char* text;
        double seconds;
    };
    const Case accepted[] = {{"0", 0}, {"30", 30}, {"2.5", 2.5}, {".5", 0.5}, {"5.", 5}, {"86400", 86400}};
    for (const Case& c : accepted) {
        double seconds = -1;
        EXPECT_TRUE(skctl::ParseSeconds(c.text, seconds)) << c.text;
        EXPECT_EQ(seconds, c.seconds) << c.text;
    }
    for (const char* text : {"inf", "infinity", "1e300", "1e3", "nan", "0x10", "-1", "+5", " 5", "5 ", "86400.5",
                             "86401", "", ".", "1.2.3", "1,5", "99999999999999999999"}) {
        double seconds = -1;
        EXPECT_FALSE(skctl::ParseSeconds(text, seconds)) << text;
        EXPECT_EQ(seconds, -1) << text;
    }
}

TEST(SkctlCommands, SuggestsTheNameMeantByAMisspelling)
{
    const std::vector<std::string> names = {"LocateServiceTimeout", "KoraPrimaryUrl", "KoraBackupUrl", "Branding"};
    EXPECT_EQ(skctl::SuggestName("Brandng", names), "Branding");
    EXPECT_EQ(skctl::SuggestName("brnading", names), "Branding");
    EXPECT_EQ(skctl::SuggestName("KoraBackupURI", names), "KoraBackupUrl");
    EXPECT_EQ(skctl::SuggestName("Colour", names), "");
    EXPECT_EQ(skctl::SuggestName("Branding", names), "") << "an exact name is no misspelling";
    EXPECT_EQ(skctl::SuggestName("x", names), "");
}

TEST(SkctlCommands, WritesAnsiTextsAsUtf8Json)
{
    // "Skärlo Édition – “beta”" in code page 1252, and a double-byte text in 932 whose trail byte is 0x5C.
    EXPECT_EQ(skctl::ConvertCodePage("Sk\xE4rlo \xC9" "dition \x96 \x93" "beta\x94", 1252, CP_UTF8),
              "Sk\xC3\xA4rlo \xC3\x89" "dition \xE2\x80\x93 \xE2\x80\x9C" "beta\xE2\x80\x9D");
    std::string utf8 = skctl::ConvertCodePage("\x95\x5C", 932, CP_UTF8);
    EXPECT_EQ(utf8, "\xE8\xA1\xA8");
    EXPECT_EQ(skctl::JsonObject().Text("v", utf8).str(), "{\"v\":\"\xE8\xA1\xA8\"}")
        << "the trail byte is no backslash to escape";
    EXPECT_EQ(skctl::ConvertCodePage("plain", 1252, CP_UTF8), "plain");
}

TEST(SkctlCommands, EscapesJsonText)
{
    EXPECT_EQ(skctl::JsonEscape("a\"b\\c\nd\x01"), "a\\\"b\\\\c\\nd\\u0001");
}

namespace {

std::string Skctl(const std::string& args) { return "\"" + skctltest::SkctlPath() + "\" " + args; }

// What status and stop say in a session that holds no client; other tests' clients may run all the same.
const std::string NO_CLIENT_HELD = "no client held by this session(; Skarlo\\.exe runs all the same as [^\n]*)?";

int LineCount(const std::string& text)
{
    int lines = 0;
    for (char c : text)
        lines += c == '\n';
    return lines;
}

// skctl alone in a folder of its own, without the library.
class LoneSkctl {
public:
    LoneSkctl()
    {
        char temp[MAX_PATH];
        GetTempPathA(MAX_PATH, temp);
        m_folder = std::string(temp) + "skctl-alone-" + std::to_string(GetCurrentProcessId()) + "\\";
        CreateDirectoryA(m_folder.c_str(), nullptr);
        m_ready = CopyFileA(skctltest::SkctlPath().c_str(), path().c_str(), FALSE) != FALSE;
    }
    ~LoneSkctl()
    {
        DeleteFileA(path().c_str());
        DeleteFileA((m_folder + "SKControl.dll").c_str());
        RemoveDirectoryA(m_folder.c_str());
    }
    bool ready() const { return m_ready; }
    // Puts beside it a copy of the library whose PE header names the other architecture.
    bool AddOtherArchitectureLibrary() const
    {
        return sktest::CopyAsOtherMachine(sktest::WideExeFolder() + L"SKControl.dll",
                                          sktest::FromAnsi(m_folder + "SKControl.dll"));
    }
    std::string path() const { return m_folder + "skctl.exe"; }
    sktest::ChildResult Run(const std::string& args) const { return sktest::RunChild("\"" + path() + "\" " + args); }

private:
    std::string m_folder;
    bool m_ready = false;
};

}  // namespace

TEST(SkctlProgram, UsageErrorsGiveOneClearLineAndExitStatusTwo)
{
    struct Case {
        const char* args;
        const char* message;
    };
    const Case cases[] = {
        {"frobnicate", "unknown command \"frobnicate\" (try: help)"},
        {"stats", "unknown command \"stats\" (did you mean status?)"},
        {"param", "missing argument: param <id|name>"},
        {"param 10", "unknown setting \"10\""},
        {"param Brandng", "unknown setting \"Brandng\" (did you mean Branding?)"},
        {"wait soon", "bad argument \"soon\""},
        {"wait inf", "from 0 to 86400"},
        {"wait 1e300", "from 0 to 86400"},
        {"wait nan", "from 0 to 86400"},
        {"wait 0x10", "from 0 to 86400"},
        {"wait -1", "from 0 to 86400"},
        {"wait 86401", "from 0 to 86400"},
        {"status extra", "wrong arguments"},
        {"help nonsense", "unknown command \"nonsense\""},
        {"--jsn status", "unknown option \"--jsn\""},
        {"\"init \\\"unterminated\"", "skctl: unclosed quote: \"unterminated (end it with \")"},
        {"init \"; \\\"unterminated\"", "skctl: unclosed quote: \"unterminated (end it with \")"},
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

TEST(SkctlProgram, UsageErrorsInJsonAreOneObject)
{
    struct Case {
        const char* args;
        const char* message;
    };
    const Case cases[] = {
        {"--json --bogus status", "unknown option \\\"--bogus\\\" (try: skctl --help)"},
        {"--bogus --json", "unknown option \\\"--bogus\\\" (try: skctl --help)"},
        {"--json \"init \\\"unterminated\"", "unclosed quote: \\\"unterminated (end it with \\\")"},
    };
    for (const Case& c : cases) {
        sktest::ChildResult r = sktest::RunChild(Skctl(c.args));
        EXPECT_EQ(r.exitCode, 2u) << c.args;
        EXPECT_EQ(r.out, std::string("{\"command\":\"skctl\",\"ok\":false,\"error\":\"usage\",\"message\":\"") +
                             c.message + "\"}\n")
            << c.args;
        EXPECT_EQ(r.err, "") << c.args;
    }
    sktest::ChildResult r = sktest::RunChild(Skctl("--json"), "init \"unterminated\n");
    EXPECT_EQ(r.exitCode, 2u);
    EXPECT_EQ(r.out, "{\"command\":\"skctl\",\"ok\":false,\"error\":\"usage\",\"message\":\"unclosed quote: "
                     "\\\"unterminated (end it with \\\")\"}\n");
}

TEST(SkctlProgram, AQuotedCommandReadsAsAtThePrompt)
{
    for (const char* args : {"\"help wait\"", "\"help wait ;\"", "help wait"}) {
        sktest::ChildResult r = sktest::RunChild(Skctl(args));
        EXPECT_EQ(r.exitCode, 0u) << args << ": " << r.err;
        EXPECT_EQ(r.out.find("help: wait [seconds]: "), 0u) << args << ": " << r.out;
    }
}

TEST(SkctlProgram, PipedLinesStartingWithAHashAreComments)
{
    sktest::ChildResult r = sktest::RunChild(Skctl(""), "# a session\ninit\n   # \"not closed\nwait 0\n");
    EXPECT_EQ(r.exitCode, 0u) << r.err;
    EXPECT_EQ(r.out, "init: control object ready (first listed device)\nwait: no client is running\n");
}

TEST(SkctlProgram, NoPromptUnlessInputIsAConsole)
{
    for (const char* args : {"", "--json"}) {
        skctltest::SkctlProcess skctl(args, skctltest::SkctlProcess::Stdin::Nul);
        ASSERT_TRUE(skctl.started());
        EXPECT_EQ(skctl.Finish(), 0u) << args;
        EXPECT_EQ(skctl.out(), "") << args << ": input from NUL is no console";
    }
}

TEST(SkctlProgram, StopsAtAUsageErrorInASequence)
{
    sktest::ChildResult r = sktest::RunChild(Skctl("init ; nonsense ; status"));
    EXPECT_EQ(r.exitCode, 2u);
    EXPECT_NE(r.out.find("init: control object ready"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("status:"), std::string::npos) << "nothing runs after the error: " << r.out;
}

TEST(SkctlProgram, RunsASequenceGivenAsOneArgument)
{
    sktest::ChildResult r = sktest::RunChild(Skctl("\"init ; status\""));
    EXPECT_EQ(r.exitCode, 0u) << r.err;
    EXPECT_TRUE(std::regex_match(r.out, std::regex("init: control object ready \\(first listed device\\)\n"
                                                   "status: " + NO_CLIENT_HELD + "\n")))
        << r.out;
}

TEST(SkctlProgram, CommandsBeforeInitMakeAControlObjectAndSaySo)
{
    sktest::ChildResult r = sktest::RunChild(Skctl("status ; init \"\" ; wait 0"));
    EXPECT_EQ(r.exitCode, 0u) << r.err;
    EXPECT_TRUE(std::regex_match(r.out.substr(0, r.out.find("wait")),
                                 std::regex("init: control object ready \\(first listed device; made for status, "
                                            "none existed\\)\n"
                                            "status: " + NO_CLIENT_HELD + "\n"
                                            "init: control object ready \\(first listed device\\)\n")))
        << r.out;
}

TEST(SkctlProgram, WaitWithNoClientSaysSo)
{
    sktest::ChildResult r = sktest::RunChild(Skctl("init ; wait"));
    EXPECT_EQ(r.exitCode, 0u) << r.err;
    EXPECT_EQ(r.out, "init: control object ready (first listed device)\nwait: no client is running\n");
}

TEST(SkctlProgram, ReadsCommandsFromStandardInput)
{
    sktest::ChildResult r = sktest::RunChild(Skctl(""), "init\nstatus ; stop\n");
    EXPECT_EQ(r.exitCode, 0u) << r.err;
    EXPECT_TRUE(std::regex_match(r.out, std::regex("init: control object ready \\(first listed device\\)\n"
                                                   "status: " + NO_CLIENT_HELD + "\n"
                                                   "stop: " + NO_CLIENT_HELD + "\n")))
        << r.out;
}

TEST(SkctlProgram, QuitEndsTheSession)
{
    sktest::ChildResult r = sktest::RunChild(Skctl(""), "init\nquit\nstatus\n");
    EXPECT_EQ(r.exitCode, 0u) << r.err;
    EXPECT_EQ(r.out, "init: control object ready (first listed device)\n");
}

TEST(SkctlProgram, HelpListsOneCommandPerLineWithItsArguments)
{
    sktest::ChildResult r = sktest::RunChild(Skctl("help"));
    EXPECT_EQ(r.exitCode, 0u);
    for (const char* line : {"\n  init [device-name] ", "\n  start ", "\n  stop ", "\n  status ", "\n  wait [seconds] ",
                             "\n  param <id|name> ", "\n  params ", "\n  device ", "\n  help [command] ", "\n  quit "})
        EXPECT_NE(r.out.find(line), std::string::npos) << line << " in:\n" << r.out;

    r = sktest::RunChild(Skctl("help wait"));
    EXPECT_EQ(r.exitCode, 0u);
    EXPECT_EQ(LineCount(r.out), 1) << r.out;
    EXPECT_NE(r.out.find("help: wait [seconds]: "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("default 60"), std::string::npos) << r.out;

    r = sktest::RunChild(Skctl("--json help status"));
    EXPECT_EQ(r.out, "{\"command\":\"help\",\"ok\":true,\"commands\":[{\"name\":\"status\",\"args\":\"\",\"help\":"
                     "\"say whether the client is running\"}]}\n");
}

TEST(SkctlProgram, HelpTextsStartInOneColumnAfterTwoBlanks)
{
    for (const char* args : {"help", "--help"}) {
        sktest::ChildResult r = sktest::RunChild(Skctl(args));
        ASSERT_EQ(r.exitCode, 0u) << args;
        std::regex item("  ([a-z-]+(?: \\S+)?|-h, --help)( +)(\\S.*)");
        size_t column = 0, items = 0;
        std::istringstream lines(r.out);
        for (std::string line; std::getline(lines, line);) {
            std::smatch m;
            if (!std::regex_match(line, m, item))
                continue;
            ++items;
            EXPECT_GE(m.length(2), 2) << args << ": " << line;
            column = column ? column : size_t(m.position(3));
            EXPECT_EQ(size_t(m.position(3)), column) << args << ": " << line;
        }
        EXPECT_GE(items, 15u) << args << ": " << r.out;
    }
}

TEST(SkctlProgram, HelpParamListsTheTenSettings)
{
    sktest::ChildResult r = sktest::RunChild(Skctl("help param"));
    EXPECT_EQ(r.exitCode, 0u);
    std::string expected = "help: param <id|name>: read one setting (ids 0 to 9, or its name)\n";
    for (int id = 0; id < sktest::PARAM_COUNT; ++id) {
        char line[80];
        std::snprintf(line, sizeof(line), "  %-3d %-22s %s\n", id, sktest::EXPECTED_PARAMS[id].name,
                      sktest::EXPECTED_PARAMS[id].isText ? "text" : "number");
        expected += line;
    }
    EXPECT_EQ(r.out, expected);

    r = sktest::RunChild(Skctl("--json help param"));
    EXPECT_NE(r.out.find(",\"settings\":[{\"id\":0,\"name\":\"LocateServiceTimeout\",\"kind\":\"number\"},"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("{\"id\":9,\"name\":\"Branding\",\"kind\":\"text\"}]}\n"), std::string::npos) << r.out;
}

TEST(SkctlProgram, HelpAndVersionNeedNoLibrary)
{
    LoneSkctl lone;
    ASSERT_TRUE(lone.ready());
    for (const char* option : {"--help", "-h"}) {
        sktest::ChildResult r = lone.Run(option);
        EXPECT_EQ(r.exitCode, 0u) << option;
        EXPECT_EQ(r.out.rfind("usage: skctl", 0), 0u) << option << ": " << r.out;
        EXPECT_NE(r.out.find("\n  init [device-name] "), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("exit status: 0 "), std::string::npos) << r.out;
    }
    sktest::ChildResult r = lone.Run("--version");
    EXPECT_EQ(r.exitCode, 0u);
    EXPECT_TRUE(std::regex_match(r.out, std::regex("skctl [0-9]+\\.[0-9]+\\.[0-9]+\n"))) << r.out;
    r = lone.Run("help");
    EXPECT_EQ(r.exitCode, 0u) << r.err;
}

TEST(SkctlProgram, MissingLibraryIsOneClearLineAndExitStatusThree)
{
    LoneSkctl lone;
    ASSERT_TRUE(lone.ready());
    sktest::ChildResult r = lone.Run("init");
    EXPECT_EQ(r.exitCode, 3u);
    EXPECT_EQ(LineCount(r.err), 1) << r.err;
    EXPECT_NE(r.err.find("skctl: cannot load"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("SKControl.dll"), std::string::npos) << r.err;

    r = lone.Run("--json status ; init");
    EXPECT_EQ(r.exitCode, 3u);
    EXPECT_TRUE(std::regex_match(
        r.out, std::regex("\\{\"command\":\"status\",\"ok\":false,\"error\":\"no-library\",\"message\":\"cannot load "
                          "[^\"]*SKControl.dll: no such file \\(error 126\\); skctl doctor checks what the "
                          "library needs\"\\}\n")))
        << r.out;
}

TEST(SkctlProgram, ALibraryOfTheOtherArchitectureIsSaidToBeOne)
{
    LoneSkctl lone;
    ASSERT_TRUE(lone.ready());
    ASSERT_TRUE(lone.AddOtherArchitectureLibrary());
    sktest::ChildResult r = lone.Run("init");
    EXPECT_EQ(r.exitCode, 3u);
    const std::string own = sizeof(void*) == 8 ? "64-bit" : "32-bit";
    EXPECT_NE(r.err.find("SKControl.dll: wrong architecture: this " + own + " skctl needs a " + own +
                         " SKControl.dll, not a " + (sizeof(void*) == 8 ? "32-bit" : "64-bit") +
                         " one or another kind of file (error 193); skctl doctor checks what the library needs\n"),
              std::string::npos)
        << r.err;
}

TEST(SkctlCommands, SaysInWordsWhyTheLibraryDidNotLoad)
{
    struct Case {
        unsigned long error;
        bool exists;
        bool sixtyFourBit;
        const char* text;
    };
    const Case cases[] = {
        {ERROR_MOD_NOT_FOUND, false, false, "cannot load C:\\x\\SKControl.dll: no such file (error 126)"},
        {ERROR_MOD_NOT_FOUND, true, false,
         "cannot load C:\\x\\SKControl.dll: a DLL that it needs cannot be found (error 126)"},
        {ERROR_BAD_EXE_FORMAT, true, false,
         "cannot load C:\\x\\SKControl.dll: wrong architecture: this 32-bit skctl needs a 32-bit SKControl.dll, "
         "not a 64-bit one or another kind of file (error 193)"},
        {ERROR_BAD_EXE_FORMAT, true, true,
         "cannot load C:\\x\\SKControl.dll: wrong architecture: this 64-bit skctl needs a 64-bit SKControl.dll, "
         "not a 32-bit one or another kind of file (error 193)"},
        {ERROR_ACCESS_DENIED, true, false, "cannot load C:\\x\\SKControl.dll (error 5)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(skctl::LoadFailureText("C:\\x\\SKControl.dll", c.error, c.exists, c.sixtyFourBit), c.text);
    EXPECT_EQ(skctl::StopHint({484}), "taskkill /f /pid 484");
    EXPECT_EQ(skctl::StopHint({484, 512}), "taskkill /f /pid 484 /pid 512");
}

TEST(SkctlProgram, JsonGivesOneObjectPerCommand)
{
    sktest::ChildResult r = sktest::RunChild(Skctl("--json init \"Radio 1\" ; status ; bogus"));
    EXPECT_EQ(r.exitCode, 2u);
    // Whether the device manager lists "Radio 1" is false, or null when none is registered.
    EXPECT_TRUE(std::regex_match(r.out, std::regex("\\{\"command\":\"init\",\"ok\":true,\"device\":\"Radio 1\","
                                                   "\"listed\":(false|null)\\}\n"
                                                   "\\{\"command\":\"status\",\"ok\":true,\"running\":false,"
                                                   "\"elapsed_s\":[0-9]+\\.[0-9]{3},\"untracked_pids\":\\[[0-9,]*\\]\\}\n"
                                                   "\\{\"command\":\"bogus\",\"ok\":false,\"error\":\"usage\","
                                                   "\"message\":\"unknown command \\\\\"bogus\\\\\" \\(try: help\\)\"\\}\n")))
        << r.out;
}
