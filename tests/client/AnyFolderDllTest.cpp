// SKControl.dll loaded by its UTF-16 path (as Unicode hosts load it) from folders whose names the
// ANSI code page holds only in part, or only as a look-alike of another folder's name: it starts
// the client beside itself, never a program in the look-alike folder, and a failed launch names
// the folder as well as ANSI text can, and exactly in UTF-16. Built twice: under code page 1252 and under 932.
#include "ClientHarness.h"
#include "support/CodePage.h"
#include "support/ExportCall.h"
#include "support/SkDll.h"
#include "support/TestPaths.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace clienttest;
using sktest::FromAnsi;
using sktest::ScratchFolder;
using sktest::ToAnsi;

namespace {

// One folder name, the look-alike that best fit turns it into (with a decoy client in it), and
// how the failure texts show the name.
struct FolderCase {
    const char* name;
    std::wstring folder;
    std::wstring lookAlike;  // empty: no sibling folder of that name
    bool launchedWide;       // the ANSI path does not name the folder exactly
    std::string shownAs;     // the folder's name in a failure text
};

#if ANY_FOLDER_CODE_PAGE == 1252
const FolderCase FOLDER_CASES[] = {
    {"Cyrillic", L"Тестовая папка", L"", true, "???????? ?????"},
    {"fullwidth x, look-alike xapp", L"ｘapp", L"xapp", true, "?app"},
    {"plain", L"plain folder", L"", false, "plain folder"},
};
#elif ANY_FOLDER_CODE_PAGE == 932
const FolderCase FOLDER_CASES[] = {
    {"Latin-1, look-alike cafe", L"café", L"cafe", true, "caf?"},
    {"fullwidth x, a character of this code page", L"ｘapp", L"xapp", false, "\x82\x98" "app"},
    {"trail byte 0x5C", L"表", L"", false, "\x95\x5C"},
};
#endif

// The library loaded with LoadLibraryW, unloaded with the object.
class WideLoadedLibrary {
public:
    explicit WideLoadedLibrary(const std::wstring& path) : m_module(LoadLibraryW(path.c_str()))
    {
        m_complete = m_module && skcontrol::ResolveExports(m_module, m_exports) == nullptr;
    }
    ~WideLoadedLibrary()
    {
        if (m_module)
            FreeLibrary(m_module);
    }
    WideLoadedLibrary(const WideLoadedLibrary&) = delete;
    WideLoadedLibrary& operator=(const WideLoadedLibrary&) = delete;

    bool loaded() const { return m_complete; }
    HMODULE module() const { return m_module; }
    const skcontrol::Exports* operator->() const { return &m_exports; }
    // The library's path as GetModuleFileNameA gives it.
    std::string AnsiPath() const
    {
        char path[MAX_PATH] = {};
        return std::string(path, GetModuleFileNameA(m_module, path, MAX_PATH));
    }

private:
    HMODULE m_module;
    bool m_complete = false;
    skcontrol::Exports m_exports;
};

std::wstring ImagePath(HANDLE process)
{
    wchar_t path[MAX_PATH] = {};
    DWORD size = MAX_PATH;
    return QueryFullProcessImageNameW(process, 0, path, &size) ? std::wstring(path, size) : std::wstring();
}

bool SamePath(const std::wstring& a, const std::wstring& b) { return _wcsicmp(a.c_str(), b.c_str()) == 0; }

bool Exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

class AnyFolderTest : public ::testing::Test {
protected:
    ScratchFolder scratch{L"any-folder-"};

    void SetUp() override
    {
        SK_SKIP_UNLESS_ANSI_CODE_PAGE(ANY_FOLDER_CODE_PAGE);
    }

    // The library and the sample client in the case's folder, a decoy client in its look-alike.
    std::wstring Prepare(const FolderCase& c, bool withClient)
    {
        const std::wstring folder = scratch.Folder(c.folder);
        EXPECT_TRUE(scratch.Copy(L"SKControl.dll", folder, L"SKControl.dll"));
        if (withClient) {
            EXPECT_TRUE(scratch.Copy(L"Skarlo.exe", folder, L"Skarlo.exe"));
        }
        if (!c.lookAlike.empty()) {
            EXPECT_TRUE(scratch.Copy(L"DecoyClient.exe", scratch.Folder(c.lookAlike), L"Skarlo.exe"));
        }
        return folder;
    }

    void ExpectDecoyNeverRan(const FolderCase& c)
    {
        if (!c.lookAlike.empty()) {
            EXPECT_FALSE(Exists(scratch.root() + c.lookAlike + L"\\decoy-ran")) << "the look-alike folder's program ran";
        }
    }
};

// One suite name per code page: test names are shared across the programs of one run.
#if ANY_FOLDER_CODE_PAGE == 1252
using AnyFolderCp1252Test = AnyFolderTest;
#define ANY_FOLDER_SUITE AnyFolderCp1252Test
#elif ANY_FOLDER_CODE_PAGE == 932
using AnyFolderCp932Test = AnyFolderTest;
#define ANY_FOLDER_SUITE AnyFolderCp932Test
#endif

}  // namespace

TEST_F(ANY_FOLDER_SUITE, StartsAndStopsTheClientBesideTheLibrary)
{
    for (const FolderCase& c : FOLDER_CASES) {
        SCOPED_TRACE(c.name);
        const std::wstring folder = Prepare(c, true);
        ClientLog log;
        ClientEnvironment environment("normal", log.path());
        WideLoadedLibrary dll(folder + L"SKControl.dll");
        ASSERT_TRUE(dll.loaded());
        // What makes the case: the system's ANSI path names the library's file, or it does not.
        EXPECT_EQ(SamePath(FromAnsi(dll.AnsiPath()), folder + L"SKControl.dll"), !c.launchedWide) << dll.AnsiPath();
        if (!c.lookAlike.empty() && c.launchedWide) {
            EXPECT_EQ(dll.AnsiPath(), ToAnsi(scratch.root() + c.lookAlike + L"\\SKControl.dll"))
                << "the ANSI path names the look-alike folder";
        }
        LaunchRecorder recorder(dll.module());
        ASSERT_TRUE(recorder.active() && recorder.wideActive());
        ASSERT_SK_OK(dll, Init(nullptr));
        EXPECT_SK_OK(dll, Start());
        ASSERT_EQ(recorder.launches().size(), 1u);
        const Launch& launch = recorder.launches()[0];
        EXPECT_EQ(launch.wide, c.launchedWide);
        if (launch.wide) {
            EXPECT_EQ(launch.wideApplication, folder + L"Skarlo.exe");
            EXPECT_EQ(launch.wideDirectory, folder);
        } else {
            EXPECT_EQ(launch.application, ToAnsi(folder) + "Skarlo.exe");
            EXPECT_EQ(launch.directory, ToAnsi(folder));
        }
        EXPECT_TRUE(launch.commandLineNull);
        EXPECT_FALSE(launch.inheritHandles);
        EXPECT_EQ(launch.creationFlags, DWORD(CREATE_NEW_CONSOLE));
        EXPECT_TRUE(launch.environmentNull);
        EXPECT_EQ(launch.startup.cb, launch.wide ? sizeof(STARTUPINFOW) : sizeof(STARTUPINFOA));
        ASSERT_TRUE(launch.result);
        EXPECT_TRUE(SamePath(ImagePath(launch.ownProcess), folder + L"Skarlo.exe")) << ToAnsi(ImagePath(launch.ownProcess));
        EXPECT_SK_OK(dll, Stop());
        EXPECT_EQ(ExitCodeAfterEnd(launch.ownProcess), 0u) << "the client ended by its shutdown message";
        ExpectDecoyNeverRan(c);
    }
}

TEST_F(ANY_FOLDER_SUITE, FailedLaunchNamesTheFolderWithoutItsLookAlike)
{
    for (const FolderCase& c : FOLDER_CASES) {
        SCOPED_TRACE(c.name);
        const std::wstring folder = Prepare(c, false);
        WideLoadedLibrary dll(folder + L"SKControl.dll");
        ASSERT_TRUE(dll.loaded());
        LaunchRecorder recorder(dll.module());
        ASSERT_SK_OK(dll, Init(nullptr));
        EXPECT_EQ(dll->Start(), 1);
        skcontrol::LastFailure failure;
        ASSERT_TRUE(skcontrol::ReadLastFailure(*dll.operator->(), failure));
        EXPECT_EQ(failure.cause, SKCONTROL_CAUSE_CLIENT_LAUNCH);
        EXPECT_EQ(failure.systemCode, unsigned(ERROR_FILE_NOT_FOUND));
        const std::string shown = "cannot launch " + ToAnsi(scratch.root()) + c.shownAs + "\\Skarlo.exe";
        const std::string note = ": its folder's name is outside the ANSI code page";
        EXPECT_NE(failure.text.find(c.launchedWide ? shown + note : shown + " ("), std::string::npos) << failure.text;
        if (!c.launchedWide) {
            EXPECT_EQ(failure.text.find(note), std::string::npos) << failure.text;
        }
        // The UTF-16 text names the folder itself.
        skcontrol::WideLastFailure wide;
        ASSERT_TRUE(skcontrol::ReadLastFailure(*dll.operator->(), wide));
        EXPECT_EQ(wide.text.find(L"cannot launch " + folder + L"Skarlo.exe"), 0u) << ToAnsi(wide.text);
        ExpectDecoyNeverRan(c);
    }
}
