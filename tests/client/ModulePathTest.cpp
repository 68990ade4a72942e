// The folder the client is launched from, cut from the library's path in a given code page.
#include "client/ModulePath.h"
#include "support/ImportHook.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

struct SplitCase {
    const char* path;
    UINT codePage;
    const char* directory;
};

// 0x95 0x5C is one double-byte character in code page 932 (its trail byte equals a backslash).
const SplitCase SPLIT_CASES[] = {
    {"C:\\Tools\\Ctl\\SKControl.dll", 1252, "C:\\Tools\\Ctl\\"},
    {"C:\\Tools\\Ctl\\SKControl.dll", 932, "C:\\Tools\\Ctl\\"},
    {"C:\\Ctl\\\x95\x5C.dll", 932, "C:\\Ctl\\"},
    {"C:\\Ctl\\\x95\x5C.dll", 1252, "C:\\Ctl\\\x95\\"},
    {"C:\\\x95\x5C\\SKControl.dll", 932, "C:\\\x95\x5C\\"},
    {"SKControl.dll", 1252, ""},
    {"SKControl.dll", 932, ""},
    {"\x95\x5C.dll", 932, ""},
    {"C:\\", 1252, "C:\\"},
    {"", 932, ""},
    // A lead byte with nothing after it stands alone; the backslash before it still counts.
    {"C:\\Ctl\\\x95", 932, "C:\\Ctl\\"},
};

}  // namespace

TEST(ModulePathTest, DirectoryIsEverythingUpToTheLastSeparatorCharacter)
{
    for (const SplitCase& c : SPLIT_CASES) {
        EXPECT_EQ(DirectoryOf(c.path, c.codePage), c.directory) << "path " << c.path << ", code page " << c.codePage;
        EXPECT_EQ(DirectoryLength(c.path, c.codePage), std::strlen(c.directory)) << c.path;
    }
}

TEST(ModulePathTest, OnlyTheGivenLengthIsRead)
{
    const char text[] = "C:\\Ctl\\SKControl.dll\\more";
    EXPECT_EQ(DirectoryOf(std::string_view(text, 20), 1252), "C:\\Ctl\\");
}

namespace {

// Both forms of the library's path as the system gives them: the ANSI one is the UTF-16 one
// converted with best fit (a look-alike letter, or "?" where none exists).
struct FormCase {
    const char* name;
    std::wstring widePath;
    std::string ansiPath;
    UINT codePage;
    ClientPathForm form;
};

std::wstring Repeat(const wchar_t* text, std::size_t times)
{
    std::wstring result;
    while (times-- != 0)
        result += text;
    return result;
}

}  // namespace

TEST(ModulePathTest, ClientPathFormIsAnsiOnlyWhenTheAnsiPathNamesTheLibraryExactly)
{
    // 表 (U+8868) is 0x95 0x5C and ソ (U+30BD) is 0x83 0x5C in code page 932: trail byte 0x5C.
    // 128 of them fill 256 bytes in code page 932 but only 128 UTF-16 units; an emoji (a surrogate
    // pair) is two units but one "?" in code page 1252.
    const std::wstring doubleByteFolder = L"C:\\" + Repeat(L"表", 128) + L"\\a.dll";
    std::string doubleByteAnsi = "C:\\";
    for (int i = 0; i < 128; ++i)
        doubleByteAnsi += "\x95\x5C";
    doubleByteAnsi += "\\a.dll";
    const std::wstring emojiFolder = L"C:\\" + Repeat(L"\U0001F600", 128) + L"\\a.dll";
    const std::string longest = "C:\\" + std::string(MAX_PATH - 1 - 3 - 6, 'a') + "\\a.dll";
    const FormCase cases[] = {
        {"ASCII", L"C:\\Tools\\Ctl\\SKControl.dll", "C:\\Tools\\Ctl\\SKControl.dll", 1252, ClientPathForm::Ansi},
        {"ASCII under 932", L"C:\\Tools\\Ctl\\SKControl.dll", "C:\\Tools\\Ctl\\SKControl.dll", 932,
         ClientPathForm::Ansi},
        {"Cyrillic under 1252", L"C:\\Тестовая папка\\SKControl.dll", "C:\\???????? ?????\\SKControl.dll", 1252,
         ClientPathForm::Wide},
        {"Cyrillic under 1251", L"C:\\Тест\\SKControl.dll", "C:\\\xD2\xE5\xF1\xF2\\SKControl.dll", 1251,
         ClientPathForm::Ansi},
        {"fullwidth x under 1252: best fit names the sibling xapp", L"C:\\ｘapp\\SKControl.dll",
         "C:\\xapp\\SKControl.dll", 1252, ClientPathForm::Wide},
        {"fullwidth x under 932: a character of its own", L"C:\\ｘapp\\SKControl.dll", "C:\\\x82\x98" "app\\SKControl.dll",
         932, ClientPathForm::Ansi},
        {"Latin-1 under 932: best fit names cafe", L"C:\\café\\SKControl.dll", "C:\\cafe\\SKControl.dll", 932,
         ClientPathForm::Wide},
        {"Latin-1 under 1252", L"C:\\café\\SKControl.dll", "C:\\caf\xE9\\SKControl.dll", 1252, ClientPathForm::Ansi},
        {"yen sign under 932: best fit makes a backslash", L"C:\\a¥b\\SKControl.dll", "C:\\a\\b\\SKControl.dll", 932,
         ClientPathForm::Wide},
        {"trail byte 0x5C in the folder under 932", L"C:\\表\\SKControl.dll", "C:\\\x95\x5C\\SKControl.dll", 932,
         ClientPathForm::Ansi},
        {"trail byte 0x5C in the file name under 932", L"C:\\Ctl\\ソ.dll", "C:\\Ctl\\\x83\x5C.dll", 932,
         ClientPathForm::Ansi},
        {"katakana under 1252", L"C:\\Ctl\\ソ\\SKControl.dll", "C:\\Ctl\\?\\SKControl.dll", 1252, ClientPathForm::Wide},
        {"the ANSI path names another file", L"C:\\Ctl\\SKControl.dll", "C:\\Other\\SKControl.dll", 1252,
         ClientPathForm::Wide},
        {"longest complete path", std::wstring(longest.begin(), longest.end()), longest, 1252, ClientPathForm::Ansi},
        // The cut ANSI form names a shorter folder; the complete UTF-16 one is used instead.
        {"ANSI form cut at MAX_PATH, UTF-16 form complete", doubleByteFolder, doubleByteAnsi.substr(0, MAX_PATH),
         932, ClientPathForm::Wide},
        {"ANSI form cut before MAX_PATH, where a double-byte character would not fit", doubleByteFolder,
         doubleByteAnsi.substr(0, MAX_PATH - 2), 932, ClientPathForm::Wide},
        {"UTF-16 form cut at MAX_PATH, ANSI form complete", emojiFolder.substr(0, MAX_PATH),
         "C:\\" + std::string(128, '?') + "\\a.dll", 1252, ClientPathForm::None},
        {"UTF-8 code page: ASCII", L"C:\\Tools\\Ctl\\SKControl.dll", "C:\\Tools\\Ctl\\SKControl.dll", CP_UTF8,
         ClientPathForm::Ansi},
        {"UTF-8 code page: Cyrillic converts exactly", L"C:\\Тест\\SKControl.dll",
         "C:\\\xD0\xA2\xD0\xB5\xD1\x81\xD1\x82\\SKControl.dll", CP_UTF8, ClientPathForm::Ansi},
        {"UTF-8 code page: a lone surrogate has no UTF-8 form", std::wstring(L"C:\\") + wchar_t(0xD800) + L"\\a.dll",
         "C:\\\xEF\xBF\xBD\\a.dll", CP_UTF8, ClientPathForm::Wide},
        {"UTF-8 code page: the ANSI path names another file", L"C:\\ｘapp\\SKControl.dll", "C:\\xapp\\SKControl.dll",
         CP_UTF8, ClientPathForm::Wide},
    };
    ASSERT_GT(doubleByteAnsi.size(), size_t(MAX_PATH));
    ASSERT_LT(doubleByteFolder.size(), size_t(MAX_PATH));
    for (const FormCase& c : cases)
        EXPECT_EQ(ChooseClientPathForm(c.widePath, c.ansiPath, c.codePage), c.form) << c.name;
}

TEST(ModulePathTest, ConversionWithoutBestFitMarksWhatTheCodePageLacks)
{
    struct Case {
        std::wstring text;
        UINT codePage;
        std::string converted;
        bool exact;
    } const cases[] = {
        {L"C:\\Ctl\\", 1252, "C:\\Ctl\\", true},
        {L"C:\\ｘapp\\", 1252, "C:\\?app\\", false},  // never the look-alike "xapp"
        {L"C:\\Тест\\", 1252, "C:\\????\\", false},
        {L"C:\\café\\", 932, "C:\\caf?\\", false},
        {L"C:\\表\\", 932, "C:\\\x95\x5C\\", true},
        {L"C:\\Тест\\", CP_UTF8, "C:\\\xD0\xA2\xD0\xB5\xD1\x81\xD1\x82\\", true},
        {L"", 1252, "", true},
    };
    for (const Case& c : cases) {
        bool exact = !c.exact;
        EXPECT_EQ(ToCodePageExactly(c.text, c.codePage, exact), c.converted) << c.codePage;
        EXPECT_EQ(exact, c.exact) << c.converted;
    }
}

namespace {

// WideCharToMultiByte of this program (the library's code is linked into it) as Windows answers
// for UTF-8: it refuses WC_NO_BEST_FIT_CHARS and a used-default pointer, where Wine accepts them.
class WindowsUtf8Conversion {
public:
    WindowsUtf8Conversion()
        : m_hook(::GetModuleHandleW(nullptr), "kernel32.dll", "WideCharToMultiByte",
                 [this](UINT codePage, DWORD flags, LPCWCH text, int length, LPSTR out, int size, LPCCH defaultChar,
                        LPBOOL usedDefault) {
                     if (codePage == CP_UTF8) {
                         ++m_utf8Calls;
                         if ((flags & ~DWORD(WC_ERR_INVALID_CHARS)) != 0 || defaultChar || usedDefault) {
                             ::SetLastError(flags != 0 ? ERROR_INVALID_FLAGS : ERROR_INVALID_PARAMETER);
                             return 0;
                         }
                     }
                     return m_hook.original()(codePage, flags, text, length, out, size, defaultChar, usedDefault);
                 })
    {
    }
    bool active() const { return m_hook.active(); }
    int utf8Calls() const { return m_utf8Calls; }

private:
    int m_utf8Calls = 0;
    sktest::ImportHook<decltype(&WideCharToMultiByte)> m_hook;
};

}  // namespace

TEST(ModulePathTest, UnderTheUtf8CodePageAnAsciiPathKeepsItsAnsiFormAsOnWindows)
{
    WindowsUtf8Conversion conversion;
    ASSERT_TRUE(conversion.active());
    BOOL usedDefault = FALSE;
    char probe[8];
    ASSERT_EQ(WideCharToMultiByte(CP_UTF8, WC_NO_BEST_FIT_CHARS, L"a", 1, probe, sizeof(probe), nullptr, &usedDefault), 0)
        << "the conversion refuses the best-fit flags for UTF-8, as Windows does";

    const std::wstring widePath = L"C:\\Tools\\Ctl\\SKControl.dll";
    const std::string ansiPath = "C:\\Tools\\Ctl\\SKControl.dll";
    bool exact = false;
    EXPECT_EQ(ToCodePageExactly(widePath, CP_UTF8, exact), ansiPath);
    EXPECT_TRUE(exact);
    EXPECT_EQ(ChooseClientPathForm(widePath, ansiPath, CP_UTF8), ClientPathForm::Ansi)
        << "an ASCII path is launched by its ANSI form";
    // A UTF-8 form that names the folder exactly is the ANSI form too; one that does not, is not.
    EXPECT_EQ(ChooseClientPathForm(L"C:\\Тест\\SKControl.dll", "C:\\\xD0\xA2\xD0\xB5\xD1\x81\xD1\x82\\SKControl.dll",
                                   CP_UTF8),
              ClientPathForm::Ansi);
    EXPECT_EQ(ChooseClientPathForm(L"C:\\ｘapp\\SKControl.dll", "C:\\xapp\\SKControl.dll", CP_UTF8),
              ClientPathForm::Wide);
    EXPECT_GT(conversion.utf8Calls(), 1) << "the decision converted through the intercepted call";
}

TEST(ModulePathTest, WideDirectoryIsEverythingUpToTheLastBackslash)
{
    EXPECT_EQ(DirectoryOf(std::wstring_view(L"C:\\Тестовая папка\\SKControl.dll")), L"C:\\Тестовая папка\\");
    EXPECT_EQ(DirectoryOf(std::wstring_view(L"C:\\表\\a.dll")), L"C:\\表\\");
    EXPECT_EQ(DirectoryOf(std::wstring_view(L"SKControl.dll")), L"");
}

TEST(ModulePathTest, TextIsCutOnlyBetweenCharacters)
{
    using namespace std::string_literals;
    struct Case {
        std::string text;
        std::size_t limit;
        UINT codePage;
        std::size_t cut;
    } const cases[] = {
        {"abc", 2, 1252, 2},
        {"abc", 5, 1252, 3},
        {"\x95\x5C\x95\x5C", 3, 932, 2},  // never between a lead byte and its trail byte
        {"\x95\x5C\x95\x5C", 4, 932, 4},
        {"a\x95\x5C", 2, 932, 1},
        {"\x95\x5C\x95\x5C", 3, 1252, 3},  // one byte a character in 1252
        {"\xD0\xA2\xD0\xB5", 3, CP_UTF8, 2},
        {"\xE3\x83\x86x", 2, CP_UTF8, 0},
        {"a\x95", 2, 932, 2},  // a lead byte that ends the text stands alone
    };
    for (const Case& c : cases)
        EXPECT_EQ(CutBetweenCharacters(c.text, c.limit, c.codePage), c.cut) << c.text << " at " << c.limit;

    const std::wstring emoji = L"a\U0001F600b";
    EXPECT_EQ(CutBetweenCharacters(emoji, 2), 1u) << "never between the two halves of a surrogate pair";
    EXPECT_EQ(CutBetweenCharacters(emoji, 3), 3u);
    EXPECT_EQ(CutBetweenCharacters(emoji, 9), 4u);
    EXPECT_EQ(CutBetweenCharacters(std::wstring_view(L"ab"), 0), 0u);
}
