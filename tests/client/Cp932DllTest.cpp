// The library under code page 932. It finds its folder by walking its own path as text of that code page:
// loaded as 表.dll (bytes 0x95 0x5C) under code page 932, it launches the client beside that file.
// And a folder of Japanese characters whose ANSI path is too long for MAX_PATH (two bytes per
// character) while its UTF-16 path is not: the client is launched by the UTF-16 path.
#include "ClientHarness.h"
#include "settings/ParamExpectations.h"
#include "support/CodePage.h"
#include "support/ExportCall.h"
#include "support/ImportHook.h"
#include "support/Registry.h"
#include "support/SkDll.h"
#include "support/TestPaths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace clienttest;
using sktest::ScratchFolder;
using sktest::SkDll;

namespace {

// 表 in code page 932: a lead byte and a trail byte that equals a backslash.
const std::string DOUBLE_BYTE_NAME = "\x95\x5C";

class Cp932Folder {
public:
    Cp932Folder() : m_folder(sktest::ExeFolder() + "cp932-" + std::to_string(GetCurrentProcessId()) + "\\")
    {
        CreateDirectoryA(m_folder.c_str(), nullptr);
        m_ok = CopyFileA(SkDll::DefaultPath().c_str(), dllPath().c_str(), FALSE) &&
               CopyFileA(ClientExePath().c_str(), (m_folder + "Skarlo.exe").c_str(), FALSE);
    }
    ~Cp932Folder()
    {
        DeleteFileA(dllPath().c_str());
        DeleteFileA((m_folder + "Skarlo.exe").c_str());
        RemoveDirectoryA(m_folder.c_str());
    }
    bool ok() const { return m_ok; }
    const std::string& folder() const { return m_folder; }
    std::string dllPath() const { return m_folder + DOUBLE_BYTE_NAME + ".dll"; }

private:
    std::string m_folder;
    bool m_ok = false;
};

}  // namespace

TEST(Cp932DllTest, TrailByteBackslashInTheLibraryNameIsNoSeparator)
{
    SK_SKIP_UNLESS_ANSI_CODE_PAGE(932);
    Cp932Folder files;
    ASSERT_TRUE(files.ok()) << files.dllPath();
    ClientLog log;
    ClientEnvironment environment("normal", log.path());
    {
        SkDll dll(files.dllPath());
        ASSERT_TRUE(dll.loaded()) << files.dllPath();
        char loadedAs[MAX_PATH] = "";
        GetModuleFileNameA(dll.module(), loadedAs, MAX_PATH);
        ASSERT_NE(std::string(loadedAs).find(DOUBLE_BYTE_NAME + ".dll"), std::string::npos)
            << "the system reports the name with its double-byte character: " << loadedAs;

        LaunchRecorder recorder(dll.module());
        ASSERT_TRUE(recorder.active());
        ASSERT_SK_OK(dll, Init(nullptr));
        EXPECT_SK_OK(dll, Start());
        ASSERT_EQ(recorder.launches().size(), 1u);
        EXPECT_EQ(recorder.launches()[0].application, files.folder() + "Skarlo.exe");
        EXPECT_EQ(recorder.launches()[0].directory, files.folder());
        EXPECT_SK_OK(dll, Stop());
        EXPECT_EQ(ExitCodeAfterEnd(recorder.launches()[0].ownProcess), 0u);
    }
}

namespace {

std::wstring Repeat(const std::wstring& text, std::size_t times)
{
    std::wstring result;
    while (times-- != 0)
        result += text;
    return result;
}

std::string InCodePage932(const std::wstring& text)
{
    std::string bytes(text.size() * 2 + 1, '\0');
    const int length =
        WideCharToMultiByte(932, 0, text.data(), int(text.size()), bytes.data(), int(bytes.size()), nullptr, nullptr);
    bytes.resize(length > 0 ? std::size_t(length) : 0);
    return bytes;
}

std::wstring ImagePath(HANDLE process)
{
    wchar_t path[MAX_PATH] = {};
    DWORD size = MAX_PATH;
    return QueryFullProcessImageNameW(process, 0, path, &size) ? std::wstring(path, size) : std::wstring();
}

bool Exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// 144 Japanese characters of the library's path below the scratch folder, in two folders of 72
// (a Linux file name holds at most 255 bytes, and each is 3 in UTF-8), and a decoy client in each
// folder that a wrong reading of the path would launch from.
struct LongFolderCase {
    const char* name;
    std::wstring first;   // the outer folder
    std::wstring second;  // the library's own folder, inside the first
    std::wstring twin;    // the look-alike of `second` that best fit makes; empty: none
};

}  // namespace

TEST(Cp932DllTest, LongJapaneseFolderLaunchesByItsUtf16PathAndNothingElse)
{
    SK_SKIP_UNLESS_ANSI_CODE_PAGE(932);
    const std::wstring kana = L"日本語のフォルダ";  // 8 characters, each two bytes in code page 932
    // GetModuleFileNameA cuts between characters, so where the cut falls (an even or an odd number
    // of bytes after the scratch folder) decides whether it reports a full buffer: both are tried.
    const LongFolderCase cases[] = {
        {"144 characters of the code page", Repeat(kana, 9), Repeat(kana, 9), L""},
        {"144 characters of the code page, cut one byte later", L"a" + Repeat(kana, 9), Repeat(kana, 9), L""},
        // é is outside 932, whose best fit makes it e: the ANSI path names the twin.
        {"143 of the code page and one best fit", Repeat(kana, 9), Repeat(kana, 8) + L"日本語のフォルé",
         Repeat(kana, 8) + L"日本語のフォルe"},
        {"143 of the code page and one best fit, cut one byte later", L"a" + Repeat(kana, 9),
         Repeat(kana, 8) + L"日本語のフォルé", Repeat(kana, 8) + L"日本語のフォルe"},
    };
    for (const LongFolderCase& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchFolder scratch(L"cp932-long-");
        const std::wstring outer = scratch.Folder(c.first);
        const std::wstring folder = scratch.Folder(c.first + L"\\" + c.second);
        const std::wstring library = folder + L"SKControl.dll";
        ASSERT_TRUE(scratch.Copy(L"SKControl.dll", folder, L"SKControl.dll"));
        ASSERT_TRUE(scratch.Copy(L"Skarlo.exe", folder, L"Skarlo.exe"));
        // What makes the case: complete in UTF-16, too long for MAX_PATH in code page 932.
        ASSERT_LT(library.size(), std::size_t(MAX_PATH));
        ASSERT_GE(InCodePage932(library).size(), std::size_t(MAX_PATH));
        std::vector<std::wstring> decoys = {outer, scratch.root()};
        if (!c.twin.empty())
            decoys.push_back(scratch.Folder(c.first + L"\\" + c.twin));
        for (const std::wstring& decoy : decoys)
            ASSERT_TRUE(scratch.Copy(L"DecoyClient.exe", decoy, L"Skarlo.exe"));

        ClientLog log;
        ClientEnvironment environment("normal", log.path());
        {
            SkDll dll(library);
            ASSERT_TRUE(dll.loaded());
            char ansiPath[MAX_PATH] = "";
            const DWORD ansiLength = GetModuleFileNameA(dll.module(), ansiPath, MAX_PATH);
            EXPECT_NE(std::string(ansiPath, ansiLength), InCodePage932(library)) << "the system's ANSI path is cut short";
            LaunchRecorder recorder(dll.module());
            ASSERT_TRUE(recorder.active() && recorder.wideActive());
            ASSERT_EQ(dll->Init(nullptr), 0);
            skcontrol::LastFailure failure;
            ASSERT_EQ(dll->Start(), 0) << (skcontrol::ReadLastFailure(*dll, failure) ? failure.text : "");
            ASSERT_EQ(recorder.launches().size(), 1u);
            const Launch& launch = recorder.launches()[0];
            EXPECT_TRUE(launch.wide);
            EXPECT_EQ(launch.wideApplication, folder + L"Skarlo.exe");
            EXPECT_EQ(launch.wideDirectory, folder);
            EXPECT_EQ(ImagePath(launch.ownProcess), folder + L"Skarlo.exe");
            int done = -1;
            EXPECT_EQ(dll->IsDone(&done), 0);
            EXPECT_EQ(done, 0);
            EXPECT_EQ(dll->Stop(), 0);
            EXPECT_EQ(ExitCodeAfterEnd(launch.ownProcess), 0u) << "the client ended by its shutdown message";
        }
        for (const std::wstring& decoy : decoys)
            EXPECT_FALSE(Exists(decoy + L"decoy-ran")) << "a decoy ran: " << sktest::ToAnsi(decoy);
    }
}

TEST(Cp932DllTest, LongJapaneseFolderWithoutAClientIsNamedWholeInUtf16AndUncutInAnsi)
{
    SK_SKIP_UNLESS_ANSI_CODE_PAGE(932);
    const std::wstring kana = L"日本語のフォルダ";
    ScratchFolder scratch(L"cp932-long-");
    const std::wstring folder = scratch.Folder(Repeat(kana, 9)) + Repeat(kana, 9);
    scratch.Folder(Repeat(kana, 9) + L"\\" + Repeat(kana, 9));
    ASSERT_TRUE(scratch.Copy(L"SKControl.dll", folder + L"\\", L"SKControl.dll"));
    SkDll dll(folder + L"\\SKControl.dll");
    ASSERT_TRUE(dll.loaded());
    ASSERT_EQ(dll->Init(nullptr), 0);
    ASSERT_EQ(dll->Start(), 1);

    skcontrol::WideLastFailure wide;
    ASSERT_TRUE(skcontrol::ReadLastFailure(*dll, wide));
    EXPECT_EQ(wide.cause, SKCONTROL_CAUSE_CLIENT_LAUNCH);
    EXPECT_EQ(wide.text.find(L"cannot launch " + folder + L"\\Skarlo.exe (error 2"), 0u) << sktest::ToAnsi(wide.text);

    // The ANSI text holds the whole path in code page 932, and a cut of it ends between characters.
    const std::string ansiPath = InCodePage932(folder + L"\\Skarlo.exe");
    char text[1024] = {};
    ASSERT_EQ(dll->GetLastFailure(nullptr, nullptr, text, sizeof(text)), 0);
    EXPECT_EQ(std::string(text).find("cannot launch " + ansiPath + " (error 2"), 0u);
    const std::string start = "cannot launch " + InCodePage932(scratch.root());
    for (int cut : {0, 1}) {
        SCOPED_TRACE(cut);
        char shorter[512];
        std::fill(std::begin(shorter), std::end(shorter), '\x5A');
        const int size = int(start.size()) + 2 + cut;  // room for one double-byte character and a half
        ASSERT_EQ(dll->GetLastFailure(nullptr, nullptr, shorter, size), 0);
        EXPECT_EQ(std::string(shorter), std::string(text).substr(0, start.size() + (cut == 0 ? 0 : 2)));
    }
}

namespace {

// The id of a text setting, from the table every test takes the settings from.
int FirstTextSetting()
{
    for (int id = 0; id < sktest::PARAM_COUNT; ++id)
        if (sktest::EXPECTED_PARAMS[id].isText)
            return id;
    return -1;
}

}  // namespace

// Latin-1 letters are no characters of 932, though each is one UTF-16 unit below 0x100: the ANSI
// read would give their best fit (é as e, ¥ as a backslash), so it refuses them, and the UTF-16
// read gives them exactly. A text of the code page itself comes byte for byte.
TEST(Cp932DllTest, LatinOneTextIsRefusedByTheAnsiReadAndExactInUtf16)
{
    SK_SKIP_UNLESS_ANSI_CODE_PAGE(932);
    const int id = FirstTextSetting();
    ASSERT_GE(id, 0);
    const char* const name = sktest::EXPECTED_PARAMS[id].name;
    sktest::TestKey key(sktest::CLIENT_SETTINGS_KEY);
    ASSERT_TRUE(key.ok());
    SkDll dll;
    ASSERT_TRUE(dll.loaded());
    ASSERT_SK_OK(dll, Init(nullptr));
    const struct {
        const char* name;
        std::wstring text;
    } rows[] = {{"cafe with an e acute", L"caf\u00E9"}, {"a yen sign", L"\u00A5100"}, {"e acute and a kanji", L"\u00E9\u8868"}};
    for (const auto& [rowName, text] : rows) {
        SCOPED_TRACE(rowName);
        ASSERT_TRUE(key.SetWideString(name, text));
        char ansi[sktest::PARAM_BUFFER_SIZE];
        std::memset(ansi, 0x5A, sizeof(ansi));
        EXPECT_EQ(dll->GetParam(id, ansi), 1) << "read as \"" << std::string(ansi, strnlen(ansi, sizeof(ansi))) << "\"";
        EXPECT_TRUE(std::all_of(ansi, ansi + sizeof(ansi), [](char c) { return c == 0x5A; })) << "nothing written";
        skcontrol::LastFailure failure;
        EXPECT_TRUE(skcontrol::ReadLastFailure(*dll, failure));
        EXPECT_EQ(failure.cause, SKCONTROL_CAUSE_SETTING_CODE_PAGE) << failure.text;
        EXPECT_NE(failure.text.find("the ANSI code page (932) cannot hold exactly"), std::string::npos) << failure.text;

        wchar_t wide[SKCONTROL_TEXT_BUFFER_SIZE] = {};
        EXPECT_EQ(dll->GetParamW(id, wide), 0);
        EXPECT_EQ(std::wstring(wide), text);
    }

    ASSERT_TRUE(key.SetWideString(name, L"\u8868 cafe\\"));
    char ansi[sktest::PARAM_BUFFER_SIZE] = {};
    EXPECT_SK_OK(dll, GetParam(id, ansi));
    EXPECT_EQ(std::string(ansi), DOUBLE_BYTE_NAME + " cafe\\");
}

// FormatMessage's types with its va_list pointer as the plain pointer it is: the 64-bit va_list
// type carries an attribute that a template argument would drop.
using FormatMessageAFn = DWORD(WINAPI*)(DWORD, LPCVOID, DWORD, DWORD, LPSTR, DWORD, void*);
using FormatMessageWFn = DWORD(WINAPI*)(DWORD, LPCVOID, DWORD, DWORD, LPWSTR, DWORD, void*);

// The system's text of a failure in the words of a Japanese system: every cut that the host's
// buffer makes ends between characters, in the ANSI text (no lone lead byte) as in the UTF-16 one
// (no half of a surrogate pair, which a system text may hold).
TEST(Cp932DllTest, AFailureTextCutInsideTheSystemsWordsEndsBetweenCharacters)
{
    SK_SKIP_UNLESS_ANSI_CODE_PAGE(932);
    const std::wstring words = L"\u6307\u5B9A\u3055\u308C\u305F\u30D5\u30A1\u30A4\u30EB\u304C\u3042\u308A\u307E\u305B\u3093\u3002";
    const std::string ansiWords = InCodePage932(words);
    const std::wstring wideWords = words + L" \U0001F600\U0001F600";
    auto fill = [](const auto& text, auto* buffer, DWORD size) -> DWORD {
        if (size <= text.size())
            return 0;
        std::copy(text.begin(), text.end(), buffer);
        buffer[text.size()] = 0;
        return DWORD(text.size());
    };
    SkDll dll;
    ASSERT_TRUE(dll.loaded());
    sktest::ImportHook<FormatMessageAFn> ansiText(
        dll.module(), "kernel32.dll", "FormatMessageA",
        [&](DWORD, LPCVOID, DWORD, DWORD, LPSTR buffer, DWORD size, void*) { return fill(ansiWords, buffer, size); });
    sktest::ImportHook<FormatMessageWFn> wideText(
        dll.module(), "kernel32.dll", "FormatMessageW",
        [&](DWORD, LPCVOID, DWORD, DWORD, LPWSTR buffer, DWORD size, void*) { return fill(wideWords, buffer, size); });
    ASSERT_TRUE(ansiText.active() && wideText.active());
    sktest::TestKey key(sktest::CLIENT_SETTINGS_KEY);
    ASSERT_TRUE(key.ok());
    ASSERT_SK_OK(dll, Init(nullptr));
    DWORD number = 0;
    ASSERT_EQ(dll->GetParam(0, &number), 1);  // missing: error 2, with the system's words

    char whole[1024] = {};
    ASSERT_EQ(dll->GetLastFailure(nullptr, nullptr, whole, sizeof(whole)), 0);
    ASSERT_NE(std::string(whole).find("(error 2: " + ansiWords + ")"), std::string::npos) << whole;
    for (int size = 1; size <= int(std::strlen(whole)) + 1; ++size) {
        SCOPED_TRACE(size);
        char cut[1024];
        ASSERT_EQ(dll->GetLastFailure(nullptr, nullptr, cut, size), 0);
        const int length = int(std::strlen(cut));
        EXPECT_GE(length, size - 2) << "at most one character dropped";
        EXPECT_TRUE(length == 0 || MultiByteToWideChar(932, MB_ERR_INVALID_CHARS, cut, length, nullptr, 0) > 0)
            << "ends inside a double-byte character";
    }
    wchar_t wideWhole[1024] = {};
    ASSERT_EQ(dll->GetLastFailureW(nullptr, nullptr, wideWhole, 1024), 0);
    ASSERT_NE(std::wstring(wideWhole).find(L"(error 2: " + wideWords + L")"), std::wstring::npos);
    for (int size = 1; size <= int(wcslen(wideWhole)) + 1; ++size) {
        SCOPED_TRACE(size);
        wchar_t cut[1024];
        ASSERT_EQ(dll->GetLastFailureW(nullptr, nullptr, cut, size), 0);
        const std::size_t length = wcslen(cut);
        EXPECT_GE(int(length), size - 2) << "at most one character dropped";
        EXPECT_TRUE(length == 0 || cut[length - 1] < 0xD800 || cut[length - 1] > 0xDBFF) << "ends on half a pair";
    }
}
