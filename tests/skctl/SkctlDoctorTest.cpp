// skctl saying why a command failed, and `skctl doctor`: each prefix state that breaks one thing
// the library depends on, and what skctl says of it. Every state is undone when its case ends.
#include "DoctorRules.h"

#include "SampleDeviceManager.h"
#include "SKDeviceManager.h"
#include "support/ChildProcess.h"
#include "support/Registry.h"
#include "support/TestPaths.h"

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

namespace {

constexpr bool THIS_IS_64_BIT = sizeof(void*) == 8;
constexpr REGSAM OWN_VIEW = THIS_IS_64_BIT ? KEY_WOW64_64KEY : KEY_WOW64_32KEY;
constexpr REGSAM OTHER_VIEW = THIS_IS_64_BIT ? KEY_WOW64_32KEY : KEY_WOW64_64KEY;

std::string ClassServerKey()
{
    wchar_t clsid[40] = {};
    StringFromGUID2(CLSID_DeviceManager, clsid, 40);
    char narrow[40] = {};
    WideCharToMultiByte(CP_ACP, 0, clsid, -1, narrow, sizeof(narrow), nullptr, nullptr);
    return std::string("Software\\Classes\\CLSID\\") + narrow + "\\InprocServer32";
}

// A key in a chosen registry view, deleted with everything below it (up to `owned`, the first
// level that the test made) at the end.
class ViewKey {
public:
    ViewKey(HKEY root, std::string path, REGSAM view, std::string owned)
        : m_root(root), m_path(std::move(path)), m_view(view), m_owned(std::move(owned))
    {
        if (RegCreateKeyExA(m_root, m_path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS | m_view, nullptr, &m_key,
                            nullptr) != ERROR_SUCCESS)
            m_key = nullptr;
    }
    ~ViewKey()
    {
        if (m_key)
            RegCloseKey(m_key);
        HKEY owned = nullptr;
        if (RegOpenKeyExA(m_root, m_owned.c_str(), 0, KEY_ALL_ACCESS | m_view, &owned) == ERROR_SUCCESS) {
            RegDeleteTreeA(owned, nullptr);
            RegCloseKey(owned);
        }
        RegDeleteKeyExA(m_root, m_owned.c_str(), m_view, 0);
    }
    ViewKey(const ViewKey&) = delete;
    ViewKey& operator=(const ViewKey&) = delete;

    bool ok() const { return m_key != nullptr; }
    bool SetString(const char* name, const std::string& text)
    {
        return RegSetValueExA(m_key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                              DWORD(text.size() + 1)) == ERROR_SUCCESS;
    }

private:
    HKEY m_root;
    std::string m_path;
    REGSAM m_view;
    std::string m_owned;
    HKEY m_key = nullptr;
};

// A device manager registration written by hand: `file` as its server.
std::unique_ptr<ViewKey> Registration(HKEY root, REGSAM view, const std::string& file, bool threadingModel = true)
{
    std::string server = ClassServerKey();
    std::string classKey = server.substr(0, server.rfind('\\'));
    auto key = std::make_unique<ViewKey>(root, server, view, classKey);
    EXPECT_TRUE(key->ok());
    EXPECT_TRUE(key->SetString(nullptr, file));
    if (threadingModel) {
        EXPECT_TRUE(key->SetString("ThreadingModel", "Both"));
    }
    return key;
}

std::string TempFolder(const char* what)
{
    static int counter = 0;
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    return std::string(temp) + what + "-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++counter) +
           "\\";
}

std::vector<char> ReadAll(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// A folder of the test's own, with copies of the build's files; removed with them at the end.
class PrivateFolder {
public:
    PrivateFolder() : m_folder(TempFolder("skctl-doctor")) { CreateDirectoryA(m_folder.c_str(), nullptr); }
    ~PrivateFolder()
    {
        for (const std::string& name : m_files)
            DeleteFileA((m_folder + name).c_str());
        RemoveDirectoryA(m_folder.c_str());
    }
    PrivateFolder(const PrivateFolder&) = delete;
    PrivateFolder& operator=(const PrivateFolder&) = delete;

    // Copies `source` (a file of the bin folder) under `name`.
    bool Copy(const std::string& source, const std::string& name)
    {
        m_files.push_back(name);
        return CopyFileA((sktest::ExeFolder() + source).c_str(), path(name).c_str(), FALSE) != FALSE;
    }
    // Copies `source` with the machine of its PE header set to the other architecture's.
    bool CopyAsOtherMachine(const std::string& source, const std::string& name)
    {
        std::vector<char> bytes = ReadAll(sktest::ExeFolder() + source);
        if (bytes.size() < 0x40)
            return false;
        DWORD pe = *reinterpret_cast<const DWORD*>(&bytes[0x3C]);
        if (pe + 6 > bytes.size())
            return false;
        WORD other = THIS_IS_64_BIT ? IMAGE_FILE_MACHINE_I386 : IMAGE_FILE_MACHINE_AMD64;
        std::memcpy(&bytes[pe + 4], &other, sizeof(other));
        m_files.push_back(name);
        std::ofstream out(path(name), std::ios::binary);
        out.write(bytes.data(), std::streamsize(bytes.size()));
        return bool(out);
    }
    std::string path(const std::string& name) const { return m_folder + name; }

private:
    std::string m_folder;
    std::vector<std::string> m_files;
};

// Ten settings that the library reads without complaint.
std::unique_ptr<sktest::TestKey> GoodSettings()
{
    auto key = std::make_unique<sktest::TestKey>(sktest::CLIENT_SETTINGS_KEY);
    EXPECT_TRUE(key->ok());
    for (const char* name : {"LocateServiceTimeout", "DefaultPollTime", "NetResponseTime", "MaxNetRetries", "RetryInterval"})
        EXPECT_TRUE(key->SetDword(name, 30));
    for (const char* name : {"KoraPrimaryUrl", "KoraBackupUrl", "RetryType", "LoadBalanceMode", "Branding"})
        EXPECT_TRUE(key->SetString(name, "value"));
    return key;
}

// The prefix state of one case: what it holds is undone when it goes, in reverse order.
struct PrefixState {
    std::unique_ptr<sktest::TestKey> settings;
    std::unique_ptr<sktest::SampleDeviceManager> manager;
    std::vector<std::unique_ptr<ViewKey>> keys;
    std::unique_ptr<PrivateFolder> folder;
    std::string skctl = sktest::ExeFolder() + "skctl.exe";

    // skctl, its library and (unless told otherwise) the client in a private folder.
    PrivateFolder& Private(bool withClient = true)
    {
        folder = std::make_unique<PrivateFolder>();
        EXPECT_TRUE(folder->Copy("skctl.exe", "skctl.exe"));
        EXPECT_TRUE(folder->Copy("SKControl.dll", "SKControl.dll"));
        if (withClient) {
            EXPECT_TRUE(folder->Copy("Skarlo.exe", "Skarlo.exe"));
        }
        skctl = folder->path("skctl.exe");
        return *folder;
    }
    void RegisterManager()
    {
        manager = std::make_unique<sktest::SampleDeviceManager>();
        EXPECT_TRUE(manager->registered());
    }
    // Every setting well formed and the device manager registered: the state each case breaks.
    void MakeHealthy()
    {
        settings = GoodSettings();
        RegisterManager();
    }
    sktest::ChildResult Run(const std::string& args) const { return sktest::RunChild("\"" + skctl + "\" " + args); }
};

struct CheckResult {
    std::string verdict, found, fix;
};

// The checks of a `doctor --json` line, by id.
std::map<std::string, CheckResult> ChecksOf(const std::string& json)
{
    static const std::regex item("\\{\"check\":\"([^\"]+)\",\"verdict\":\"([a-z]+)\",\"found\":\"((?:[^\"\\\\]|\\\\.)*)\","
                                 "\"fix\":(null|\"(?:[^\"\\\\]|\\\\.)*\")\\}");
    std::map<std::string, CheckResult> checks;
    for (auto it = std::sregex_iterator(json.begin(), json.end(), item); it != std::sregex_iterator(); ++it)
        checks[(*it)[1]] = CheckResult{(*it)[2], (*it)[3], (*it)[4]};
    return checks;
}

struct Expect {
    const char* check;
    const char* verdict;
    std::string says;  // in what it found or its fix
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
    const DoctorCase cases[] = {
        {"everything in place", [](PrefixState&) {},
         {{"library", "ok", "loaded"}, {"library.causes", "ok", ""}, {"settings.key", "ok", ownView},
          {"settings.Branding", "ok", "REG_SZ, 6 bytes, 5 characters"}, {"client.program", "ok", "GUI"},
          {"devicemanager.registration", "ok", ""}, {"devicemanager.file", "ok", ""},
          {"devicemanager.threading", "ok", "Both"}, {"devicemanager.user", "ok", ""},
          {"devicemanager.query", "ok", "the first listed device is active"}},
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
          {"settings.key", "problem", "reg import skarlo.reg " + viewSwitch}},
         1},
        {"no settings at all", [](PrefixState& s) { s.settings.reset(); },
         {{"settings.key", "warning", "absent"}}, 0},
        {"a text stored as REG_EXPAND_SZ",
         [](PrefixState& s) {
             std::string text = "%TEMP%";
             ASSERT_TRUE(s.settings->Set("Branding", REG_EXPAND_SZ, text.c_str(), DWORD(text.size() + 1)));
         },
         {{"settings.Branding", "problem", "REG_EXPAND_SZ of 7 bytes, not REG_SZ"},
          {"settings.Branding", "problem", "/v Branding /t REG_SZ /d \\\"%TEMP%\\\" /f"}},
         1},
        {"a number stored as text",
         [](PrefixState& s) { ASSERT_TRUE(s.settings->SetString("MaxNetRetries", "7")); },
         {{"settings.MaxNetRetries", "problem", "REG_SZ of 2 bytes, not REG_DWORD"},
          {"settings.MaxNetRetries", "problem", "/v MaxNetRetries /t REG_DWORD /d 7 /f"}},
         1},
        {"a text too long", [](PrefixState& s) { ASSERT_TRUE(s.settings->SetString("KoraPrimaryUrl", LONG_TEXT)); },
         {{"settings.KoraPrimaryUrl", "problem", "301 bytes, 300 characters"}}, 1},
        {"a setting missing", [](PrefixState& s) { ASSERT_TRUE(s.settings->Remove("RetryInterval")); },
         {{"settings.RetryInterval", "warning", "missing"}}, 0},
        {"a console program as the client",
         [](PrefixState& s) {
             PrivateFolder& folder = s.Private(false);
             ASSERT_TRUE(folder.Copy("skctl.exe", "Skarlo.exe"));
         },
         {{"client.program", "problem", "a console program"}}, 1},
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
         {{"devicemanager.file", "problem", "does not exist"}, {"devicemanager.query", "problem", "DEVICE_MANAGER_CREATE"}},
         2},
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
             s.manager = std::make_unique<sktest::SampleDeviceManager>(false);
             s.keys.push_back(
                 Registration(HKEY_LOCAL_MACHINE, OWN_VIEW, sktest::SampleDeviceManager::Path(), false));
         },
         {{"devicemanager.threading", "warning", "no ThreadingModel"}, {"devicemanager.query", "ok", ""}}, 0},
        {"a per-user registration over the machine's",
         [](PrefixState& s) {
             s.keys.push_back(Registration(HKEY_CURRENT_USER, OWN_VIEW, sktest::SampleDeviceManager::Path()));
         },
         {{"devicemanager.user", "warning", "shadows the machine-wide one"},
          {"devicemanager.user", "warning", "reg delete \\\"HKCU\\\\Software\\\\Classes\\\\CLSID\\\\{"}},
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
            EXPECT_EQ(it->second.verdict, e.verdict) << e.check << ": " << it->second.found;
            EXPECT_TRUE(it->second.found.find(e.says) != std::string::npos ||
                        it->second.fix.find(e.says) != std::string::npos)
                << e.check << " says \"" << e.says << "\" in: " << it->second.found << " / " << it->second.fix;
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
    EXPECT_EQ(r.out.rfind("doctor: 1 problem, 0 warnings\n", 0), 0u) << "a report goes to stdout: " << r.out << r.err;
    EXPECT_NE(r.out.find("\n  problem  settings.Branding: REG_EXPAND_SZ of 7 bytes, not REG_SZ (SETTING_TYPE)\n"
                         "           fix: reg add \"HKLM\\SOFTWARE\\Quorvane\\Skarlo\" /v Branding /t REG_SZ /d "
                         "\"%TEMP%\" /f " + std::string(THIS_IS_64_BIT ? "/reg:64" : "/reg:32") + "\n"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("\n  ok       devicemanager.query: "), std::string::npos) << r.out;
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
    const std::string longLine = "param: failed: SETTING_TOO_LONG: setting \"KoraPrimaryUrl" + setting + " holds 301 bytes";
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

TEST(SkctlDoctorRules, JudgesSettingsAsTheLibraryReadsThem)
{
    struct Case {
        bool isText;
        LONG status;
        DWORD type;
        std::vector<unsigned char> data;
        skctl::Verdict verdict;
        const char* found;
    };
    auto text = [](size_t characters, bool zero) {
        std::vector<unsigned char> data(characters, 'a');
        if (zero)
            data.push_back(0);
        return data;
    };
    const Case cases[] = {
        {false, ERROR_SUCCESS, REG_DWORD, {30, 0, 0, 0}, skctl::Verdict::Ok, "REG_DWORD, 4 bytes: 30"},
        {false, ERROR_SUCCESS, REG_DWORD, {30, 0}, skctl::Verdict::Problem, "a REG_DWORD of 2 bytes, not 4"},
        {false, ERROR_SUCCESS, REG_QWORD, {30, 0, 0, 0, 0, 0, 0, 0}, skctl::Verdict::Problem, "REG_QWORD of 8 bytes"},
        {false, ERROR_FILE_NOT_FOUND, REG_NONE, {}, skctl::Verdict::Warning, "missing (REG_DWORD)"},
        {true, ERROR_SUCCESS, REG_SZ, text(259, true), skctl::Verdict::Ok, "REG_SZ, 260 bytes, 259 characters"},
        {true, ERROR_SUCCESS, REG_SZ, text(259, false), skctl::Verdict::Ok, "259 characters (stored without its zero)"},
        {true, ERROR_SUCCESS, REG_SZ, text(260, false), skctl::Verdict::Problem, "REG_SZ of 260 bytes, 260 characters"},
        {true, ERROR_SUCCESS, REG_SZ, text(260, true), skctl::Verdict::Problem, "REG_SZ of 261 bytes"},
        {true, ERROR_SUCCESS, REG_BINARY, text(3, false), skctl::Verdict::Problem, "REG_BINARY of 3 bytes, not REG_SZ"},
        {true, ERROR_ACCESS_DENIED, REG_NONE, {}, skctl::Verdict::Problem, "cannot be read (error 5)"},
    };
    for (const Case& c : cases) {
        skctl::StoredValue value{c.status, c.type, c.data};
        skctl::Check check = skctl::JudgeSetting("Name", c.isText, value, "HKLM\\K", "/reg:32");
        EXPECT_EQ(check.verdict, c.verdict) << c.found << ": " << check.found;
        EXPECT_NE(check.found.find(c.found), std::string::npos) << check.found;
    }
    EXPECT_EQ(skctl::RegAddCommand("HKLM\\K", "Branding", "REG_SZ", "\"a\\\"b\\\\\"", "/reg:64"),
              "reg add \"HKLM\\K\" /v Branding /t REG_SZ /d \"a\\\"b\\\\\" /f /reg:64");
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
