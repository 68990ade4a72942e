// skctl saying why a command failed, and `skctl doctor`: each prefix state that breaks one thing
// the library depends on, and what skctl says of it. Every state is undone when its case ends.
#include "DoctorFixtures.h"
#include "DoctorRules.h"
#include "Scene.h"

#include "Text.h"
#include "SKDeviceManager.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <regex>
#include <string>
#include <vector>

using namespace doctortest;

namespace {

std::vector<char> ReadAll(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// The REG_SZ or REG_EXPAND_SZ text of a value, as stored (no expansion); "<none>" when unreadable.
std::string StoredText(HKEY root, const char* key, const char* name)
{
    char data[1024] = {};
    DWORD size = sizeof(data) - 1;
    if (RegGetValueA(root, key, name, RRF_RT_REG_SZ | RRF_RT_REG_EXPAND_SZ | RRF_NOEXPAND, nullptr, data, &size) !=
        ERROR_SUCCESS)
        return "<none>";
    return data;
}

std::string FullPath(const std::string& path)
{
    char full[MAX_PATH];
    DWORD length = GetFullPathNameA(path.c_str(), MAX_PATH, full, nullptr);
    return length > 0 && length < MAX_PATH ? std::string(full, length) : path;
}

// The regsvr32 of this process's registry view.
std::string Regsvr32()
{
    char folder[MAX_PATH] = {};
    BOOL wow64 = FALSE;
    IsWow64Process(GetCurrentProcess(), &wow64);
    UINT length = wow64 ? GetSystemWow64DirectoryA(folder, MAX_PATH) : GetSystemDirectoryA(folder, MAX_PATH);
    return std::string(folder, length) + "\\regsvr32.exe";
}

struct Expect {
    const char* check;
    const char* verdict;
    std::string says;  // in its message or its fix, as JSON has them
};

struct DoctorCase {
    const char* name;
    std::function<void(PrefixState&)> arrange;  // from the good state
    std::vector<Expect> expected;
    int problems;
};

const std::string LONG_TEXT(300, 'x');

}  // namespace

TEST(SkctlDoctor, EachBrokenStateIsTheProblemOrWarningOfItsCheck)
{
    sktest::ComApartment com;
    const std::string ownView = THIS_IS_64_BIT ? "64-bit" : "32-bit";
    const std::string otherView = THIS_IS_64_BIT ? "32-bit" : "64-bit";
    const std::string viewSwitch = THIS_IS_64_BIT ? "/reg:64" : "/reg:32";
    const std::string otherSwitch = THIS_IS_64_BIT ? "/reg:32" : "/reg:64";
    const std::string machine = THIS_IS_64_BIT ? "64-bit (x64)" : "32-bit (x86)";
    // The build lays out the shipped settings as the bundle does: share\SKControl\ beside bin\.
    const std::string shippedSettings = FullPath(sktest::ExeFolder() + "..\\share\\SKControl\\skarlo-settings.reg");
    const std::string registerSample = "\\\"" + JsonEscaped(Regsvr32()) + "\\\" \\\"" +
                                       JsonEscaped(sktest::ExeFolder() + "DeviceManager.dll") + "\\\"";
    // The fix that removes a per-user registration: the whole class key, as JSON has it.
    const std::string userClass = "HKCU\\" + ClassServerKey().substr(0, ClassServerKey().rfind('\\'));
    const std::string deleteUserClass = "\"reg delete \\\"" + JsonEscaped(userClass) + "\\\" /f " + viewSwitch + "\"";
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    const DoctorCase cases[] = {
        {"everything in place", [](PrefixState&) {},
         {{"library", "ok", "loaded"}, {"library.causes", "ok", ""}, {"settings.key", "ok", ownView},
          {"settings.Branding", "ok", "REG_SZ of 12 bytes: a text of 5 UTF-16 characters and its zero; the library reads it"},
          {"settings.RetryInterval", "ok", "REG_DWORD of 4 bytes: 30; the library reads it"},
          {"client.path", "ok", "; SKControlStart launches Skarlo.exe by its ANSI path"}, {"client.program", "ok", "GUI"},
          {"session.window", "ok", "a top-level window can be created"},
          {"devicemanager.registration", "ok", ""},
          {"devicemanager.file", "ok", JsonEscaped(sktest::SampleDeviceManager::Path()) + "\\\", " + machine +
                                           "; COM in this process loaded it"},
          {"devicemanager.threading", "ok", "Both"}, {"devicemanager.user", "ok", ""},
          {"devicemanager.query", "ok", "the device at index 0 (\\\"Wireless Headset\\\") is active"}},
         0},
        {"settings only in the other view",
         [&](PrefixState& s) {
             s.settings.reset();
             auto key = std::make_unique<ViewKey>(HKEY_LOCAL_MACHINE, SKCONTROL_SETTINGS_KEY, OTHER_VIEW,
                                                  SKCONTROL_SETTINGS_KEY);
             ASSERT_TRUE(key->ok());
             s.keys.push_back(std::move(key));
         },
         {{"settings.key", "problem", "present in the " + otherView + " view"},
          {"settings.key", "problem", "reg export \\\"HKLM\\\\SOFTWARE\\\\Quorvane\\\\Skarlo\\\" \\\"" + JsonEscaped(temp)},
          {"settings.key", "problem", "-" + otherView + ".reg\\\" " + otherSwitch + " /y && reg import \\\"" + JsonEscaped(temp)}},
         1},
        {"no settings at all", [](PrefixState& s) { s.settings.reset(); },
         {{"settings.key", "problem", "absent"},
          {"settings.key", "problem", "reg import \\\"" + JsonEscaped(shippedSettings) + "\\\" " + viewSwitch}},
         1},
        {"no settings, and no shipped settings file beside the programs",
         [](PrefixState& s) {
             s.settings.reset();
             s.Private();
         },
         {{"settings.key", "problem", "reg import the shipped skarlo-settings.reg (share\\\\SKControl\\\\ of the bundle"}},
         1},
        {"a text stored as REG_EXPAND_SZ",
         [](PrefixState& s) {
             std::string text = "%TEMP%";
             ASSERT_TRUE(s.settings->Set("Branding", REG_EXPAND_SZ, text.c_str(), DWORD(text.size() + 1)));
         },
         {{"settings.Branding", "problem",
           "REG_EXPAND_SZ of 14 bytes: a text of 6 UTF-16 characters and its zero; the library does not read it: "
           "SETTING_TYPE"},
          {"settings.Branding", "problem", "/v Branding /t REG_SZ /d \\\"\\\"%\\\"TEMP\\\"%\\\"\\\" /f"}},
         1},
        {"a number stored as text",
         [](PrefixState& s) { ASSERT_TRUE(s.settings->SetString("MaxNetRetries", "7")); },
         {{"settings.MaxNetRetries", "problem",
           "REG_SZ of 4 bytes: a text of 1 UTF-16 character and its zero; the library does not read it: SETTING_TYPE"},
          {"settings.MaxNetRetries", "problem", "/v MaxNetRetries /t REG_DWORD /d 7 /f"}},
         1},
        {"a text too long", [](PrefixState& s) { ASSERT_TRUE(s.settings->SetString("KoraPrimaryUrl", LONG_TEXT)); },
         {{"settings.KoraPrimaryUrl", "problem",
           "REG_SZ of 602 bytes: a text of 300 UTF-16 characters and its zero; the library does not read it: "
           "SETTING_TOO_LONG"}},
         1},
        {"a setting missing", [](PrefixState& s) { ASSERT_TRUE(s.settings->Remove("RetryInterval")); },
         {{"settings.RetryInterval", "warning", "missing; the library does not read it: SETTING_MISSING (error 2)"},
          {"settings.RetryInterval", "warning", "/v RetryInterval /t REG_DWORD /d 10 /f " + viewSwitch}},
         0},
        {"a console program as the client",
         [](PrefixState& s) {
             PrivateFolder& folder = s.Private(false);
             ASSERT_TRUE(folder.Copy("skctl.exe", "Skarlo.exe"));
         },
         {{"client.program", "problem", "a console program"}}, 1},
        {"a DLL as the client",
         [](PrefixState& s) {
             PrivateFolder& folder = s.Private(false);
             ASSERT_TRUE(folder.Copy("DeviceManager.dll", "Skarlo.exe"));
         },
         {{"client.program", "problem", "Skarlo.exe is a DLL (" + machine + "), not a program"}}, 1},
        {"no client beside the library", [](PrefixState& s) { s.Private(false); },
         {{"client.file", "problem", "does not exist"}}, 1},
        {"a library of the other architecture",
         [](PrefixState& s) {
             PrivateFolder& folder = s.Private();
             ASSERT_TRUE(folder.CopyAsOtherMachine("SKControl.dll", "SKControl.dll"));
         },
         {{"library", "problem", "cannot load"}}, 1},
        {"the device manager not registered", [](PrefixState& s) { s.manager.reset(); },
         {{"devicemanager.registration", "problem", "not registered"},
          {"devicemanager.registration", "problem", registerSample},
          {"devicemanager.query", "problem", "DEVICE_MANAGER_CREATE"}},
         2},
        {"the device manager registered only in the other view",
         [&](PrefixState& s) {
             s.manager.reset();
             s.keys.push_back(Registration(HKEY_LOCAL_MACHINE, OTHER_VIEW, sktest::SampleDeviceManager::Path()));
         },
         {{"devicemanager.registration", "problem", "only in the " + otherView + " view"},
          {"devicemanager.query", "problem", "DEVICE_MANAGER_CREATE"}},
         2},
        {"the registered file missing",
         [](PrefixState& s) {
             s.manager.reset();
             s.keys.push_back(Registration(HKEY_LOCAL_MACHINE, OWN_VIEW, "C:\\nowhere\\DeviceManager.dll"));
         },
         {{"devicemanager.file", "problem", "does not exist"},
          {"devicemanager.file", "problem", "COM in this process could not create it (0x"},
          {"devicemanager.file", "problem", registerSample},
          {"devicemanager.query", "problem", "DEVICE_MANAGER_CREATE"}},
         2},
        {"a per-user registration naming another file, one that does not exist",
         [](PrefixState& s) {
             s.keys.push_back(Registration(HKEY_CURRENT_USER, OWN_VIEW, "C:\\nowhere\\DeviceManager.dll"));
         },
         {{"devicemanager.file", "problem",
           "the registered file of the per-user registration (HKCU) \\\"C:\\\\nowhere\\\\DeviceManager.dll\\\" does not exist"},
          {"devicemanager.file", "problem",
           "COM in this process loaded \\\"" + JsonEscaped(sktest::SampleDeviceManager::Path()) + "\\\""},
          {"devicemanager.file", "problem", deleteUserClass},
          {"devicemanager.user", "warning", "shadows the machine-wide one"}},
         1},
        {"the registered file of the other architecture",
         [](PrefixState& s) {
             s.manager.reset();
             PrivateFolder& folder = s.Private();
             ASSERT_TRUE(folder.CopyAsOtherMachine("DeviceManager.dll", "DeviceManager.dll"));
             s.keys.push_back(Registration(HKEY_LOCAL_MACHINE, OWN_VIEW, folder.path("DeviceManager.dll")));
         },
         {{"devicemanager.file", "problem", THIS_IS_64_BIT ? "is a 32-bit (x86) DLL" : "is a 64-bit (x64) DLL"},
          {"devicemanager.query", "problem", "DEVICE_MANAGER_CREATE"}},
         2},
        {"no ThreadingModel",
         [](PrefixState& s) {
             s.manager = std::make_unique<sktest::SampleDeviceManager>(sktest::Registration::AsFound);
             s.keys.push_back(
                 Registration(HKEY_LOCAL_MACHINE, OWN_VIEW, sktest::SampleDeviceManager::Path(), false));
         },
         {{"devicemanager.threading", "warning", "no ThreadingModel"}, {"devicemanager.query", "ok", ""}}, 0},
        {"a per-user registration over the machine's",
         [](PrefixState& s) {
             s.keys.push_back(Registration(HKEY_CURRENT_USER, OWN_VIEW, sktest::SampleDeviceManager::Path()));
         },
         {{"devicemanager.user", "warning", "shadows the machine-wide one"},
          {"devicemanager.user", "warning", deleteUserClass}},
         0},
    };
    for (const DoctorCase& c : cases) {
        SCOPED_TRACE(c.name);
        PrefixState state;
        state.MakeHealthy();
        c.arrange(state);
        if (::testing::Test::HasFatalFailure())
            return;
        sktest::ChildResult r = state.Run("--json doctor");
        ASSERT_TRUE(r.started);
        EXPECT_EQ(r.exitCode, c.problems == 0 ? 0u : 1u) << r.out;
        std::map<std::string, CheckResult> checks = ChecksOf(r.out);
        int problems = 0;
        for (const auto& [id, check] : checks)
            problems += check.verdict == "problem";
        EXPECT_EQ(problems, c.problems) << r.out;
        EXPECT_NE(r.out.find("\"problems\":" + std::to_string(c.problems) + ","), std::string::npos) << r.out;
        for (const Expect& e : c.expected) {
            auto it = checks.find(e.check);
            ASSERT_NE(it, checks.end()) << e.check << " in " << r.out;
            EXPECT_EQ(it->second.verdict, e.verdict) << e.check << ": " << it->second.message;
            EXPECT_TRUE(it->second.message.find(e.says) != std::string::npos ||
                        it->second.fix.find(e.says) != std::string::npos)
                << e.check << " says \"" << e.says << "\" in: " << it->second.message << " / " << it->second.fix;
        }
    }
}

TEST(SkctlDoctor, SaysEachCheckOnALineWithItsFix)
{
    PrefixState state;
    state.MakeHealthy();
    std::string text = "%TEMP%";
    ASSERT_TRUE(state.settings->Set("Branding", REG_EXPAND_SZ, text.c_str(), DWORD(text.size() + 1)));
    sktest::ChildResult r = state.Run("doctor");
    EXPECT_EQ(r.exitCode, 1u) << r.err;
    // Other tests' clients may run from the bin folder meanwhile: client.unheld warns of them.
    EXPECT_EQ(r.out.rfind("doctor: 1 problem, ", 0), 0u) << "a report goes to stdout: " << r.out << r.err;
    EXPECT_NE(r.out.find("\n  problem  settings.Branding: REG_EXPAND_SZ of 14 bytes: a text of 6 UTF-16 characters "
                         "and its zero; the "
                         "library does not read it: SETTING_TYPE\n"
                         "           fix: reg add \"HKLM\\SOFTWARE\\Quorvane\\Skarlo\" /v Branding /t REG_SZ /d "
                         "\"\"%\"TEMP\"%\"\" /f " + std::string(THIS_IS_64_BIT ? "/reg:64" : "/reg:32") + "\n"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("\n  ok       devicemanager.query: "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\n           fix (POSIX shell): wine reg add 'HKLM\\SOFTWARE\\Quorvane\\Skarlo' /v Branding "
                         "/t REG_SZ /d %TEMP% /f " + std::string(THIS_IS_64_BIT ? "/reg:64" : "/reg:32") + "\n"),
              std::string::npos)
        << "under Wine, the form for a POSIX shell too: " << r.out;
}

namespace {

bool UnderWine()
{
    HMODULE ntdll = GetModuleHandleA("ntdll.dll");
    return ntdll && GetProcAddress(ntdll, "wine_get_version");
}

// The display driver that Wine's desktops started from now on load (HKCU\Software\Wine\Drivers,
// Graphics); the earlier value, or none, is put back at the end.
class WineGraphics {
public:
    explicit WineGraphics(const std::string& driver)
    {
        if (RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Wine\\Drivers", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &m_key,
                            nullptr) != ERROR_SUCCESS) {
            m_key = nullptr;
            return;
        }
        char old[256] = {};
        DWORD size = sizeof(old) - 1, type = 0;
        m_had = RegQueryValueExA(m_key, "Graphics", nullptr, &type, reinterpret_cast<BYTE*>(old), &size) == ERROR_SUCCESS;
        m_old = old;
        m_set = RegSetValueExA(m_key, "Graphics", 0, REG_SZ, reinterpret_cast<const BYTE*>(driver.c_str()),
                               DWORD(driver.size() + 1)) == ERROR_SUCCESS;
    }
    ~WineGraphics()
    {
        if (!m_key)
            return;
        if (m_had)
            RegSetValueExA(m_key, "Graphics", 0, REG_SZ, reinterpret_cast<const BYTE*>(m_old.c_str()),
                           DWORD(m_old.size() + 1));
        else
            RegDeleteValueA(m_key, "Graphics");
        RegCloseKey(m_key);
    }
    WineGraphics(const WineGraphics&) = delete;
    WineGraphics& operator=(const WineGraphics&) = delete;
    bool set() const { return m_set; }

private:
    HKEY m_key = nullptr;
    bool m_had = false;
    bool m_set = false;
    std::string m_old;
};

// A desktop of the test's own. Wine starts it for the first program that runs on it, with the
// display driver the setting names at that moment; the default desktop keeps its own.
class PrivateDesktop {
public:
    PrivateDesktop()
    {
        static int counter = 0;
        std::wstring name = L"skctl-doctor-" + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(++counter);
        m_desktop = CreateDesktopW(name.c_str(), nullptr, nullptr, 0, GENERIC_ALL, nullptr);
        m_name = L"WinSta0\\" + name;
    }
    ~PrivateDesktop()
    {
        if (m_desktop)
            CloseDesktop(m_desktop);
    }
    PrivateDesktop(const PrivateDesktop&) = delete;
    PrivateDesktop& operator=(const PrivateDesktop&) = delete;
    bool ok() const { return m_desktop != nullptr; }
    const std::wstring& name() const { return m_name; }

private:
    HDESK m_desktop = nullptr;
    std::wstring m_name;
};

}  // namespace

TEST(SkctlDoctor, ASessionWithoutWindowsIsAProblemThatNamesTheWineSetting)
{
    if (!UnderWine())
        GTEST_SKIP() << "the display driver setting is Wine's";
    const std::string fix = "wine reg add 'HKCU\\\\Software\\\\Wine\\\\Drivers' /v Graphics /d null /f && wineserver -k";
    struct Case {
        const char* driver;
        const char* verdict;
        std::string says;
        std::string fix;  // as JSON has it
    };
    const Case cases[] = {
        {"nosuch", "problem", "Wine could load no display driver (HKCU\\\\Software\\\\Wine\\\\Drivers, Graphics = "
                              "\\\"nosuch\\\")", "\"" + fix + "\""},
        {"null", "ok", "a top-level window can be created in this session", "null"},
    };
    PrefixState state;
    state.MakeHealthy();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.driver);
        WineGraphics graphics(c.driver);
        ASSERT_TRUE(graphics.set());
        PrivateDesktop desktop;
        ASSERT_TRUE(desktop.ok());
        sktest::ChildResult r = state.Run("--json doctor", desktop.name());
        ASSERT_TRUE(r.started);
        std::map<std::string, CheckResult> checks = ChecksOf(r.out);
        auto it = checks.find("session.window");
        ASSERT_NE(it, checks.end()) << r.out;
        EXPECT_EQ(it->second.verdict, c.verdict) << it->second.message;
        EXPECT_NE(it->second.message.find(c.says), std::string::npos) << it->second.message;
        EXPECT_EQ(it->second.fix, c.fix);
        EXPECT_EQ(r.exitCode, std::string(c.verdict) == "ok" ? 0u : 1u) << r.out;
        if (std::string(c.verdict) == "problem") {
            r = state.Run("doctor", desktop.name());
            EXPECT_NE(r.out.find("\n  problem  session.window: no top-level window can be created in this session "),
                      std::string::npos)
                << r.out;
            EXPECT_NE(r.out.find("\n           fix: " + JsonUnescaped(fix) + "\n"), std::string::npos) << r.out;
        }
    }
}

TEST(SkctlDoctor, ShowsThePathsOfAFolderWithANameOutsideTheAnsiCodePage)
{
    // Cyrillic, which code page 1252 cannot hold, and Latin-1, which it can.
    for (const wchar_t* name : {L"skctl-doctor-\u0422\u0435\u0441\u0442 \u043F\u0430\u043F\u043A\u0430", L"skctl-doctor-caf\u00E9"}) {
        SCOPED_TRACE(Narrow(name, CP_UTF8));
        PrefixState state;
        state.settings = GoodSettings();
        PrivateFolder& folder = state.Private(true, name);
        // The device manager in that folder too, registered by its UTF-16 path.
        ASSERT_TRUE(folder.Copy("DeviceManager.dll", "DeviceManager.dll"));
        state.keys.push_back(Registration(HKEY_LOCAL_MACHINE, OWN_VIEW, folder.widePath("DeviceManager.dll")));
        sktest::ChildResult r = state.Run("--json doctor");
        ASSERT_TRUE(r.started);
        EXPECT_GT(MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, r.out.data(), int(r.out.size()), nullptr, 0), 0)
            << "JSON is UTF-8: " << r.out;
        std::map<std::string, CheckResult> checks = ChecksOf(r.out);
        const std::string client = Narrow(folder.widePath("Skarlo.exe"), CP_UTF8);
        const std::string manager = Narrow(folder.widePath("DeviceManager.dll"), CP_UTF8);
        EXPECT_EQ(checks["client.file"].verdict, "ok") << checks["client.file"].message;
        EXPECT_EQ(checks["client.file"].message, JsonEscaped(client));
        // The library launches from such a folder (by the UTF-16 path when the ANSI one is lossy).
        EXPECT_EQ(checks["client.path"].verdict, "ok") << checks["client.path"].message;
        const std::wstring clientPath = folder.widePath("Skarlo.exe");
        EXPECT_EQ(checks["client.path"].message.find("launches Skarlo.exe by its UTF-16 path") != std::string::npos,
                  Wide(Narrow(clientPath)) != clientPath)
            << checks["client.path"].message;
        EXPECT_EQ(checks["devicemanager.file"].verdict, "ok") << checks["devicemanager.file"].message;
        EXPECT_EQ(checks["devicemanager.file"].message.find("\\\"" + JsonEscaped(manager) + "\\\", "), 0u)
            << checks["devicemanager.file"].message;
        EXPECT_NE(checks["devicemanager.file"].message.find("; COM in this process loaded it"), std::string::npos)
            << checks["devicemanager.file"].message;
        // The text (UTF-8 in a pipe) shows the path as it is, whatever the ANSI code page holds.
        r = state.Run("doctor");
        EXPECT_NE(r.out.find("\n  ok       client.file: " + client + "\n"), std::string::npos) << r.out;
    }
}

// Every text a fix names, pasted at a prompt, reaches the program as shown: cmd expands no %NAME%
// (also inside quotes), and takes ^, &, ! and a closing backslash literally.
TEST(SkctlDoctorRules, AFixPastedAtAPromptWritesExactlyWhatItShows)
{
    const char* const KEY = "Software\\SkctlPastedFixTest";
    const std::string texts[] = {"x%TEMP%y", "%TEMP%", "%%", "100%", "a%%TEMP%%b", "a^b&c!d", "pct%TEMP%x\\dir\\",
                                 "%PATH% & %TEMP%", "50% ^& more!"};
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        skctl::Check check;
        check.commands = {skctl::RegAddCommand(std::string("HKCU\\") + KEY, "Pasted", "REG_SZ", text, "")};
        check.commands[0].words.pop_back();  // no registry view switch for HKCU
        const std::string fix = skctl::WindowsFix(check);
        ASSERT_NE(fix, "") << skctl::WindowsFixLimit(check);
        sktest::ChildResult pasted = sktest::RunChild("cmd /s /c \"" + fix + "\"");
        EXPECT_EQ(pasted.exitCode, 0u) << fix << "\n" << pasted.out << pasted.err;
        EXPECT_EQ(StoredText(HKEY_CURRENT_USER, KEY, "Pasted"), text) << fix;
    }
    RegDeleteKeyA(HKEY_CURRENT_USER, KEY);

    // A quote beside a character cmd acts on cannot be given literally: the POSIX form, and why.
    skctl::Check quoted;
    quoted.commands = {skctl::RegAddCommand("HKLM\\K", "Branding", "REG_SZ", "say \"hi\" & go", "/reg:32")};
    EXPECT_EQ(skctl::WindowsFix(quoted), "");
    EXPECT_NE(skctl::WindowsFixLimit(quoted).find("cmd cannot take"), std::string::npos);
    EXPECT_EQ(skctl::FixText(quoted), skctl::PosixFix(quoted));

    // A POSIX form naming a non-ASCII path says that it needs a UTF-8 locale.
    skctl::Check japanese;
    japanese.commands = {skctl::FixCommand{{"regsvr32", "Z:\\\xE3\x83\x86\xE3\x82\xB9\xE3\x83\x88\\DeviceManager.dll"}}};
    EXPECT_NE(skctl::PosixFixNote(japanese).find("UTF-8 locale"), std::string::npos);
    EXPECT_EQ(skctl::PosixFixNote(quoted), "");
}

// The file that the machine-wide registration of the device manager names, in this build's view.
std::wstring RegisteredServer()
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, Wide(ClassServerKey()).c_str(), 0, KEY_QUERY_VALUE | OWN_VIEW, &key) !=
        ERROR_SUCCESS)
        return L"<none>";
    wchar_t data[1024] = {};
    DWORD size = sizeof(data) - sizeof(wchar_t);
    const LONG status = RegQueryValueExW(key, nullptr, nullptr, nullptr, reinterpret_cast<BYTE*>(data), &size);
    RegCloseKey(key);
    return status == ERROR_SUCCESS ? std::wstring(data) : L"<none>";
}

TEST(SkctlDoctor, EachFixPastedAtAWindowsPromptMendsItsCheck)
{
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    const std::string exported = std::string(temp) + "skarlo-settings-" + (THIS_IS_64_BIT ? "32" : "64") + "-bit.reg";
    struct Case {
        const char* name;
        const char* check;
        std::function<void(PrefixState&)> arrange;  // from the good state
        std::function<void(PrefixState&)> own;      // takes on what the fix made, to undo it at the end
        std::string kept = "";                      // the Branding text that the fix must write exactly
    };
    auto ownSettings = [](PrefixState& s) {
        s.settings = std::make_unique<sktest::TestKey>(sktest::CLIENT_SETTINGS_KEY, sktest::KeyStart::AsFound);
    };
    const Case cases[] = {
        {"no settings at all", "settings.key", [](PrefixState& s) { s.settings.reset(); }, ownSettings},
        // cmd would expand %TEMP% in the settings file's path, also inside quotes, and import nothing.
        {"no settings at all, beside a library in a folder named pct%TEMP%x", "settings.key",
         [](PrefixState& s) {
             s.settings.reset();
             s.Private(true, L"skctl-doctor-pct%TEMP%x", [](PrivateFolder& folder) {
                 // The layout of the bundle: bin\ beside share\SKControl\, where the doctor looks.
                 const std::string settingsFile = "..\\share\\SKControl\\" SKCTL_SETTINGS_FILE;
                 EXPECT_TRUE(folder.Descend(L"bin"));
                 EXPECT_TRUE(folder.MakeFolder(L"..\\share"));
                 EXPECT_TRUE(folder.MakeFolder(L"..\\share\\SKControl"));
                 EXPECT_TRUE(folder.Copy(settingsFile, settingsFile));
             });
         },
         ownSettings},
        {"settings only in the other view", "settings.key",
         [](PrefixState& s) {
             s.settings.reset();
             auto key = std::make_unique<ViewKey>(HKEY_LOCAL_MACHINE, SKCONTROL_SETTINGS_KEY, OTHER_VIEW,
                                                  SKCONTROL_SETTINGS_KEY);
             ASSERT_TRUE(key->ok());
             s.keys.push_back(std::move(key));
         },
         ownSettings},
        {"a number stored as text", "settings.MaxNetRetries",
         [](PrefixState& s) { ASSERT_TRUE(s.settings->SetString("MaxNetRetries", "7")); }, [](PrefixState&) {}},
        {"a text missing", "settings.Branding", [](PrefixState& s) { ASSERT_TRUE(s.settings->Remove("Branding")); },
         [](PrefixState&) {}},
        {"a text holding %TEMP% stored as REG_EXPAND_SZ", "settings.Branding",
         [](PrefixState& s) {
             const std::string text = "x%TEMP%y";
             ASSERT_TRUE(s.settings->Set("Branding", REG_EXPAND_SZ, text.c_str(), DWORD(text.size() + 1)));
         },
         [](PrefixState&) {}, "x%TEMP%y"},
        {"a number stored as words", "settings.NetResponseTime",
         [](PrefixState& s) { ASSERT_TRUE(s.settings->SetString("NetResponseTime", "two seconds")); },
         [](PrefixState&) {}},
        {"the device manager not registered", "devicemanager.registration", [](PrefixState& s) { s.manager.reset(); },
         [](PrefixState& s) { s.RegisterManager(); }},
        // cmd would expand %TEMP% in the folder's name, also inside quotes, and register another path.
        {"the device manager of a folder named pct%TEMP%x not registered", "devicemanager.registration",
         [](PrefixState& s) {
             s.manager.reset();
             PrivateFolder& folder = s.Private(true, L"skctl-doctor-pct%TEMP%x");
             ASSERT_TRUE(folder.Copy("DeviceManager.dll", "DeviceManager.dll"));
         },
         [](PrefixState& s) {
             const std::wstring server = s.folder->widePath("DeviceManager.dll");
             EXPECT_EQ(RegisteredServer(), server) << "regsvr32 got the folder's name as shown";
             s.keys.push_back(Registration(HKEY_LOCAL_MACHINE, OWN_VIEW, server));
         }},
        {"a per-user registration naming a file that does not exist", "devicemanager.file",
         [](PrefixState& s) {
             s.keys.push_back(Registration(HKEY_CURRENT_USER, OWN_VIEW, "C:\\nowhere\\DeviceManager.dll"));
         },
         [](PrefixState&) {}},
        {"no ThreadingModel", "devicemanager.threading",
         [](PrefixState& s) {
             s.manager = std::make_unique<sktest::SampleDeviceManager>(sktest::Registration::AsFound);
             s.keys.push_back(
                 Registration(HKEY_LOCAL_MACHINE, OWN_VIEW, sktest::SampleDeviceManager::Path(), false));
         },
         [](PrefixState&) {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PrefixState state;
        state.MakeHealthy();
        c.arrange(state);
        if (::testing::Test::HasFatalFailure())
            return;
        std::map<std::string, CheckResult> before = ChecksOf(state.Run("--json doctor").out);
        ASSERT_NE(before.count(c.check), 0u);
        ASSERT_NE(before[c.check].verdict, "ok");
        ASSERT_NE(before[c.check].fix, "null");
        // As typed at a prompt: cmd /s /c takes what is between the outer quotes as it stands.
        const std::string fix = JsonUnescaped(before[c.check].fix.substr(1, before[c.check].fix.size() - 2));
        sktest::ChildResult pasted = sktest::RunChild("cmd /s /c \"" + fix + "\"");
        c.own(state);
        EXPECT_EQ(pasted.exitCode, 0u) << fix << "\n" << pasted.out << pasted.err;
        std::map<std::string, CheckResult> after = ChecksOf(state.Run("--json doctor").out);
        EXPECT_EQ(after[c.check].verdict, "ok") << fix << " left: " << after[c.check].message;
        if (!c.kept.empty()) {
            EXPECT_EQ(StoredText(HKEY_LOCAL_MACHINE, SKCONTROL_SETTINGS_KEY, "Branding"), c.kept) << fix;
        }
    }
    DeleteFileA(exported.c_str());
}

TEST(SkctlCause, AFailedCommandSaysTheLibrarysCause)
{
    struct Case {
        const char* name;
        std::function<void(PrefixState&)> arrange;
        const char* args;
        const char* line;  // the failed command's line on stderr, up to its end
    };
    const std::string view = THIS_IS_64_BIT ? "64-bit" : "32-bit";
    const std::string setting = "\" under HKEY_LOCAL_MACHINE\\SOFTWARE\\Quorvane\\Skarlo (" + view + " registry view)";
    const std::string typeLine = "param: failed: SETTING_TYPE: setting \"Branding" + setting + " has type REG_EXPAND_SZ, not REG_SZ\n";
    const std::string missingLine = "param: failed: SETTING_MISSING: setting \"RetryInterval" + setting + " does not exist (error 2";
    const std::string longLine = "param: failed: SETTING_TOO_LONG: setting \"KoraPrimaryUrl" + setting + " holds 300 UTF-16 characters";  // skctl reads through SKControlGetParamW
    const Case cases[] = {
        {"a text stored as REG_EXPAND_SZ",
         [](PrefixState& s) {
             std::string text = "%TEMP%";
             ASSERT_TRUE(s.settings->Set("Branding", REG_EXPAND_SZ, text.c_str(), DWORD(text.size() + 1)));
         },
         "init ; param Branding", typeLine.c_str()},
        {"a setting missing", [](PrefixState& s) { ASSERT_TRUE(s.settings->Remove("RetryInterval")); },
         "init ; param 7", missingLine.c_str()},
        {"a text too long", [](PrefixState& s) { ASSERT_TRUE(s.settings->SetString("KoraPrimaryUrl", LONG_TEXT)); },
         "init ; param KoraPrimaryUrl", longLine.c_str()},
        {"the device manager not registered", [](PrefixState& s) { s.manager.reset(); }, "init ; device",
         "device: failed: DEVICE_MANAGER_CREATE: cannot create the device manager: it is not registered"},
        {"a device the device manager does not know", [](PrefixState&) {}, "init Nonesuch ; device",
         "device: failed: DEVICE_NOT_FOUND: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PrefixState state;
        state.MakeHealthy();
        c.arrange(state);
        if (::testing::Test::HasFatalFailure())
            return;
        sktest::ChildResult r = state.Run(c.args);
        EXPECT_EQ(r.exitCode, 1u) << r.out << r.err;
        EXPECT_EQ(r.err.find(c.line), 0u) << r.err;
    }
}

TEST(SkctlCause, JsonOfAFailedDeviceQueryCarriesTheCause)
{
    PrefixState state;
    state.settings = GoodSettings();
    sktest::ChildResult r = state.Run("--json init ; device");
    EXPECT_EQ(r.exitCode, 1u) << r.out;
    EXPECT_TRUE(std::regex_search(
        r.out, std::regex("\n\\{\"command\":\"device\",\"ok\":false,\"error\":\"failed\",\"cause\":\"DEVICE_MANAGER_CREATE\","
                          "\"cause_code\":31,\"system_code\":" + std::to_string(unsigned(REGDB_E_CLASSNOTREG)) +
                          ",\"detail\":\"cannot create the device manager[^\"]*\",\"message\":\"failed: "
                          "DEVICE_MANAGER_CREATE: [^\"]*\",\"active\":null\\}\n$")))
        << r.out;
}

TEST(SkctlCause, StartWithoutTheClientIsClientLaunch)
{
    PrefixState state;
    state.Private(false);
    sktest::ChildResult r = state.Run("--json init ; start");
    EXPECT_EQ(r.exitCode, 1u) << r.out;
    std::string client = state.folder->path("Skarlo.exe");
    std::string escaped = std::regex_replace(client, std::regex("\\\\"), "\\\\");
    EXPECT_NE(r.out.find("{\"command\":\"start\",\"ok\":false,\"error\":\"failed\",\"cause\":\"CLIENT_LAUNCH\","
                         "\"cause_code\":21,\"system_code\":2,\"detail\":\"cannot launch " + escaped + " (error 2"),
              std::string::npos)
        << r.out;

    r = state.Run("init ; start");
    EXPECT_EQ(r.exitCode, 1u);
    EXPECT_EQ(r.err.find("start: failed: CLIENT_LAUNCH: cannot launch " + client + " (error 2"), 0u) << r.err;
}

TEST(SkctlDoctorRules, ReadsTheValuesOfASettingsFile)
{
    const std::string file = "REGEDIT4\r\n\r\n; a comment\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Quorvane\\Skarlo]\r\n"
                             "\"RetryInterval\"=dword:0000000a\r\n"
                             "\"Branding\"=\"Skarlo \\\"Sample\\\" Edition \\\\ 2\"\r\n"
                             "\"Empty\"=\"\"\n"
                             "\"Short\"=dword:1\r\n"
                             "\"Binary\"=hex:01,02\r\n"
                             "\"Last\"=dword:ffffffff";
    const std::map<std::string, std::string> expected = {
        {"RetryInterval", "10"}, {"Branding", "Skarlo \"Sample\" Edition \\ 2"}, {"Empty", ""}, {"Last", "4294967295"}};
    EXPECT_EQ(skctl::ReadSettingsFile(file), expected);
    EXPECT_TRUE(skctl::ReadSettingsFile("").empty());
}

TEST(SkctlDoctorRules, WritesEachFixForAWindowsPromptAndForAPosixShell)
{
    using Runs = skctl::FixCommand::Runs;
    struct Case {
        const char* name;
        std::vector<skctl::FixCommand> commands;
        const char* windows;  // "" when no Windows prompt can run it
        const char* posix;
    };
    const Case cases[] = {
        {"a text with a quote and a closing backslash",
         {skctl::RegAddCommand("HKLM\\K", "Branding", "REG_SZ", "a\"b\\", "/reg:64")},
         "reg add \"HKLM\\K\" /v Branding /t REG_SZ /d \"a\\\"b\\\\\" /f /reg:64",
         "wine reg add 'HKLM\\K' /v Branding /t REG_SZ /d 'a\"b\\' /f /reg:64"},
        {"paths with blanks, a quote for the shell",
         {skctl::FixCommand{{"C:\\windows\\syswow64\\regsvr32.exe", "Z:\\it's here\\DeviceManager.dll"}}},
         "\"C:\\windows\\syswow64\\regsvr32.exe\" \"Z:\\it's here\\DeviceManager.dll\"",
         "wine 'C:\\windows\\syswow64\\regsvr32.exe' 'Z:\\it'\\''s here\\DeviceManager.dll'"},
        {"a command of cmd's own, and a text cmd would expand",
         {skctl::FixCommand{{"copy", "C:\\a b\\Skarlo.exe", "C:\\bin"}, Runs::CmdBuiltin},
          skctl::RegAddCommand("HKLM\\K", "Path", "REG_SZ", "%TEMP%", "/reg:32")},
         "copy \"C:\\a b\\Skarlo.exe\" \"C:\\bin\" && reg add \"HKLM\\K\" /v Path /t REG_SZ /d \"\"%\"TEMP\"%\"\" /f /reg:32",
         "wine cmd /c copy 'C:\\a b\\Skarlo.exe' 'C:\\bin' && wine reg add 'HKLM\\K' /v Path /t REG_SZ /d %TEMP% /f /reg:32"},
        {"a command of the Unix host",
         {skctl::FixCommand{{"reg", "add", "HKCU\\Software\\Wine\\Drivers", "/v", "Graphics", "/d", "null", "/f"}},
          skctl::FixCommand{{"wineserver", "-k"}, Runs::UnixHost}},
         "", "wine reg add 'HKCU\\Software\\Wine\\Drivers' /v Graphics /d null /f && wineserver -k"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        skctl::Check check;
        check.commands = c.commands;
        check.fix = "advice that a command line replaces";
        EXPECT_EQ(skctl::WindowsFix(check), c.windows);
        EXPECT_EQ(skctl::PosixFix(check), c.posix);
        EXPECT_EQ(skctl::FixText(check), *c.windows ? c.windows : c.posix) << "the form that can run it";
    }
    skctl::Check advice;
    advice.fix = "link Skarlo.exe as a GUI program";
    EXPECT_EQ(skctl::FixText(advice), advice.fix);
    EXPECT_EQ(skctl::PosixFix(advice), "");
}

TEST(SkctlDoctorRules, ReadsTheMachineAndSubsystemOfAProgram)
{
    std::vector<unsigned char> skctl;
    {
        std::vector<char> bytes = ReadAll(sktest::ExeFolder() + "skctl.exe");
        skctl.assign(bytes.begin(), bytes.begin() + std::min<size_t>(bytes.size(), 4096));
    }
    skctl::PeFacts facts = skctl::ReadPeFacts(skctl);
    EXPECT_TRUE(facts.valid);
    EXPECT_EQ(facts.machine, skctl::ThisMachine());
    EXPECT_EQ(facts.subsystem, IMAGE_SUBSYSTEM_WINDOWS_CUI);
    EXPECT_FALSE(facts.dll);
    skctl.resize(0x3C + 2);
    EXPECT_FALSE(skctl::ReadPeFacts(skctl).valid) << "cut short";
    EXPECT_FALSE(skctl::ReadPeFacts({'M', 'Z'}).valid);

    EXPECT_TRUE(skctl::FitsCodePage(L"C:\\Program Files\\Sk\u00E4rlo", 1252));
    EXPECT_FALSE(skctl::FitsCodePage(L"C:\\\u65E5\u672C", 1252));
    EXPECT_TRUE(skctl::FitsCodePage(L"C:\\\u65E5\u672C", 932));
    EXPECT_FALSE(skctl::FitsCodePage(L"C:\\\u0141\u00F3d\u017A", 1252)) << "no best-fit letters";
}
