// skctl, the command-line host: the program run as a user runs it.
#include "LineParser.h"
#include "TextRules.h"
#include "Json.h"
#include "Text.h"
#include "SkctlHarness.h"
#include "Text.h"

#include "SKControl.h"
#include "SampleClientBehaviour.h"
#include "SampleDeviceManagerFaults.h"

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

namespace {

// The path may hold blanks, hence its quotes. `args` goes in untouched, so a quote meant for skctl
// must already be escaped by the caller.
std::string Skctl(const std::string& args) { return "\"" + skctltest::SkctlPath() + "\" " + args; }

// What status and stop say in a session that holds no client; other tests' clients may run all the same.
const std::string NO_CLIENT_HELD = "no client held by this session" + skctltest::UNHELD_CLIENTS;

// Counts line feeds, not lines: "a\nb" gives 1, and so does "a\n". A count of 1 for a one-line
// message therefore also shows that it ended its line.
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
    // Makes the folder and copies skctl.exe into it; the library and a client are added by the
    // methods below where a test wants them. Whether this worked is told by ready(), which a test
    // must check before it runs the copy.
    LoneSkctl()
    {
        char temp[MAX_PATH];
        GetTempPathA(MAX_PATH, temp);
        // Together with the process id this keeps apart two objects in one test and test processes
        // that run at the same time: the second object of process 1234 gets skctl-alone-1234-2.
        // The name ends with a backslash so that file names can be appended to it.
        static int count = 0;
        m_folder = std::string(temp) + "skctl-alone-" + std::to_string(GetCurrentProcessId()) + "-" +
                   std::to_string(++count) + "\\";
        // The result needs no check of its own: without the folder the copy below fails, and
        // ready() is false.
        CreateDirectoryA(m_folder.c_str(), nullptr);
        m_ready = CopyFileA(skctltest::SkctlPath().c_str(), path().c_str(), FALSE) != FALSE;
    }
    // RemoveDirectoryA takes nothing but an empty folder, so the contents go first. The client may
    // be a file or, in one test, a folder; DeleteFileA fails on a folder and RemoveDirectoryA on a
    // file, so trying both removes either. For files that were not added the calls just fail.
    ~LoneSkctl()
    {
        DeleteFileA(path().c_str());
        DeleteFileA((m_folder + "SKControl.dll").c_str());
        DeleteFileA(client().c_str());
        RemoveDirectoryA(client().c_str());
        RemoveDirectoryA(m_folder.c_str());
    }
    bool ready() const { return m_ready; }
    // Puts beside it a copy of the library whose PE header names the other architecture.
    bool AddOtherArchitectureLibrary() const
    {
        return sktest::CopyAsOtherMachine(sktest::WideExeFolder() + L"SKControl.dll",
                                          sktest::FromAnsi(m_folder + "SKControl.dll"));
    }
    // Puts beside it the fixture library of the bin folder's subfolder `release` (older, newer).
    bool AddLibrary(const std::string& release) const
    {
        // FALSE lets the copy replace a library that is already there.
        return CopyFileA((sktest::ExeFolder() + release + "\\SKControl.dll").c_str(), (m_folder + "SKControl.dll").c_str(),
                         FALSE) != FALSE;
    }
    // Puts beside it the build's library, and as its client a copy of the build's file `file`.
    bool AddLibraryAndClient(const std::string& file) const
    {
        // The copy is named Skarlo.exe whatever `file` is, which is how a DLL or a console program
        // comes to stand in the client's place.
        return CopyFileA((sktest::ExeFolder() + "SKControl.dll").c_str(), library().c_str(), FALSE) != FALSE &&
               CopyFileA((sktest::ExeFolder() + file).c_str(), client().c_str(), FALSE) != FALSE;
    }
    std::string library() const { return m_folder + "SKControl.dll"; }
    std::string client() const { return m_folder + "Skarlo.exe"; }
    std::string path() const { return m_folder + "skctl.exe"; }
    sktest::ChildResult Run(const std::string& args) const { return sktest::RunChild("\"" + path() + "\" " + args); }

private:
    std::string m_folder;
    // Tells of skctl.exe alone; the methods that add files return their own success.
    bool m_ready = false;
};

}  // namespace

TEST(SkctlProgram, UsageErrorsGiveOneClearLineAndExitStatusTwo)
{
    // `message` is looked for anywhere in the error line, so a case can give just the words that
    // matter to it.
    struct Case {
        std::string args;
        std::string message;
    };
    // Taken from the expectations instead of being written as a number, so the case still names an
    // unknown id after settings are added.
    const std::string unknownId = std::to_string(sktest::FIRST_UNKNOWN_ID);
    // "inf", "nan", "1e300" and "0x10" are forms that C's strtod reads as numbers, so a bare
    // conversion would let them through. NaN also passes a check written as "below 0 or above
    // 86400", since both comparisons are false for it. -1 and 86401 lie just outside the range. In
    // the last two cases an escaped quote reaches skctl inside an argument and stays unclosed
    // there.
    const Case cases[] = {
        {"frobnicate", "unknown command \"frobnicate\" (try: help)"},
        {"stats", "unknown command \"stats\" (did you mean status?)"},
        {"param", "missing argument: param <id|name>"},
        {"param " + unknownId, "unknown setting \"" + unknownId + "\" (ids 0 to " +
                                   std::to_string(sktest::PARAM_COUNT - 1) + ", or a name from: params)"},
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
        // Without --json a usage error goes to stderr and leaves stdout empty, so a program that
        // reads the output does not take it for an answer.
        EXPECT_EQ(r.out, "") << c.args;
    }
}

// With --json the error moves to stdout as an object and stderr stays empty. In the second case
// --json follows the bad option and still decides the form of the answer, so that form cannot
// depend on the options read before the error.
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
        // The command is given as "skctl" because the fault lies in the options or in the quoting,
        // before there is a command to name.
        EXPECT_EQ(r.out, std::string("{\"command\":\"skctl\",\"ok\":false,\"error\":\"usage\",\"message\":\"") +
                             c.message + "\"}\n")
            << c.args;
        EXPECT_EQ(r.err, "") << c.args;
    }
    // The same error in a line read from standard input gets the same object and exit status as
    // one on the command line.
    sktest::ChildResult r = sktest::RunChild(Skctl("--json"), "init \"unterminated\n");
    EXPECT_EQ(r.exitCode, 2u);
    EXPECT_EQ(r.out, "{\"command\":\"skctl\",\"ok\":false,\"error\":\"usage\",\"message\":\"unclosed quote: "
                     "\\\"unterminated (end it with \\\")\"}\n");
}

TEST(SkctlProgram, AQuotedCommandReadsAsAtThePrompt)
{
    // Three spellings of one command: a whole line as one argument, the same with a separator at
    // its end, and a word per argument. The second shows that nothing after the last ";" is no
    // error.
    for (const char* args : {"\"help wait\"", "\"help wait ;\"", "help wait"}) {
        sktest::ChildResult r = sktest::RunChild(Skctl(args));
        EXPECT_EQ(r.exitCode, 0u) << args << ": " << r.err;
        EXPECT_EQ(r.out.find("help: wait [seconds]: "), 0u) << args << ": " << r.out;
    }
}

TEST(SkctlProgram, PipedLinesStartingWithAHashAreComments)
{
    // The third line is indented and holds a quote that is not closed. Exit status 0 shows that a
    // comment is recognised before quotes are read; otherwise the line would be a usage error and
    // `wait 0` would not run.
    sktest::ChildResult r = sktest::RunChild(Skctl(""), "# a session\ninit\n   # \"not closed\nwait 0\n");
    EXPECT_EQ(r.exitCode, 0u) << r.err;
    EXPECT_EQ(r.out, "init: control object ready (device at index 0)\nwait: no client is running\n");
}

TEST(SkctlProgram, NoPromptUnlessInputIsAConsole)
{
    for (const char* args : {"", "--json"}) {
        // NUL is a character device as a console is, so a test of the file type alone would print
        // a prompt here. Reading it gives end of file at once, which ends the session.
        skctltest::SkctlProcess skctl(args, skctltest::SkctlProcess::Stdin::Nul);
        ASSERT_TRUE(skctl.started());
        // Finish() gives STILL_ACTIVE for a skctl that has not ended, so comparing with 0 catches
        // a hang as well as a failure.
        EXPECT_EQ(skctl.Finish(), 0u) << args;
        EXPECT_EQ(skctl.out(), "") << args << ": input from NUL is no console";
    }
}

TEST(SkctlProgram, ALineWithAUsageErrorAnywhereRunsNothingOfIt)
{
    // Kept in named strings because Case holds plain pointers: the c_str() of a temporary would
    // dangle once the table is built.
    const std::string UNKNOWN_PARAM_LINE = "init ; param " + std::to_string(sktest::FIRST_UNKNOWN_ID);
    const std::string UNKNOWN_PARAM_MESSAGE = "param: unknown setting \"" + std::to_string(sktest::FIRST_UNKNOWN_ID) + "\"";
    struct Case {
        const char* args;
        const char* message;
    };
    // Each bad command comes after one that would print, so anything that ran shows.
    const Case cases[] = {
        {"init ; nonsense ; status", "nonsense: unknown command \"nonsense\" (try: help)\n"},
        {"\"init ; status ; nonsense\"", "nonsense: unknown command \"nonsense\" (try: help)\n"},
        {UNKNOWN_PARAM_LINE.c_str(), UNKNOWN_PARAM_MESSAGE.c_str()},
        {"init ; wait soon", "wait: bad argument \"soon\""},
        {"init ; status extra", "status: wrong arguments: status takes none"},
        {"init ; help nonsense", "help: unknown command \"nonsense\""},
        {"init ; param", "param: missing argument: param <id|name>"},
        {"init ; check-client C:\\no\\such\\Skarlo.exe", "check-client: no such program file"},
        {"init ; init Wireless Mouse", "init: wrong arguments: init [device-name]"},
    };
    for (const Case& c : cases) {
        sktest::ChildResult r = sktest::RunChild(Skctl(c.args));
        EXPECT_EQ(r.exitCode, 2u) << c.args;
        EXPECT_EQ(r.out, "") << c.args << ": nothing of the line runs";
        // One bad command in the line gives one line of error; the run after the loop has two bad
        // commands and expects two, in the order of the line.
        EXPECT_EQ(LineCount(r.err), 1) << c.args << ": " << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.args << ": " << r.err;
    }
    sktest::ChildResult r = sktest::RunChild(Skctl("init ; bogus ; param 99"));
    EXPECT_EQ(r.err, "bogus: unknown command \"bogus\" (try: help)\n"
                     "param: unknown setting \"99\" (ids 0 to " + std::to_string(sktest::PARAM_COUNT - 1) +
                     ", or a name from: params)\n")
        << "every bad command of the line is named";
}

TEST(SkctlProgram, APipedLineWithAUsageErrorRunsNothingOfItAndEndsTheSession)
{
    // The first line is run before the second is read, so its output stays. The second is refused
    // as a whole and ends the session with status 2, so a piped script stops at its first bad
    // line; at a console the session goes on, as a later test shows.
    sktest::ChildResult r = sktest::RunChild(Skctl(""), "init\ninit ; wait soon\nwait 0\n");
    EXPECT_EQ(r.exitCode, 2u);
    EXPECT_EQ(r.out, "init: control object ready (device at index 0)\n")
        << "the line before ran, nothing of the bad line, and no line after it";
    EXPECT_EQ(r.err, "wait: bad argument \"soon\": wait [seconds], a decimal number from 0 to 86400\n");
}

// A name or argument with a control character would reach the library cut short (a device name
// ends at its NUL): it is a usage error, and what skctl writes shows the character, never itself.
TEST(SkctlProgram, AWordHoldingAControlCharacterIsAUsageErrorShownWithoutIt)
{
    using namespace std::string_literals;
    // std::string rather than a pointer, since some lines hold a zero character: with the suffix s
    // the literal keeps its full length, while a pointer would end at the zero.
    struct Case {
        std::string line;
        std::string err;  // the usage error's line
    };
    // The characters lie in a device name, in a path and in a command's own name. U+0085 takes two
    // bytes in UTF-8, C2 85, both above the ASCII control range, so it is found by looking at
    // characters and not at bytes. ESC [2J is a terminal's command to clear the screen, which
    // would take effect if the path were echoed raw.
    const Case cases[] = {
        {"init \"Wireless Mouse\0junk\" ; device\n"s,
         "init: \"Wireless Mouse<U+0000>junk\" holds a control character (U+0000): no command, name, path or other "
         "argument holds one\n"},
        {"init \"Wireless\tMouse\"\n", "init: \"Wireless<U+0009>Mouse\" holds a control character (U+0009)"},
        {"check-client \"a\x1b[2Jb.exe\"\n", "check-client: \"a<U+001B>[2Jb.exe\" holds a control character (U+001B)"},
        {"init \"Radio\xc2\x85\"\n", "init: \"Radio<U+0085>\" holds a control character (U+0085)"},
        {"sta\0rt\n"s, "sta<U+0000>rt: \"sta<U+0000>rt\" holds a control character (U+0000)"},
    };
    for (const Case& c : cases) {
        // The trace gets the readable form too, so that a failure message is not cut at the zero
        // or filled with raw control characters.
        SCOPED_TRACE(skctl::ShowControlCharacters(c.line));
        sktest::ChildResult r = sktest::RunChild(Skctl(""), c.line);
        EXPECT_EQ(r.exitCode, 2u);
        EXPECT_EQ(r.out, "") << "nothing of the line ran";
        // rfind from position 0 asks whether the error starts with the text; most cases give just
        // its beginning.
        EXPECT_EQ(r.err.rfind(c.err, 0), 0u) << r.err;
        // The suffix s matters here as well: without it the set of characters would end at its
        // leading zero and be empty, and the check could not fail.
        EXPECT_EQ(r.err.find_first_of("\0\x1b\t"s), std::string::npos) << "a raw control character was written";
    }
    // Once the line has been split into words the fault belongs to a command, so the object names
    // `init` instead of "skctl".
    sktest::ChildResult json = sktest::RunChild(Skctl("--json"), "init \"Wireless Mouse\0junk\"\n"s);
    EXPECT_EQ(json.exitCode, 2u);
    EXPECT_EQ(json.out, "{\"command\":\"init\",\"ok\":false,\"error\":\"usage\",\"message\":\"\\\"Wireless "
                        "Mouse<U+0000>junk\\\" holds a control character (U+0000): no command, name, path or other "
                        "argument holds one\"}\n");
}

TEST(SkctlProgram, ANameOfSeveralWordsIsToldToBeQuoted)
{
    // A case uses either `args`, for the command line, or `input`, for a line on standard input,
    // and leaves the other empty.
    struct Case {
        const char* args;
        const char* input;
        const char* message;
    };
    // The proposal is rebuilt from the words as read, not copied from the line: two blanks become
    // one, the quotes round "hi" go, and a quote that is part of a word comes out escaped, so a
    // "b" is proposed as "a \"b\"". `param` has usage text but no proposal.
    const Case cases[] = {
        {"init Wireless Mouse", "",
         "init: wrong arguments: init [device-name]; a device name of several words is one argument in quotes: "
         "init \"Wireless Mouse\" (try: help init)\n"},
        {"", "init Wireless  Mouse\n", "in quotes: init \"Wireless Mouse\" (try: help init)\n"},
        {"", "init Say \"hi\"\n", "in quotes: init \"Say hi\" (try: help init)\n"},
        {"", "init say \"a \\\"b\\\"\"\n", "in quotes: init \"say a \\\"b\\\"\" (try: help init)\n"},
        {"check-client C:\\Program Files\\Skarlo.exe", "",
         "check-client: wrong arguments: check-client [path]; a path of several words is one argument in quotes: "
         "check-client \"C:\\Program Files\\Skarlo.exe\" (try: help check-client)\n"},
        {"param Kora Url", "", "param: wrong arguments: param <id|name> (try: help param)\n"},
    };
    for (const Case& c : cases) {
        sktest::ChildResult r = sktest::RunChild(Skctl(c.args), c.input);
        EXPECT_EQ(r.exitCode, 2u) << c.args << c.input;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.args << c.input << ": " << r.err;
        EXPECT_EQ(r.out, "") << c.args << c.input;
    }
    // What the message proposes is a line that works.
    sktest::ChildResult r = sktest::RunChild(Skctl(""), "init say \"a \\\"b\\\"\"\n");
    // The 11 is the length of "in quotes: ". The text from there up to " (try:" is the proposed
    // command by itself.
    const std::string proposed = r.err.substr(r.err.find("in quotes: ") + 11, r.err.find(" (try:") - r.err.find("in quotes: ") - 11);
    // Fed through standard input, the proposal is read by skctl as it stands, with no command-line
    // quoting in between. The device in the answer then shows whether the quotes came back as part
    // of the name.
    r = sktest::RunChild(Skctl("--json"), proposed + "\n");
    EXPECT_EQ(r.exitCode, 0u) << proposed << ": " << r.err;
    EXPECT_NE(r.out.find("\"device\":\"say a \\\"b\\\"\""), std::string::npos) << proposed << ": " << r.out;
}

TEST(SkctlProgram, LinesToAPipeOrAFileEndWithLineFeedsAlone)
{
    sktest::ChildResult r = sktest::RunChild(Skctl("help ; doctor"));
    // The count comes before the search for \r because an empty or failed output holds none either
    // and would pass.
    ASSERT_GT(LineCount(r.rawOut), 15) << r.rawOut;
    EXPECT_EQ(r.rawOut.find('\r'), std::string::npos) << r.rawOut;
    r = sktest::RunChild(Skctl("init ; bogus ; param 99"));
    EXPECT_EQ(LineCount(r.rawErr), 2) << r.rawErr;
    EXPECT_EQ(r.rawErr.find('\r'), std::string::npos) << r.rawErr;
    r = sktest::RunChild(Skctl("--json help ; bogus"));
    EXPECT_EQ(r.rawOut, "{\"command\":\"bogus\",\"ok\":false,\"error\":\"usage\",\"message\":\"unknown command "
                        "\\\"bogus\\\" (try: help)\"}\n");

    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    // The process id keeps test processes that run at the same time from writing to one file.
    const std::string file = std::string(temp) + "skctl-lines-" + std::to_string(GetCurrentProcessId()) + ".txt";
    // With /s, cmd drops the first and the last quote of the line and keeps those round the
    // program and the file. 2>&1 has to follow the redirection of stdout, or stderr would still go
    // to where stdout pointed before.
    r = sktest::RunAtPrompt("cmd /s /c \"" + Skctl("help ; wait soon") + " > \"" + file + "\" 2>&1\"", Skctl("help ; wait soon"));
    // Opened as binary: text mode would turn \r\n into \n and hide what is being tested.
    std::ifstream written(file, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(written)), std::istreambuf_iterator<char>());
    // Closed before the delete, since Windows refuses to delete a file that is held open without
    // delete sharing.
    written.close();
    DeleteFileA(file.c_str());
    // Both streams went to this file, so the lone error line also shows that `help`, which stands
    // before the bad command, printed nothing.
    EXPECT_EQ(text, "wait: bad argument \"soon\": wait [seconds], a decimal number from 0 to 86400\n");
    r = sktest::RunAtPrompt("cmd /s /c \"" + Skctl("help") + " > \"" + file + "\"\"", Skctl("help"));
    std::ifstream help(file, std::ios::binary);
    const std::string helpText((std::istreambuf_iterator<char>(help)), std::istreambuf_iterator<char>());
    help.close();
    DeleteFileA(file.c_str());
    EXPECT_GT(LineCount(helpText), 15) << helpText;
    EXPECT_EQ(helpText.find('\r'), std::string::npos) << helpText;
}

TEST(SkctlProgram, RunsASequenceGivenAsOneArgument)
{
    sktest::ChildResult r = sktest::RunChild(Skctl("\"init ; status\""));
    EXPECT_EQ(r.exitCode, 0u) << r.err;
    // A regular expression and not a comparison, because NO_CLIENT_HELD ends in a pattern for
    // clients of other tests. For the same reason the parentheses of the fixed text are escaped.
    EXPECT_TRUE(std::regex_match(r.out, std::regex("init: control object ready \\(device at index 0\\)\n"
                                                   "status: " + NO_CLIENT_HELD + "\n")))
        << r.out;
}

TEST(SkctlProgram, CommandsBeforeInitMakeAControlObjectAndSaySo)
{
    // `status` needs a control object and finds none, so one is made and an init line that names
    // the reason comes before the answer. The explicit `init` after it reports once more, without
    // that note.
    sktest::ChildResult r = sktest::RunChild(Skctl("status ; init \"\" ; wait 0"));
    EXPECT_EQ(r.exitCode, 0u) << r.err;
    // Cut off where the output of `wait` begins, so that the pattern covers the three lines before
    // it and has to match them completely.
    EXPECT_TRUE(std::regex_match(r.out.substr(0, r.out.find("wait")),
                                 std::regex("init: control object ready \\(device at index 0; made for status, "
                                            "none existed\\)\n"
                                            "status: " + NO_CLIENT_HELD + "\n"
                                            "init: control object ready \\(device at index 0\\)\n")))
        << r.out;
}

TEST(SkctlProgram, WaitWithNoClientSaysSo)
{
    // The limit is left out, so the default of 60 seconds shown by `help wait` applies. Having no
    // client to wait for counts as success, with exit status 0.
    sktest::ChildResult r = sktest::RunChild(Skctl("init ; wait"));
    EXPECT_EQ(r.exitCode, 0u) << r.err;
    EXPECT_EQ(r.out, "init: control object ready (device at index 0)\nwait: no client is running\n");
}

TEST(SkctlProgram, ReadsCommandsFromStandardInput)
{
    // A line feed and ";" both separate commands. Stopping when no client is held is no error:
    // `stop` answers as `status` does, and the exit status stays 0.
    sktest::ChildResult r = sktest::RunChild(Skctl(""), "init\nstatus ; stop\n");
    EXPECT_EQ(r.exitCode, 0u) << r.err;
    EXPECT_TRUE(std::regex_match(r.out, std::regex("init: control object ready \\(device at index 0\\)\n"
                                                   "status: " + NO_CLIENT_HELD + "\n"
                                                   "stop: " + NO_CLIENT_HELD + "\n")))
        << r.out;
}

TEST(SkctlProgram, QuitEndsTheSession)
{
    // The `status` after `quit` would print a line if it were still read. `quit` prints nothing
    // itself and leaves the status at 0.
    sktest::ChildResult r = sktest::RunChild(Skctl(""), "init\nquit\nstatus\n");
    EXPECT_EQ(r.exitCode, 0u) << r.err;
    EXPECT_EQ(r.out, "init: control object ready (device at index 0)\n");
}

TEST(SkctlProgram, HelpListsOneCommandPerLineWithItsArguments)
{
    sktest::ChildResult r = sktest::RunChild(Skctl("help"));
    EXPECT_EQ(r.exitCode, 0u);
    // The line feed and two blanks pin an entry to the start of its line, and the blank at the end
    // closes its name, so the entry for `params` cannot stand in for that of `param`.
    for (const char* line : {"\n  init [device-name] ", "\n  start ", "\n  stop ", "\n  status ", "\n  wait [seconds] ",
                             "\n  param <id|name> ", "\n  params ", "\n  device ", "\n  help [command] ", "\n  quit "})
        EXPECT_NE(r.out.find(line), std::string::npos) << line << " in:\n" << r.out;

    r = sktest::RunChild(Skctl("help wait"));
    EXPECT_EQ(r.exitCode, 0u);
    EXPECT_EQ(LineCount(r.out), 1) << r.out;
    EXPECT_NE(r.out.find("help: wait [seconds]: "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("default 60"), std::string::npos) << r.out;

    r = sktest::RunChild(Skctl("help init"));
    EXPECT_NE(r.out.find("a name of several words in quotes: init \"Wireless Mouse\""), std::string::npos) << r.out;

    r = sktest::RunChild(Skctl("--json help status"));
    // One command asked for still comes as a list of one, and a command without arguments has
    // "args" as an empty text, so a reader meets the same shape whichever command it asks about.
    EXPECT_EQ(r.out, "{\"command\":\"help\",\"ok\":true,\"commands\":[{\"name\":\"status\",\"args\":\"\",\"help\":"
                     "\"say whether the client is running, and name the library's clients that this session does not hold\"}]}\n");
}

TEST(SkctlProgram, HelpTextsStartInOneColumnAfterTwoBlanks)
{
    for (const char* args : {"help", "--help"}) {
        sktest::ChildResult r = sktest::RunChild(Skctl(args));
        ASSERT_EQ(r.exitCode, 0u) << args;
        // Group 1 is a command with its arguments, or the list of help options; group 2 is the gap
        // and group 3 the text. Words in group 1 are joined by single blanks, so it stops at a gap
        // of two. Were the gap a single blank, group 1 would run on into the text and leave one
        // blank to group 2, which fails the check of its length below.
        std::regex item("  ([a-z-]+(?: \\S+)*|-h, -\\?, /\\?, --help)( +)(\\S.*)");
        size_t column = 0, items = 0;
        std::istringstream lines(r.out);
        for (std::string line; std::getline(lines, line);) {
            std::smatch m;
            if (!std::regex_match(line, m, item))
                continue;
            ++items;
            EXPECT_GE(m.length(2), 2) << args << ": " << line;
            // The first item sets the column and the later ones must share it. Zero can stand for
            // "not set yet" because an item begins with two blanks, so its text cannot start at 0.
            column = column ? column : size_t(m.position(3));
            EXPECT_EQ(size_t(m.position(3)), column) << args << ": " << line;
        }
        // Lines that do not match are skipped, so without a lower limit a changed layout that
        // matches nothing would pass.
        EXPECT_GE(items, 15u) << args << ": " << r.out;
    }
}

TEST(SkctlProgram, HelpParamListsEverySetting)
{
    sktest::ChildResult r = sktest::RunChild(Skctl("help param"));
    EXPECT_EQ(r.exitCode, 0u);
    // The whole list is built from the expectations and compared in full, so a setting that is
    // added, dropped, renamed or moved on one side alone makes the test fail.
    std::string expected = "help: param <id|name>: read one setting, by its id or name (help param lists them)\n";
    for (int id = 0; id < sktest::PARAM_COUNT; ++id) {
        char line[80];
        // Left-aligned columns of 3 and 22: setting 0, LocateServiceTimeout, has 20 letters, so
        // three blanks follow its id and three its name before "number". A full line takes 36
        // characters, well within the buffer.
        std::snprintf(line, sizeof(line), "  %-3d %-22s %s\n", id, sktest::EXPECTED_PARAMS[id].name,
                      sktest::EXPECTED_PARAMS[id].isText ? "text" : "number");
        expected += line;
    }
    EXPECT_EQ(r.out, expected);

    r = sktest::RunChild(Skctl("--json help param"));
    EXPECT_NE(r.out.find(",\"settings\":[{\"id\":0,\"name\":\"LocateServiceTimeout\",\"kind\":\"number\"},"),
              std::string::npos)
        << r.out;
    // The last entry together with the end of the array; with the check of entry 0 this fixes both
    // ends of the list. Help gives the kind of a setting but no value.
    EXPECT_NE(r.out.find("{\"id\":" + std::to_string(sktest::PARAM_COUNT - 1) + ",\"name\":\"" + sktest::LAST_PARAM.name +
                         "\",\"kind\":\"" + (sktest::LAST_PARAM.isText ? "text" : "number") + "\"}]}\n"),
              std::string::npos)
        << r.out;
}

TEST(SkctlProgram, HelpAndVersionNeedNoLibrary)
{
    // No library stands beside this copy. A program linked to a missing DLL would not start at
    // all, so the answers below also show that skctl loads the library while it runs.
    LoneSkctl lone;
    ASSERT_TRUE(lone.ready());
    for (const char* option : {"--help", "-h", "-?", "/?"}) {
        sktest::ChildResult r = lone.Run(option);
        EXPECT_EQ(r.exitCode, 0u) << option;
        EXPECT_EQ(r.out.rfind("usage: skctl", 0), 0u) << option << ": " << r.out;
        EXPECT_NE(r.out.find("\n  init [device-name] "), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("exit status: 0 "), std::string::npos) << r.out;
    }
    sktest::ChildResult r = lone.Run("--version");
    EXPECT_EQ(r.exitCode, 0u);
    // A library that does not load is part of the answer here and no failure: the version is still
    // given, with the path tried and the system's error, and the exit status is 0.
    EXPECT_EQ(r.out, "version: skctl " SKCONTROL_VERSION "; SKControl.dll not loaded: cannot load " + lone.library() +
                         ": no such file (error 126)\n");
    r = lone.Run("help");
    EXPECT_EQ(r.exitCode, 0u) << r.err;
}

namespace {

// The doctor's library.version check in a JSON report: its verdict and message, "" when absent.
std::string VersionCheck(const std::string& report)
{
    // The matches point into `report`, so the parts are copied out with str() before returning.
    // The message is read up to the first quote, which serves for messages that hold none;
    // DoctorCheck below reads escaped quotes too.
    std::smatch m;
    return std::regex_search(report, m,
                             std::regex("\\{\"check\":\"library\\.version\",\"verdict\":\"([a-z]+)\",\"message\":\"([^\"]*)\""))
               ? m[1].str() + ": " + m[2].str()
               : std::string();
}

}  // namespace

TEST(SkctlProgram, VersionNamesSkctlsAndTheLibrarysAndDoctorWarnsWhenTheyDiffer)
{
    // skctl writes UTF-8, whatever letters the kit's folder holds.
    const std::string library = skctl::Utf8FromWide(sktest::WideExeFolder() + L"SKControl.dll");
    // The option is the command: one answer, one JSON shape.
    for (const char* args : {"--version", "version"}) {
        sktest::ChildResult r = sktest::RunChild(Skctl(args));
        EXPECT_EQ(r.exitCode, 0u);
        EXPECT_EQ(r.out, "version: skctl " SKCONTROL_VERSION "; SKControl.dll " SKCONTROL_VERSION " (" + library + ")\n");
        r = sktest::RunChild(Skctl(std::string("--json ") + args));
        EXPECT_EQ(r.out, "{\"command\":\"version\",\"ok\":true,\"skctl\":\"" SKCONTROL_VERSION "\",\"library_path\":\"" +
                             skctl::JsonEscape(library) + "\",\"library\":\"" SKCONTROL_VERSION "\"}\n");
    }
    sktest::ChildResult r = sktest::RunChild(Skctl("--version help param"));
    EXPECT_EQ(r.out.rfind("version: skctl " SKCONTROL_VERSION "; ", 0), 0u) << "the version first: " << r.out;
    EXPECT_NE(r.out.find("\nhelp: param "), std::string::npos) << "then the commands given: " << r.out;
    EXPECT_EQ(VersionCheck(sktest::RunChild(Skctl("--json doctor")).out),
              "ok: the library is " SKCONTROL_VERSION ", as this skctl");

    // One minor release after the one this test is built with: for 2.3.x it is 2.4.0. The library
    // in the folder "newer" has to report the same number.
    const std::string newer = std::to_string(SKCONTROL_VERSION_MAJOR) + "." + std::to_string(SKCONTROL_VERSION_MINOR + 1) + ".0";
    LoneSkctl later;
    ASSERT_TRUE(later.ready() && later.AddLibrary("newer"));
    r = later.Run("--version");
    EXPECT_EQ(r.out, "version: skctl " SKCONTROL_VERSION "; SKControl.dll " + newer + " (" + later.library() +
                         "), not skctl's version (skctl doctor: library.version)\n");
    EXPECT_NE(later.Run("--json --version").out.find(",\"library\":\"" + newer + "\"}\n"), std::string::npos);
    EXPECT_EQ(VersionCheck(later.Run("--json doctor").out),
              "warning: the library is " + newer + ", newer than this skctl (" SKCONTROL_VERSION
              "): skctl's checks and texts are those of " SKCONTROL_VERSION);

    // This library has no SKControlGetVersion to ask. The text says so in words, and the JSON
    // gives null for the version instead of leaving the field out.
    LoneSkctl older;
    ASSERT_TRUE(older.ready() && older.AddLibrary("older"));
    r = older.Run("--version");
    EXPECT_EQ(r.out, "version: skctl " SKCONTROL_VERSION "; SKControl.dll of a release older than SKControlGetVersion, which does "
                     "not tell its version (" + older.library() + ")\n");
    EXPECT_NE(older.Run("--json --version").out.find(",\"library\":null}\n"), std::string::npos);
    EXPECT_EQ(VersionCheck(older.Run("--json doctor").out),
              "warning: the library lacks SKControlGetVersion: it is of a release older than this skctl (" SKCONTROL_VERSION ")");
}

namespace {

// One check of a doctor's JSON report: `verdict: message => fix` (JSON escapes left as they are),
// "" when the report has no such check.
std::string DoctorCheck(const std::string& report, const std::string& id)
{
    // `id` becomes part of the expression, so callers escape its dot, as in client\\.file.
    std::smatch m;
    // A JSON text: characters other than a quote or a backslash, or a backslash with the one after
    // it, so an escaped quote does not end the text. It holds one group and is used twice, which
    // numbers the groups: 1 the verdict, 2 the message, 3 the whole fix, 4 the words of the fix.
    const std::string text = "\"((?:[^\"\\\\]|\\\\.)*)\"";
    // Group 3 includes the quotes of a text, so it equals null just when the report has no fix;
    // group 4 took part in the match in the other case alone.
    return std::regex_search(report, m,
                             std::regex("\\{\"check\":\"" + id + "\",\"verdict\":\"([a-z]+)\",\"message\":" + text +
                                        ",\"fix\":(null|" + text + ")"))
               ? m[1].str() + ": " + m[2].str() + " => " + (m[3] == "null" ? "null" : m[4].str())
               : std::string();
}

}  // namespace

// What stands where the client should: a folder, a console program, a DLL. Each is said as what it
// is and what the library does with it: CreateProcess refuses a folder and a DLL at once, and a
// console program's idle wait fails at once (it is then terminated), with no 5 s wait.
TEST(SkctlProgram, SaysWhatKindOfFileStandsWhereTheClientShould)
{
    {
        LoneSkctl folder;
        ASSERT_TRUE(folder.ready() && folder.AddLibraryAndClient("Skarlo.exe"));
        // The client added above is a real file and has to go before a folder can take its name.
        ASSERT_TRUE(DeleteFileA(folder.client().c_str()) && CreateDirectoryA(folder.client().c_str(), nullptr));
        const std::string check = DoctorCheck(folder.Run("--json doctor").out, "client\\.file");
        EXPECT_TRUE(std::regex_search(check, std::regex("^problem: .*Skarlo\\.exe is a folder, not the client program: "
                                                        "SKControlStart cannot launch it \\(CLIENT_LAUNCH\\) => move the "
                                                        "folder .* out of the way \\(rename it\\), then put Skarlo\\.exe")))
            << check;
        const sktest::ChildResult given = folder.Run("check-client \"" + folder.client() + "\"");
        // A folder is refused as a wrong argument, status 2, before a check begins. The DLL below
        // is a file, so there the checks run and the result is a failed check, status 1.
        EXPECT_EQ(given.exitCode, 2u);
        EXPECT_NE(given.err.find("Skarlo.exe\" is a folder, not a program file"), std::string::npos) << given.err;
    }
    {
        LoneSkctl console;
        // skctl.exe itself serves as the console program: copied under the client's name, it
        // differs from the client in what its header says.
        ASSERT_TRUE(console.ready() && console.AddLibraryAndClient("skctl.exe"));
        const std::string check = DoctorCheck(console.Run("--json doctor").out, "client\\.program");
        EXPECT_TRUE(std::regex_search(check, std::regex("^problem: a console program \\(.*\\): it has no message queue, "
                                                        "so SKControlStart's wait for it to become input-idle fails at "
                                                        "once, and SKControlStart terminates it and fails \\(CLIENT_NOT_IDLE\\)")))
            << check;
        EXPECT_EQ(check.find(" s ("), std::string::npos) << "no wait of seconds: " << check;
    }
    {
        LoneSkctl dll;
        // The DLL is named Skarlo.exe here, so what it is has to be read from its contents and not
        // from its name.
        ASSERT_TRUE(dll.ready() && dll.AddLibraryAndClient("SKControl.dll"));
        EXPECT_TRUE(std::regex_search(DoctorCheck(dll.Run("--json doctor").out, "client\\.program"),
                                      std::regex("^problem: .* is a DLL \\(")));
        const sktest::ChildResult checked = dll.Run("--json check-client \"" + dll.client() + "\"");
        EXPECT_EQ(checked.exitCode, 1u);
        // "ms" is null because nothing was launched that could be timed.
        EXPECT_TRUE(std::regex_search(checked.out, std::regex("\\{\"id\":\"gui\",\"verdict\":\"fail\",\"ms\":null,"
                                                              "\"detail\":\"a DLL \\(.*\\), not a program: it "
                                                              "cannot be launched\"\\}")))
            << checked.out;
    }
}

TEST(SkctlProgram, MissingLibraryIsOneClearLineAndExitStatusThree)
{
    LoneSkctl lone;
    ASSERT_TRUE(lone.ready());
    // `init` is a valid command that needs the library, so the failure has status 3, apart from
    // the 2 of usage errors.
    sktest::ChildResult r = lone.Run("init");
    EXPECT_EQ(r.exitCode, 3u);
    EXPECT_EQ(LineCount(r.err), 1) << r.err;
    EXPECT_NE(r.err.find("skctl: cannot load"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("SKControl.dll"), std::string::npos) << r.err;

    r = lone.Run("--json status ; init");
    EXPECT_EQ(r.exitCode, 3u);
    // The pattern has to match the whole output, so it also shows that the session ended at the
    // first command that needed the library: `status` carries the error and `init` gets no object.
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
    // Derived from the test's own pointer size, which has to match that of the skctl it copies. In
    // a 64-bit build the message says that a 64-bit skctl needs a 64-bit library, not a 32-bit
    // one.
    const std::string own = sizeof(void*) == 8 ? "64-bit" : "32-bit";
    EXPECT_NE(r.err.find("SKControl.dll: wrong architecture: this " + own + " skctl needs a " + own +
                         " SKControl.dll, not a " + (sizeof(void*) == 8 ? "32-bit" : "64-bit") +
                         " one or another kind of file (error 193); skctl doctor checks what the library needs\n"),
              std::string::npos)
        << r.err;
}

TEST(SkctlProgram, JsonGivesOneObjectPerCommand)
{
    // The inner quotes make "Radio 1" one argument. A name that is not listed is no error for
    // `init`: the object says "listed" false and the exit status stays 0.
    sktest::ChildResult r = sktest::RunChild(Skctl("--json init \"Radio 1\" ; status"));
    EXPECT_EQ(r.exitCode, 0u);
    // Whether the device manager lists "Radio 1" is false, or null when none is registered.
    EXPECT_TRUE(std::regex_match(r.out, std::regex("\\{\"command\":\"init\",\"ok\":true,\"device\":\"Radio 1\","
                                                   "\"listed\":(false|null)\\}\n"
                                                   "\\{\"command\":\"status\",\"ok\":true,\"running\":false,"
                                                   "\"elapsed_s\":[0-9]+\\.[0-9]{3},\"untracked_pids\":\\[[0-9,]*\\],"
                                                   "\"untracked\":\\[[^\n]*\\]\\}\n")))
        << r.out;
    // The same two commands with a bad one after them: their objects are missing, since the line
    // is checked to its end before it runs, with --json as without.
    r = sktest::RunChild(Skctl("--json init ; status ; bogus"));
    EXPECT_EQ(r.exitCode, 2u);
    EXPECT_EQ(r.out, "{\"command\":\"bogus\",\"ok\":false,\"error\":\"usage\",\"message\":\"unknown command "
                     "\\\"bogus\\\" (try: help)\"}\n")
        << "nothing of the line runs";
}

TEST(SkctlProgram, AtThePromptABadLineRunsNothingAndTheSessionGoesOn)
{
    skctltest::SkctlProcess skctl("", skctltest::SkctlProcess::Stdin::Console);
    ASSERT_TRUE(skctl.started());
    // Typing starts once the prompt is there, and the next line once the error is there, so that
    // the steps follow what skctl has done and not a guess at its speed.
    ASSERT_TRUE(skctl.WaitForOut("skctl> ")) << skctl.out() << skctl.err();
    ASSERT_TRUE(skctl.Type("init ; bogus\n"));
    ASSERT_TRUE(skctl.WaitForErr("bogus: unknown command")) << skctl.out() << skctl.err();
    ASSERT_TRUE(skctl.Type("wait 0\nquit\n"));
    EXPECT_EQ(skctl.Finish(20000), 0u) << "a typo at the prompt leaves the exit status";
    // Three prompts: at the start, after the bad line and after `wait`. Lines follow a prompt
    // directly because the typed text is echoed to the console and not to the pipe. `wait` had to
    // make the control object itself, which shows that the `init` of the bad line did not run.
    EXPECT_EQ(skctl.out(), "skctl> skctl> init: control object ready (device at index 0; made for wait, none existed)\n"
                           "wait: no client is running\nskctl> ");
    EXPECT_EQ(skctl.err(), "bogus: unknown command \"bogus\" (try: help)\n");
}

TEST(SkctlProgram, NamesAValueThatASampleDoubleDoesNotKnow)
{
    struct Case {
        const char* variable;
        const char* value;
        const char* command;
        std::string says;  // in the text report
    };
    // The doubles' own functions supply the expected words, so the test holds when these are
    // reworded and checks that skctl passes them on whole.
    const std::string modeProblem = sample::ClientBehaviourProblem("no-anwser", "");
    const std::string scriptProblem = sample::ClientBehaviourProblem("", "answer=0;bogus=1");
    const std::string faultProblem = sample::DeviceManagerFaultProblem("names-fial");
    const Case cases[] = {
        {"SKARLO_MODE", "no-anwser", "doctor", "\n  warning  client.environment: " + modeProblem + ": "},
        {"SKARLO_SCRIPT", "answer=0;bogus=1", "doctor", "\n  warning  client.environment: " + scriptProblem + ": "},
        {"DEVICE_MANAGER_FAULT", "names-fial", "doctor", "\n  warning  devicemanager.environment: " + faultProblem + ": "},
        {"SKARLO_MODE", "no-anwser", "check-client", "\ncheck-client: warning: " + modeProblem + ": "},
        {"SKARLO_SCRIPT", "answer=0;bogus=1", "check-client", "\ncheck-client: warning: " + scriptProblem + ": "},
        {"DEVICE_MANAGER_FAULT", "names-fial", "check-device-manager", "\ncheck-device-manager: warning: " + faultProblem + ": "},
        // A value the double knows is named with what it makes the double do.
        {"SKARLO_MODE", "no-answer", "doctor",
         "\n  ok       client.environment: SKARLO_MODE \"no-answer\": the sample client " +
             std::string(sample::FindByName(sample::CLIENT_MODES, "no-answer")->meaning) + "\n"},
        {"DEVICE_MANAGER_FAULT", "names-fail", "check-device-manager",
         "\ncheck-device-manager: DEVICE_MANAGER_FAULT \"names-fail\": the sample device manager: " +
             std::string(sample::FindByName(sample::DEVICE_MANAGER_FAULT_ROWS, "names-fail")->meaning) + "\n"},
    };
    for (const Case& c : cases) {
        // Set in this process and inherited by the skctl started below. It lives for one turn of
        // the loop, so the next case starts without it.
        skctltest::EnvironmentVariable set(c.variable, c.value);
        sktest::ChildResult r = sktest::RunChild(Skctl(c.command));
        EXPECT_NE(r.out.find(c.says), std::string::npos) << c.variable << "=" << c.value << " " << c.command << ":\n" << r.out;
        r = sktest::RunChild(Skctl(std::string("--json ") + c.command));
        // Read off the expected text: the cases with an unknown value expect a warning, the two
        // with a known value do not.
        const bool known = c.says.find("warning") == std::string::npos;
        const std::string check = std::string(c.variable) == "DEVICE_MANAGER_FAULT" ? "devicemanager" : "client";
        // The same finding has two shapes: in the doctor's report it is a check with a verdict,
        // "ok" or "warning", and in the two check commands an "environment" object with "known"
        // true or false.
        const std::string json = std::string(c.command) == "doctor"
                                     ? "{\"check\":\"" + check + ".environment\",\"verdict\":\"" + (known ? "ok" : "warning")
                                     : ",\"environment\":{\"variable\":\"" + std::string(c.variable) + "\",\"known\":" +
                                           (known ? "true" : "false") + ",\"message\":\"";
        EXPECT_NE(r.out.find(json), std::string::npos) << c.variable << "=" << c.value << " " << c.command << ": " << r.out;
    }
    // Nothing told, nothing said.
    sktest::ChildResult r = sktest::RunChild(Skctl("doctor"));
    // The variables of the loop are back as they were, so this holds as long as the environment
    // that the tests run in sets none of them.
    EXPECT_EQ(r.out.find(".environment: "), std::string::npos) << r.out;
    r = sktest::RunChild(Skctl("--json check-device-manager"));
    EXPECT_NE(r.out.find(",\"environment\":null"), std::string::npos) << r.out;
}
