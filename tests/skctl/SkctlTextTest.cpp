// skctl beyond ASCII: run from folders whose names the ANSI code page holds (café) or cannot hold
// (Cyrillic), and given names as arguments, piped lines and JSON. Its output to a pipe is UTF-8.
#include "LineParser.h"
#include "TextRules.h"
#include "SkctlHarness.h"
#include "Text.h"

#include "SampleDeviceManager.h"
#include "SampleDeviceManagerFaults.h"
#include "support/CodePage.h"
#include "support/ChildProcess.h"
#include "support/TestPaths.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using skctltest::SkctlProcess;

namespace {

// A folder of the test's own under a UTF-16 name, with copies of files of the bin folder; removed
// with them at the end.
class NamedFolder {
public:
    explicit NamedFolder(const std::wstring& name)
    {
        wchar_t temp[MAX_PATH];
        GetTempPathW(MAX_PATH, temp);
        m_folder = temp + name + L"-" + std::to_wstring(GetCurrentProcessId()) + L"\\";
        m_ready = CreateDirectoryW(m_folder.c_str(), nullptr) != FALSE;
    }
    ~NamedFolder()
    {
        for (const std::wstring& file : m_files)
            DeleteFileW((m_folder + file).c_str());
        RemoveDirectoryW(m_folder.c_str());
    }
    NamedFolder(const NamedFolder&) = delete;
    NamedFolder& operator=(const NamedFolder&) = delete;

    // Copies these files of the bin folder into the folder.
    bool Holds(const std::vector<std::wstring>& files)
    {
        const std::wstring bin = skctl::WideFrom(sktest::ExeFolder(), CP_ACP);
        for (const std::wstring& file : files) {
            m_files.push_back(file);
            m_ready = m_ready && CopyFileW((bin + file).c_str(), (m_folder + file).c_str(), FALSE);
        }
        return m_ready;
    }
    std::wstring path(const std::wstring& file) const { return m_folder + file; }
    std::string utf8(const std::wstring& file = L"") const { return skctl::Utf8FromWide(m_folder + file); }

private:
    std::wstring m_folder;
    std::vector<std::wstring> m_files;
    bool m_ready = false;
};

const std::wstring CYRILLIC = L"skctl-\x0422\x0435\x0441\x0442\x043E\x0432\x0430\x044F \x043F\x0430\x043F\x043A\x0430";
const std::wstring CAFE = L"skctl-caf\x00E9";

// The folder name must be one that this process's ANSI code page cannot hold.
bool AnsiCannotHold(const std::wstring& name) { return !skctl::FitsCodePage(name, GetACP()); }

// Renames export `name` of the DLL at `path` (its last letter becomes '_'), as a library older
// than that export would lack it. The names keep their sorted order.
bool HideExport(const std::wstring& path, const std::string& name)
{
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    std::string bytes(GetFileSize(file, nullptr), '\0');
    DWORD done = 0;
    bool ok = ReadFile(file, bytes.data(), DWORD(bytes.size()), &done, nullptr) && done == bytes.size();
    const std::string exact = std::string(1, '\0') + name + std::string(1, '\0');
    size_t at = ok ? bytes.find(exact) : std::string::npos;
    ok = at != std::string::npos;
    for (; at != std::string::npos; at = bytes.find(exact, at + 1))
        bytes[at + name.size()] = '_';
    ok = ok && SetFilePointer(file, 0, nullptr, FILE_BEGIN) == 0 &&
         WriteFile(file, bytes.data(), DWORD(bytes.size()), &done, nullptr) && done == bytes.size();
    CloseHandle(file);
    return ok;
}

std::string OutputAtExit(SkctlProcess& skctl, unsigned long expectedExit)
{
    EXPECT_TRUE(skctl.started());
    EXPECT_EQ(skctl.Finish(), expectedExit) << skctl.out() << skctl.err();
    return skctl.out();
}

}  // namespace

TEST(SkctlText, LoadsTheLibraryAndChecksTheClientInAFolderTheAnsiCodePageCannotName)
{
    SK_SKIP_UNLESS_ANSI_CODE_PAGE(1252);  // which cannot hold the Cyrillic folder's name
    ASSERT_TRUE(AnsiCannotHold(CYRILLIC)) << "code page " << GetACP();
    NamedFolder folder(CYRILLIC);
    ASSERT_TRUE(folder.Holds({L"skctl.exe", L"SKControl.dll", L"Skarlo.exe"}));
    const std::wstring skctlExe = folder.path(L"skctl.exe");
    {
        SkctlProcess skctl(skctlExe, "init");
        EXPECT_EQ(OutputAtExit(skctl, 0), "init: control object ready (device at index 0)\n") << skctl.err();
    }
    const std::string client = folder.utf8(L"Skarlo.exe");
    const std::string escaped = skctl::JsonEscape(client);
    {
        SkctlProcess skctl(skctlExe, "--json check-client \"" + client + "\"");
        std::string out = OutputAtExit(skctl, 0);
        EXPECT_TRUE(skctl::IsUtf8(out)) << out;
        EXPECT_NE(out.find("\"path\":\"" + escaped + "\""), std::string::npos) << out;
    }
    {
        // The default client is the one beside the library; a pipe gets the path in UTF-8.
        SkctlProcess skctl(skctlExe, "check-client");
        std::string out = OutputAtExit(skctl, 0);
        EXPECT_EQ(out.find("check-client: client " + client + "\n"), 0u) << out;
    }
}

TEST(SkctlText, NamesTheMissingLibraryOfSuchAFolderInUtf8)
{
    NamedFolder folder(CYRILLIC);
    ASSERT_TRUE(folder.Holds({L"skctl.exe"}));
    SkctlProcess skctl(folder.path(L"skctl.exe"), "--json init");
    std::string out = OutputAtExit(skctl, 3);
    EXPECT_TRUE(skctl::IsUtf8(out)) << out;
    EXPECT_NE(out.find("\"message\":\"cannot load " + skctl::JsonEscape(folder.utf8(L"SKControl.dll")) +
                       ": no such file (error 126)"),
              std::string::npos)
        << out;
}

// The library launches the client from its own folder by the ANSI path, which names no folder here
// until the library launches by the UTF-16 path as well.
TEST(SkctlText, StartsAndStopsTheClientFromSuchAFolder)
{
    NamedFolder folder(CYRILLIC);
    ASSERT_TRUE(folder.Holds({L"skctl.exe", L"SKControl.dll", L"Skarlo.exe"}));
    SkctlProcess skctl(folder.path(L"skctl.exe"), "init ; start ; stop");
    std::string out = OutputAtExit(skctl, 0);
    EXPECT_NE(out.find("\nstart: client running"), std::string::npos) << out << skctl.err();
    EXPECT_NE(out.find("\nstop: no client running (the client ended after"), std::string::npos) << out;
    EXPECT_TRUE(skctl.ReapClients().empty()) << "the client ended";
}

// The failure text names the folder exactly, also one that the ANSI code page cannot hold (read
// through SKControlGetLastFailureW).
TEST(SkctlText, TheDetailOfAFailedStartNamesTheFolderExactlyInUtf8)
{
    SK_SKIP_UNLESS_ANSI_CODE_PAGE(1252);  // which holds the one folder's name and not the other's
    ASSERT_FALSE(AnsiCannotHold(CAFE)) << "code page " << GetACP() << " cannot hold the folder's name";
    ASSERT_TRUE(AnsiCannotHold(CYRILLIC)) << "code page " << GetACP();
    for (const std::wstring& name : {CAFE, CYRILLIC}) {
        NamedFolder folder(name);
        SCOPED_TRACE(folder.utf8());
        ASSERT_TRUE(folder.Holds({L"skctl.exe", L"SKControl.dll"}));
        {
            SkctlProcess skctl(folder.path(L"skctl.exe"), "--json init ; start");
            std::string out = OutputAtExit(skctl, 1);
            EXPECT_TRUE(skctl::IsUtf8(out)) << out;
            EXPECT_NE(out.find("\"cause\":\"CLIENT_LAUNCH\",\"cause_code\":21,\"system_code\":2,\"detail\":\"cannot launch " +
                               skctl::JsonEscape(folder.utf8(L"Skarlo.exe"))),
                      std::string::npos)
                << out;
        }
        SkctlProcess skctl(folder.path(L"skctl.exe"), "init ; start");
        OutputAtExit(skctl, 1);
        EXPECT_NE(skctl.err().find("start: failed: CLIENT_LAUNCH: cannot launch " + folder.utf8(L"Skarlo.exe")),
                  std::string::npos)
            << skctl.err();
    }
}

TEST(SkctlText, ArgumentsAndPipedLinesGiveTheSameName)
{
    const std::string utf8 = "Ger\xC3\xA4t";
    SK_SKIP_UNLESS_ANSI_CODE_PAGE(1252);  // which holds the name in a byte of its own
    const std::string ansi = skctl::NarrowFrom(skctl::WideFromUtf8(utf8), CP_ACP);
    ASSERT_NE(ansi, utf8) << "the test needs an ANSI code page other than UTF-8";
    const std::string expected = "{\"command\":\"init\",\"ok\":true,\"device\":\"" + utf8 + "\"";
    struct Case {
        const char* how;
        std::string args;
        std::string input;
    };
    const Case cases[] = {
        {"an argument", "--json init \"" + utf8 + "\"", ""},
        {"a piped UTF-8 line", "--json", "init \"" + utf8 + "\"\n"},
        {"a piped UTF-8 line after a byte order mark", "--json", "\xEF\xBB\xBFinit \"" + utf8 + "\"\n"},
        {"a piped line in the ANSI code page", "--json", "init \"" + ansi + "\"\n"},
    };
    for (const Case& c : cases) {
        SkctlProcess skctl(skctl::WideFrom(skctltest::SkctlPath(), CP_ACP), c.args);
        skctl.Input(c.input);
        skctl.CloseInput();
        std::string out = OutputAtExit(skctl, 0);
        EXPECT_EQ(out.find(expected), 0u) << c.how << ": " << out;
    }
}

// The name goes to the device manager as the UTF-16 text it is, through SKControlInitW.
TEST(SkctlText, ADeviceNameTheAnsiCodePageCannotHoldReachesTheDeviceManager)
{
    const std::string name = skctl::Utf8FromWide(sample::CYRILLIC_DEVICE_NAME);
    SK_SKIP_UNLESS_ANSI_CODE_PAGE(1252);  // which cannot hold the Cyrillic name
    ASSERT_TRUE(AnsiCannotHold(sample::CYRILLIC_DEVICE_NAME)) << "code page " << GetACP();
    sktest::SampleDeviceManager manager;
    ASSERT_TRUE(manager.registered());
    sktest::DeviceManagerFault cyrillic("cyrillic-name");
    {
        // The device is inactive, the one at index 0 active: the answer is the named device's.
        SkctlProcess skctl(skctl::WideFrom(skctltest::SkctlPath(), CP_ACP), "init \"" + name + "\" ; device");
        EXPECT_EQ(OutputAtExit(skctl, 0), "init: control object ready (device \"" + name + "\")\ndevice: inactive\n")
            << skctl.err();
    }
    SkctlProcess skctl(skctl::WideFrom(skctltest::SkctlPath(), CP_ACP), "--json init " + name + " ; device");
    EXPECT_EQ(OutputAtExit(skctl, 0), "{\"command\":\"init\",\"ok\":true,\"device\":\"" + name +
                                          "\",\"listed\":true}\n{\"command\":\"device\",\"ok\":true,\"active\":false}\n");
}

// A device the list does not hold is named in the failure as it was given.
TEST(SkctlText, AFailureNamesAnUnlistedCyrillicDeviceExactly)
{
    const std::string name = "\xD0\x98\xD0\xBC\xD1\x8F";  // Cyrillic
    SK_SKIP_UNLESS_ANSI_CODE_PAGE(1252);  // which cannot hold the Cyrillic name
    ASSERT_TRUE(AnsiCannotHold(skctl::WideFromUtf8(name))) << "code page " << GetACP();
    sktest::SampleDeviceManager manager;
    ASSERT_TRUE(manager.registered());
    SkctlProcess skctl(skctl::WideFrom(skctltest::SkctlPath(), CP_ACP), "init " + name + " ; device");
    OutputAtExit(skctl, 1);
    EXPECT_NE(skctl.err().find("device: failed: DEVICE_NOT_FOUND: "), std::string::npos) << skctl.err();
    EXPECT_NE(skctl.err().find("\"" + name + "\""), std::string::npos) << skctl.err();
}

// A library older than SKControlInitW takes a name only in the ANSI code page: skctl refuses one
// that the code page cannot hold rather than send look-alikes or question marks.
TEST(SkctlText, ADeviceNameTheAnsiCodePageCannotHoldIsAUsageErrorForALibraryWithoutInitW)
{
    const std::string name = "\xD0\x98\xD0\xBC\xD1\x8F";  // Cyrillic
    SK_SKIP_UNLESS_ANSI_CODE_PAGE(1252);  // which cannot hold the Cyrillic name
    ASSERT_TRUE(AnsiCannotHold(skctl::WideFromUtf8(name))) << "code page " << GetACP();
    NamedFolder folder(L"skctl-no-initw");
    ASSERT_TRUE(folder.Holds({L"skctl.exe", L"SKControl.dll"}));
    ASSERT_TRUE(HideExport(folder.path(L"SKControl.dll"), "SKControlInitW"));
    const std::string words = "the device name \"" + name + "\" holds characters that the ANSI code page (" +
                              std::to_string(GetACP()) + ") cannot hold, and this library takes the name only as ANSI text";
    {
        SkctlProcess skctl(folder.path(L"skctl.exe"), "init \"" + name + "\"");
        OutputAtExit(skctl, 2);
        EXPECT_EQ(skctl.err().find("init: " + words), 0u) << skctl.err();
    }
    {
        SkctlProcess skctl(folder.path(L"skctl.exe"), "--json init " + name);
        std::string out = OutputAtExit(skctl, 2);
        EXPECT_EQ(out.find("{\"command\":\"init\",\"ok\":false,\"error\":\"usage\",\"message\":\"" +
                           skctl::JsonEscape(words)),
                  0u)
            << out;
    }
    // A name that the code page holds still goes through SKControlInit.
    SkctlProcess skctl(folder.path(L"skctl.exe"), "init \"Ger\xC3\xA4t\"");
    EXPECT_EQ(OutputAtExit(skctl, 0).find("init: control object ready (device \"Ger\xC3\xA4t\")"), 0u) << skctl.err();
}
