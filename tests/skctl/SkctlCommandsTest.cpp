// skctl's pure text rules: commands split from arguments and lines, control characters, seconds,
// names, JSON, and the words it says of a library that did not load.
#include "LineParser.h"
#include "TextRules.h"
#include "Json.h"
#include "Text.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <ostream>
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
    // Inside quotes, backslashes before a quote read as a Windows command line reads them; others stay.
    const std::pair<const char*, const char*> quoted[] = {
        {R"(init "Say \"hi\" now")", R"(Say "hi" now)"},
        {R"(init "C:\Program Files\Skarlo\Skarlo.exe")", R"(C:\Program Files\Skarlo\Skarlo.exe)"},
        {R"(init "ends in \\")", R"(ends in \)"},
        {R"(init "a\\\"b")", R"(a\"b)"},
        {R"(init "\\\\")", R"(\\)"},
        {R"(init plain\word)", R"(plain\word)"},
    };
    for (const auto& [line, name] : quoted)
        EXPECT_EQ(skctl::ParseLine(line).commands, (std::vector<Command>{{"init", name}})) << line;
    EXPECT_EQ(skctl::ParseLine(R"(init "not \"closed)").error, R"(unclosed quote: "not \"closed (end it with "))")
        << "an escaped quote closes nothing";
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

TEST(SkctlCommands, FindsAndShowsControlCharacters)
{
    using namespace std::string_literals;
    struct Case {
        std::string text;
        long first;
        std::string shown;
    };
    const Case cases[] = {
        {"Wireless Mouse", -1, "Wireless Mouse"},
        {"a\0b"s, 0, "a<U+0000>b"},
        {"a\tb\x7f", 9, "a<U+0009>b<U+007F>"},
        {"line\n", 10, "line\n"},  // a line end is shown as itself, but is no part of a word
        {"Ger\xc3\xa4t", -1, "Ger\xc3\xa4t"},
        {"x\xc2\x9f\xc2\xa0", 0x9F, "x<U+009F>\xc2\xa0"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(skctl::FirstControlCharacter(c.text), c.first) << c.shown;
        EXPECT_EQ(skctl::ShowControlCharacters(c.text), c.shown);
    }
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
    // Every control character as its escape, C1 and the unit separator too, and a lone half of a
    // surrogate pair (as Utf8FromWide writes it) as its own escape; a pair stays itself.
    const std::string text = skctl::Utf8FromWide(L"\x1F\x7F\x85\x9F\xA0 \xD800 \xDFFF \xD83D\xDE00 \u0422");
    EXPECT_EQ(skctl::JsonEscape(text), "\\u001f\\u007f\\u0085\\u009f\xC2\xA0 \\ud800 \\udfff \xF0\x9F\x98\x80 \xD0\xA2");
    EXPECT_EQ(skctl::WideFromUtf8(text), L"\x1F\x7F\x85\x9F\xA0 \xD800 \xDFFF \xD83D\xDE00 \u0422") << "back whole";
    // In text, CR and LF of a value are shown alike.
    EXPECT_EQ(skctl::ShowControlCharacters("a\r\nb\x1F" + skctl::Utf8FromWide(L"\xDC00"), true),
              "a<U+000D><U+000A>b<U+001F><U+DC00>");
}


struct LoadCase {
    const char* name;
    unsigned long error;
    bool exists;
    bool sixtyFourBit;
    const char* text;
};

void PrintTo(const LoadCase& c, std::ostream* os) { *os << c.name; }

class SkctlLoadFailure : public testing::TestWithParam<LoadCase> {};

TEST_P(SkctlLoadFailure, SaysInWordsWhyTheLibraryDidNotLoad)
{
    const LoadCase& c = GetParam();
    EXPECT_EQ(skctl::LoadFailureText("C:\\x\\SKControl.dll", c.error, c.exists, c.sixtyFourBit), c.text);
}

INSTANTIATE_TEST_SUITE_P(
    Errors, SkctlLoadFailure,
    testing::Values(
        LoadCase{"no_file", ERROR_MOD_NOT_FOUND, false, false, "cannot load C:\\x\\SKControl.dll: no such file (error 126)"},
        LoadCase{"a_dependency_missing", ERROR_MOD_NOT_FOUND, true, false,
         "cannot load C:\\x\\SKControl.dll: a DLL that it needs cannot be found (error 126)"},
        LoadCase{"a_64_bit_library_for_32_bit_skctl", ERROR_BAD_EXE_FORMAT, true, false,
         "cannot load C:\\x\\SKControl.dll: wrong architecture: this 32-bit skctl needs a 32-bit SKControl.dll, "
         "not a 64-bit one or another kind of file (error 193)"},
        LoadCase{"a_32_bit_library_for_64_bit_skctl", ERROR_BAD_EXE_FORMAT, true, true,
         "cannot load C:\\x\\SKControl.dll: wrong architecture: this 64-bit skctl needs a 64-bit SKControl.dll, "
         "not a 32-bit one or another kind of file (error 193)"},
        LoadCase{"another_error", ERROR_ACCESS_DENIED, true, false, "cannot load C:\\x\\SKControl.dll (error 5)"}),
    [](const testing::TestParamInfo<LoadCase>& info) { return std::string(info.param.name); });
