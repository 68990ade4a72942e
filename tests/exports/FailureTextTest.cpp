// The description of a recorded failure, composed from the failure and a given system text: what
// it must say, and the garbled or misleading forms it must not take.
#include "common/FailureText.h"

#include "client/HeldClient.h"
#include "settings/RegSettings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Composes the ANSI text with a limit of `size` bytes and returns it, checking on the way that the
// returned length matches the terminated text and that the byte past the limit is untouched.
std::string Compose(const sk::Result& failure, const std::string& systemText, UINT codePage = 1252,
                    std::size_t size = 1024)
{
    // One element more than the composer is told of: the spare one keeps its pattern unless the
    // text runs over.
    std::vector<char> out(size + 1, '\x5A');
    const std::size_t length = ComposeFailureText(failure, systemText, out.data(), size, codePage);
    EXPECT_EQ(length, std::string(out.data()).size());
    EXPECT_EQ(out[size], '\x5A') << "written past the buffer";
    return out.data();
}

std::wstring ComposeWide(const sk::Result& failure, const std::wstring& systemText, UINT codePage = 1252,
                         std::size_t size = 1024)
{
    // Here size counts wchar_t units, not bytes, so the spare element sits at index size again.
    std::vector<wchar_t> out(size + 1, L'\x5A5A');
    const std::size_t length = ComposeFailureText(failure, systemText, out.data(), size, codePage);
    EXPECT_EQ(length, std::wstring(out.data()).size());
    EXPECT_EQ(out[size], L'\x5A5A') << "written past the buffer";
    return out.data();
}

const char* const CLIENT = "C:\\Ctl\\Skarlo.exe";

// Gives the expected bytes of a text in a code page. The length is passed explicitly, so no
// terminating zero is converted; a failed conversion gives an empty string.
std::string InCodePage(const std::wstring& text, UINT codePage)
{
    char bytes[512];
    const int length = WideCharToMultiByte(codePage, 0, text.data(), int(text.size()), bytes, sizeof(bytes), nullptr, nullptr);
    return std::string(bytes, length > 0 ? std::size_t(length) : 0);
}

sk::Result Client(sk::Cause cause, DWORD systemCode = 0)
{
    return sk::Result(cause, systemCode).Subject(CLIENT).ProcessId(440);
}

// A failure with the system's text for it, the pieces the composed text must hold, and the pieces
// that would make it misleading.
struct Case {
    const char* name;
    sk::Result failure;
    std::string systemText;
    std::vector<std::string> says;
    std::vector<std::string> neverSays;
};

TEST(FailureTextTest, SaysWhatHappenedAndNothingThatDidNot)
{
    const std::vector<Case> cases = {
        {"the system's insert filled with the file launched", Client(sk::Cause::CLIENT_LAUNCH, ERROR_BAD_EXE_FORMAT),
         "Bad EXE format for %1.",
         {std::string("(error 193: Bad EXE format for ") + CLIENT + ".)"},
         {"%1"}},
        {"an insert with a format of its own", Client(sk::Cause::CLIENT_LAUNCH, ERROR_BAD_EXE_FORMAT),
         "%1!s! is not a valid application.",
         {std::string("(error 193: ") + CLIENT + " is not a valid application.)"},
         {"%", "!s!"}},
        {"an insert with nothing to fill it dropped with its blank",
         sk::Result(sk::Cause::MODULE_PATH, 317), "Message 0x%1 not found in file %2.",
         {"(error 317: Message 0x not found in file.)"},
         {"%"}},
        {"an idle wait that ran out of time", Client(sk::Cause::CLIENT_NOT_IDLE, WAIT_TIMEOUT), "",
         {"C:\\Ctl\\Skarlo.exe (process id 440) did not become input-idle within 5000 ms", "terminated",
          "(error 258)"},
         {"failed"}},
        {"an idle wait that failed with a reason",
         Client(sk::Cause::CLIENT_NOT_IDLE, ERROR_ACCESS_DENIED).IdleWaitFailed(), "Access denied.",
         {"the wait for C:\\Ctl\\Skarlo.exe (process id 440) to become input-idle failed at once", "terminated",
          "(error 5: Access denied.)"},
         {"within", "no reason"}},
        {"an idle wait that failed without a reason", Client(sk::Cause::CLIENT_NOT_IDLE).IdleWaitFailed(), "",
         {"to become input-idle failed at once", "the system gave no reason", "console program"},
         {"within", "(error"}},
        {"a client that ended before any window answered", Client(sk::Cause::CLIENT_NO_WINDOW).Exited(3), "",
         {"C:\\Ctl\\Skarlo.exe (process id 440) ended with exit code 3 before any window answered"},
         {"runs on", "untracked"}},
        {"a client that runs on without an answering window", Client(sk::Cause::CLIENT_NO_WINDOW), "",
         {"C:\\Ctl\\Skarlo.exe (process id 440) runs on, untracked: no window of it answered"},
         {"ended"}},
        {"the first device not given", sk::Result(sk::Cause::DEVICE_NOT_FOUND, 0x80004005), "",
         {"the device manager did not give the first device of the device manager's list (0x80004005)"},
         {"gave no the"}},
        {"a named device not given", sk::Result(sk::Cause::DEVICE_NOT_FOUND, 0x80070490).Subject("Radio 1"), "",
         {"the device manager did not give device \"Radio 1\""},
         {}},
        {"a parameter id that names no setting", sk::Result(sk::Cause::INVALID_ARGUMENT).ParamId(-1), "",
         {"parameter id -1 names no setting (the ids run from 0 to "},
         {"pointer", "NULL"}},
        {"a NULL pointer argument", sk::Result(sk::Cause::INVALID_ARGUMENT).Argument("pValue"), "",
         {"the pointer argument pValue is NULL"},
         {"parameter id"}},
        {"an allocation that failed in a named call", sk::Result(sk::Cause::OUT_OF_MEMORY).FailedCall("SysAllocStringLen"),
         "",
         {"an allocation inside the library failed (SysAllocStringLen)"},
         {}},
        {"a call that is not supported, in its own words",
         sk::Result(sk::Cause::NOT_SUPPORTED).Message("SKControlGetStatus is reserved"), "",
         {"SKControlGetStatus is reserved"},
         {"failed"}},
        {"a text where a number belongs",
         sk::Result(sk::Cause::SETTING_TYPE).Subject("LocateServiceTimeout").TypeFound(REG_SZ, REG_DWORD).DataSize(5), "",
         {"\"LocateServiceTimeout\"", "has type REG_SZ, not REG_DWORD"},
         {"error", "234"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string text = Compose(c.failure, c.systemText);
        for (const std::string& part : c.says)
            EXPECT_NE(text.find(part), std::string::npos) << "\"" << text << "\" lacks \"" << part << "\"";
        for (const std::string& part : c.neverSays)
            EXPECT_EQ(text.find(part), std::string::npos) << "\"" << text << "\" holds \"" << part << "\"";
    }
}

// A subject recorded in UTF-16 is shown exactly by the UTF-16 text, and by the ANSI text as the
// code page holds it: its default character, never a look-alike ("ｘapp" is not "xapp").
TEST(FailureTextTest, AUtf16SubjectIsExactInTheUtf16TextAndWithoutBestFitInTheAnsiText)
{
    const std::wstring client = L"C:\\Тест\\ｘapp\\Skarlo.exe";
    const sk::Result launch =
        sk::Result(sk::Cause::CLIENT_LAUNCH, ERROR_BAD_EXE_FORMAT).Subject(client).Message("its folder's name is outside the ANSI code page");
    EXPECT_EQ(Compose(launch, "Bad EXE format for %1."),
              "cannot launch C:\\????\\?app\\Skarlo.exe: its folder's name is outside the ANSI code page (error 193: "
              "Bad EXE format for C:\\????\\?app\\Skarlo.exe.)");
    EXPECT_EQ(ComposeWide(launch, L"Bad EXE format for %1."),
              L"cannot launch " + client + L": its folder's name is outside the ANSI code page (error 193: Bad EXE format for " +
                  client + L".)");
    // Under 932 the Cyrillic letters are characters of the code page, the fullwidth x is too.
    EXPECT_EQ(Compose(launch, "", 932), "cannot launch " + InCodePage(client, 932) + ": its folder's name is outside the ANSI code page (error 193)");

    const sk::Result device = sk::Result(sk::Cause::DEVICE_NOT_FOUND, 0x80070490).Subject(std::wstring(L"Гарнитура"));
    EXPECT_NE(ComposeWide(device, L"").find(L"did not give device \"Гарнитура\""), std::wstring::npos);
    EXPECT_NE(Compose(device, "").find("did not give device \"?????????\""), std::string::npos);

    // An ANSI subject in the UTF-16 text: converted from the code page it was given in.
    const sk::Result ansiDevice = sk::Result(sk::Cause::DEVICE_NOT_FOUND, 0x80070490).Subject("Ger\xE4t");
    EXPECT_NE(ComposeWide(ansiDevice, L"").find(L"device \"Gerät\""), std::wstring::npos);
    EXPECT_NE(Compose(ansiDevice, "").find("device \"Ger\xE4t\""), std::string::npos) << "the host's bytes as given";
}

// The texts convert a subject of the other form in pieces of 128 units: one longer than a piece
// reads whole and in order, in the UTF-16 text from an ANSI subject and in the ANSI text from a
// UTF-16 one (a launch from a long folder, a long device name).
TEST(FailureTextTest, ASubjectLongerThanOnePieceIsConvertedWhole)
{
    const std::string client = "C:\\" + std::string(140, 'a') + "\\Skarlo.exe";
    const std::string device = "Ger\xE4t " + std::string(190, 'g') + "\xE4";
    const std::wstring deviceWide = L"Ger\u00E4t " + std::wstring(190, L'g') + L"\u00E4";
    ASSERT_GT(client.size(), 128u);
    struct Row {
        const char* name;
        sk::Result failure;
        std::string ansi;
        std::wstring wide;
    };
    const Row rows[] = {
        {"a launch from a long folder", sk::Result(sk::Cause::CLIENT_LAUNCH, ERROR_FILE_NOT_FOUND).Subject(client),
         "cannot launch " + client + " (error 2)", L"cannot launch " + std::wstring(client.begin(), client.end()) + L" (error 2)"},
        {"a long ANSI device name", sk::Result(sk::Cause::DEVICE_NOT_FOUND, 0x80070490).Subject(device),
         "the device manager did not give device \"" + device + "\" (0x80070490)",
         L"the device manager did not give device \"" + deviceWide + L"\" (0x80070490)"},
        {"a long UTF-16 device name", sk::Result(sk::Cause::DEVICE_NOT_FOUND, 0x80070490).Subject(deviceWide),
         "the device manager did not give device \"" + device + "\" (0x80070490)",
         L"the device manager did not give device \"" + deviceWide + L"\" (0x80070490)"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(Compose(row.failure, ""), row.ansi);
        EXPECT_EQ(ComposeWide(row.failure, L""), row.wide);
    }
}

TEST(FailureTextTest, ACutTextNeverEndsInsideACharacterAndTakesNothingAfterTheCut)
{
    // Under 932 each 表 is two bytes, whose second equals a backslash: a cut inside one would end
    // the text on a lead byte (a broken character) or on what reads as a separator.
    const std::wstring folder = L"C:\\表表表表表表\\Skarlo.exe";
    const sk::Result launch = sk::Result(sk::Cause::CLIENT_LAUNCH, ERROR_FILE_NOT_FOUND).Subject(folder);
    // The uncut text, against which each cut is compared as a prefix.
    const std::string whole = Compose(launch, "", 932);
    const std::string start = "cannot launch C:\\";
    // Fixes the bytes the sizes below count on: the folder's characters follow the start directly,
    // two bytes each.
    ASSERT_EQ(whole.substr(0, start.size() + 4), start + "\x95\x5C\x95\x5C");
    for (std::size_t size = start.size() + 1; size <= start.size() + 6; ++size) {
        SCOPED_TRACE(size);
        const std::string cut = Compose(launch, "", 932, size);
        // One byte of size goes to the terminating zero; the rest is rounded down to pairs. With
        // size four above the start's length, 3 bytes are free and 2 are used.
        const std::size_t expected = start.size() + ((size - 1 - start.size()) / 2) * 2;  // whole characters only
        EXPECT_EQ(cut, whole.substr(0, expected));
    }

    // In UTF-16 a character beyond the basic plane is two units: never one of them alone.
    const std::wstring emoji = L"C:\\\U0001F600\U0001F600\\Skarlo.exe";
    const sk::Result wideLaunch = sk::Result(sk::Cause::CLIENT_LAUNCH, ERROR_FILE_NOT_FOUND).Subject(emoji);
    const std::wstring wideStart = L"cannot launch C:\\";
    // Leaves room for 0 to 4 units after the start, so the kept lengths are 0, 0, 2, 2 and 4.
    for (std::size_t size = wideStart.size() + 1; size <= wideStart.size() + 5; ++size) {
        SCOPED_TRACE(size);
        const std::wstring cut = ComposeWide(wideLaunch, L"", 1252, size);
        EXPECT_EQ(cut.size(), wideStart.size() + ((size - 1 - wideStart.size()) / 2) * 2);
        EXPECT_EQ(cut, ComposeWide(wideLaunch, L"").substr(0, cut.size()));
    }

    // Once a character did not fit, a shorter piece after it is not taken either.
    const sk::Result setting = sk::Result(sk::Cause::SETTING_MISSING, ERROR_FILE_NOT_FOUND).Subject("\x95\x5C");
    const std::string settingStart = "setting \"";
    // One byte is free after the start. The two-byte character does not fit, and the closing
    // quote, which would, must not be put in its place.
    EXPECT_EQ(Compose(setting, "", 932, settingStart.size() + 2), settingStart);
}

// Every cut of a text ends between two characters, inside the system's words too: a double-byte
// character of code page 932, a pair of UTF-16 surrogates.
TEST(FailureTextTest, EveryCutOfTheSystemsTextEndsBetweenCharacters)
{
    const sk::Result launch = sk::Result(sk::Cause::CLIENT_LAUNCH, ERROR_FILE_NOT_FOUND).Subject("C:\\Ctl\\Skarlo.exe");
    const std::wstring japanese = L"指定された ファイルが見つかりません。%2 (%1)";
    const std::wstring words = japanese + L" \U0001F600\U0001F600 \U0001F600";
    const std::string ansiWords = InCodePage(japanese, 932);
    ASSERT_EQ(ansiWords.find('?'), std::string::npos) << "every character of the system's text is one of 932";
    const std::string whole = Compose(launch, ansiWords, 932);
    const std::wstring wideWhole = ComposeWide(launch, words, 932);
    ASSERT_NE(whole.find(InCodePage(L"ファイルが見つかりません。 (C:\\Ctl\\Skarlo.exe)", 932)), std::string::npos) << whole;
    ASSERT_NE(wideWhole.find(L"\U0001F600 \U0001F600)"), std::wstring::npos);
    for (std::size_t size = 1; size <= whole.size() + 1; ++size) {
        SCOPED_TRACE(size);
        const std::string cut = Compose(launch, ansiWords, 932, size);
        EXPECT_EQ(cut, whole.substr(0, cut.size())) << "a start of the whole text";
        EXPECT_GE(cut.size() + 2, std::min(size, whole.size() + 1)) << "no more than one character dropped";
        EXPECT_GT(MultiByteToWideChar(932, MB_ERR_INVALID_CHARS, cut.data(), int(cut.size()), nullptr, 0) +
                      int(cut.empty()), 0)
            << "ends inside a double-byte character (error " << GetLastError() << ")";
    }
    for (std::size_t size = 1; size <= wideWhole.size() + 1; ++size) {
        SCOPED_TRACE(size);
        const std::wstring cut = ComposeWide(launch, words, 932, size);
        EXPECT_EQ(cut, wideWhole.substr(0, cut.size())) << "a start of the whole text";
        EXPECT_GE(cut.size() + 2, std::min(size, wideWhole.size() + 1)) << "no more than one character dropped";
        EXPECT_TRUE(cut.empty() || cut.back() < 0xD800 || cut.back() > 0xDBFF) << "ends on half a surrogate pair";
    }
}

TEST(FailureTextTest, LengthsAreGivenInTheUnitThatWasExceeded)
{
    const sk::Result ansiTooLong =
        sk::Result(sk::Cause::SETTING_TOO_LONG, ERROR_MORE_DATA).Subject("Branding").TypeFound(REG_SZ, REG_SZ).DataSize(301);
    EXPECT_NE(Compose(ansiTooLong, "").find("holds 301 bytes: more than 259 bytes and the terminating zero"),
              std::string::npos)
        << Compose(ansiTooLong, "");
    sk::Result wideTooLong = ansiTooLong;
    wideTooLong.Unit(UTF16_TEXT_UNIT);
    EXPECT_NE(ComposeWide(wideTooLong, L"").find(
                  L"holds 301 UTF-16 characters: more than 259 UTF-16 characters and the terminating zero"),
              std::wstring::npos);

    const sk::Result modulePath =
        sk::Result(sk::Cause::MODULE_PATH, ERROR_INSUFFICIENT_BUFFER).Subject(std::wstring(L"C:\\") + std::wstring(300, L'п'));
    const std::wstring text = ComposeWide(modulePath, L"");
    EXPECT_NE(text.find(L"its UTF-16 form is longer than 259 characters: C:\\ппп"), std::wstring::npos);
    EXPECT_NE(text.find(L"п..."), std::wstring::npos) << "the subject is kept to 259 characters and marked as cut";
}

TEST(FailureTextTest, ATextOutsideTheCodePageNamesTheSettingTheCodePageAndTheUtf16Read)
{
    // The code page given here must reappear in the text as a number, and the failure carries no
    // system status to show.
    const sk::Result failure = SettingCodePageFailure(1252).Subject("Branding");
    const std::string text = Compose(failure, "");
    EXPECT_NE(text.find("setting \"Branding\" under HKEY_LOCAL_MACHINE\\SOFTWARE\\Quorvane\\Skarlo"), std::string::npos)
        << text;
    EXPECT_NE(text.find("the ANSI code page (1252) cannot hold exactly; SKControlGetParamW reads it"), std::string::npos)
        << text;
    EXPECT_EQ(text.find("(error"), std::string::npos) << "no system status: " << text;
}

}  // namespace

TEST(FailureTextTest, ASubjectLongerThanItsRoomIsMarkedAsCut)
{
    // Three characters, 245 and a separator make 249; the ten of Skarlo.exe bring whole to exactly
    // 259.
    const std::string folder = "C:\\" + std::string(245, 'd') + "\\";
    const std::string whole = folder + "Skarlo.exe";          // 259 characters: fits
    const std::string longer = folder + "x\\" + "Skarlo.exe";  // 261: cut to 259
    // Ties the lengths above to the subject's capacity: if that size changes, the test stops here
    // before the cut is judged on wrong lengths.
    ASSERT_EQ(whole.size(), sk::Result::SUBJECT_SIZE - 1);
    const sk::Result fits = sk::Result(sk::Cause::CLIENT_LAUNCH, ERROR_INVALID_NAME).Subject(whole);
    EXPECT_EQ(Compose(fits, "").find("(cut short)"), std::string::npos) << Compose(fits, "");
    EXPECT_NE(Compose(fits, "").find(whole + " (error 123)"), std::string::npos) << Compose(fits, "");

    const sk::Result cut = sk::Result(sk::Cause::CLIENT_LAUNCH, ERROR_INVALID_NAME).Subject(longer);
    // The first 259 characters, then the mark; the two that fell off are not shown.
    EXPECT_NE(Compose(cut, "").find(longer.substr(0, whole.size()) + "... (cut short)"), std::string::npos)
        << Compose(cut, "");
    // The path is plain ASCII, so widening it character by character gives the same text in
    // UTF-16.
    const sk::Result wideCut =
        sk::Result(sk::Cause::CLIENT_LAUNCH, ERROR_INVALID_NAME).Subject(std::wstring(longer.begin(), longer.end()));
    const std::wstring kept(longer.begin(), longer.begin() + static_cast<std::ptrdiff_t>(whole.size()));
    EXPECT_NE(ComposeWide(wideCut, L"").find(kept + L"... (cut short)"), std::wstring::npos);
}
