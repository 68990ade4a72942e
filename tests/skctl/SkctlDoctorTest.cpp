// skctl saying why a command failed, and `skctl doctor`: each prefix state that breaks one thing
// the library depends on, and what skctl says of it. Every state is undone when its case ends.
#include "DoctorFixtures.h"
#include "Architecture.h"
#include "FixLines.h"
#include "RegFiles.h"
#include "Surroundings.h"

#include "Text.h"
#include "SKDeviceManager.h"
#include "support/ComApartment.h"
#include "support/JsonValue.h"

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
#include <set>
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
std::string StoredText(HKEY root, const char* key, const char* name, DWORD* type = nullptr)
{
    char data[1024] = {};
    DWORD size = sizeof(data) - 1;
    if (RegGetValueA(root, key, name, RRF_RT_REG_SZ | RRF_RT_REG_EXPAND_SZ | RRF_NOEXPAND, type, data, &size) !=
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

bool UnderWine()
{
    HMODULE ntdll = GetModuleHandleA("ntdll.dll");
    return ntdll && GetProcAddress(ntdll, "wine_get_version");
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

bool PerUserClassExists()
{
    const std::string server = ClassServerKey();
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, server.substr(0, server.rfind('\\')).c_str(), 0, KEY_READ | OWN_VIEW, &key) !=
        ERROR_SUCCESS)
        return false;
    RegCloseKey(key);
    return true;
}

// One `--json doctor` answer, read as JSON: its checks by id, and the fix lines it gave.
struct DoctorAnswer {
    sktest::JsonValue object;
    std::map<std::string, sktest::JsonValue> checks;
    std::vector<std::string> fixLines;  // `doctor fixes` or `doctor posix-fixes`: fix_lines
    std::set<std::string> byHand;       // the ids of the checks whose fix no line gives
};

DoctorAnswer ReadDoctor(const sktest::ChildResult& r)
{
    DoctorAnswer answer;
    std::string error;
    EXPECT_TRUE(ParseJson(r.out, answer.object, error)) << error << " in: " << r.out << r.err;
    EXPECT_EQ(answer.object["command"].text, "doctor") << r.out;
    for (const sktest::JsonValue& check : answer.object["checks"].items) {
        for (const char* field : {"check", "verdict", "message"})
            EXPECT_EQ(check[field].kind, sktest::JsonValue::Kind::Text) << field << " of " << r.out;
        for (const char* field : {"fix", "fix_posix", "fix_note"})
            EXPECT_TRUE(check.fields.count(field) && (check[field].isNull() || !check[field].text.empty()))
                << field << " of " << check["check"].text;
        answer.checks[check["check"].text] = check;
    }
    for (const sktest::JsonValue& line : answer.object["fix_lines"].items)
        answer.fixLines.push_back(line.text);
    for (const sktest::JsonValue& advice : answer.object["by_hand"].items)
        answer.byHand.insert(advice.text.substr(0, advice.text.find(':')));
    return answer;
}

int Problems(const DoctorAnswer& answer)
{
    int problems = 0;
    for (const auto& [id, check] : answer.checks)
        problems += check["verdict"].text == "problem";
    return problems;
}

struct Finding {
    const char* check;
    const char* verdict;
    std::string says;  // in its message or its fix
};

// One prefix state that breaks what the doctor looks at, from the good state.
struct BrokenState {
    const char* name;
    std::function<void(PrefixState&)> arrange;
    std::vector<Finding> findings;
    int problems;
    // What the state's fixes must have made exactly, once they ran; none when the doctor's verdict says it all.
    std::function<void(PrefixState&)> fixed = nullptr;
};

const std::string LONG_TEXT(300, 'x');
const std::string THIS_MACHINE = skctl::MachineName(skctl::ThisMachine());
const std::string OTHER_MACHINE = skctl::MachineName(THIS_IS_64_BIT ? IMAGE_FILE_MACHINE_I386 : IMAGE_FILE_MACHINE_AMD64);
const std::string OWN_VIEW_NAME = THIS_IS_64_BIT ? "64-bit" : "32-bit";
const std::string OTHER_VIEW_NAME = THIS_IS_64_BIT ? "32-bit" : "64-bit";
const std::string VIEW_SWITCH = THIS_IS_64_BIT ? "/reg:64" : "/reg:32";
const std::string OTHER_SWITCH = THIS_IS_64_BIT ? "/reg:32" : "/reg:64";

std::string TempPath()
{
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    return temp;
}

// A folder named pct%TEMP%x: cmd would expand %TEMP% in its name, also inside quotes.
const wchar_t* const PERCENT_FOLDER = L"skctl-doctor-pct%TEMP%x";

// The layout of the bundle in `folder`: bin\ (where the programs go) beside share\SKControl\, where
// the doctor looks for the shipped settings, and the sample device manager in bin\.
void BundleLayout(PrivateFolder& folder)
{
    const std::string settingsFile = "..\\share\\SKControl\\" SKCTL_SETTINGS_FILE;
    EXPECT_TRUE(folder.Descend(L"bin"));
    EXPECT_TRUE(folder.MakeFolder(L"..\\share"));
    EXPECT_TRUE(folder.MakeFolder(L"..\\share\\SKControl"));
    EXPECT_TRUE(folder.Copy(settingsFile, settingsFile));
    EXPECT_TRUE(folder.Copy("DeviceManager.dll", "DeviceManager.dll"));
}

void StoreBranding(PrefixState& s, DWORD type, const std::string& text)
{
    ASSERT_TRUE(s.settings->Set("Branding", type, text.c_str(), DWORD(text.size() + 1)));
}

std::vector<BrokenState> BrokenStates()
{
    const std::string shippedSettings = FullPath(sktest::ExeFolder() + "..\\share\\SKControl\\" SKCTL_SETTINGS_FILE);
    const std::string sampleServer = sktest::SampleDeviceManager::Path();
    const std::string userClass = "HKCU\\" + ClassServerKey().substr(0, ClassServerKey().rfind('\\'));
    const std::string deleteUserClass = "reg delete \"" + userClass + "\" /f " + VIEW_SWITCH;
    const std::string temp = TempPath();
    auto brandingKept = [](const std::string& text) {
        return [text](PrefixState&) {
            DWORD type = 0;
            EXPECT_EQ(StoredText(HKEY_LOCAL_MACHINE, SKCONTROL_SETTINGS_KEY, "Branding", &type), text);
            EXPECT_EQ(type, DWORD(REG_SZ));
        };
    };
    return {
        {"everything in place", [](PrefixState&) {},
         {{"library", "ok", "loaded"}, {"library.causes", "ok", ""}, {"settings.key", "ok", OWN_VIEW_NAME},
          {"settings.Branding", "ok", "REG_SZ of 12 bytes: a text of 5 UTF-16 characters and its zero; the library reads it"},
          {"settings.RetryInterval", "ok", "REG_DWORD of 4 bytes: 30; the library reads it"},
          {"client.path", "ok", "; SKControlStart launches Skarlo.exe by its ANSI path"}, {"client.program", "ok", "GUI"},
          {"session.window", "ok", "a top-level window can be created"},
          {"devicemanager.registration", "ok", ""},
          {"devicemanager.file", "ok", "\"" + sampleServer + "\", " + THIS_MACHINE + "; COM in this process loaded it"},
          {"devicemanager.threading", "ok", "Both"}, {"devicemanager.user", "ok", ""},
          {"devicemanager.query", "ok", "the device at index 0 (\"Wireless Headset\") is active"}},
         0},
        {"settings only in the other view",
         [](PrefixState& s) {
             s.settings.reset();
             s.keys.push_back(GoodSettingsInTheOtherView());
         },
         {{"settings.key", "problem", "present in the " + OTHER_VIEW_NAME + " view"},
          {"settings.key", "problem", "reg export \"HKLM\\SOFTWARE\\Quorvane\\Skarlo\" \"" + temp},
          {"settings.key", "problem", "-" + OTHER_VIEW_NAME + ".reg\" " + OTHER_SWITCH + " /y && reg import \"" + temp}},
         1},
        {"no settings at all", [](PrefixState& s) { s.settings.reset(); },
         {{"settings.key", "problem", "absent"},
          {"settings.key", "problem", "reg import \"" + shippedSettings + "\" " + VIEW_SWITCH}},
         1},
        {"no settings at all, beside a library in a folder named pct%TEMP%x",
         [](PrefixState& s) {
             s.settings.reset();
             s.Private(true, PERCENT_FOLDER, BundleLayout);
         },
         {{"settings.key", "problem", "absent"}, {"settings.key", "problem", "%\"TEMP\"%"}},
         1},
        {"no settings, and no shipped settings file beside the programs",
         [](PrefixState& s) {
             s.settings.reset();
             s.Private();
         },
         {{"settings.key", "problem", "reg import the shipped skarlo-settings.reg (share\\SKControl\\ of the bundle"}},
         1},
        {"a text stored as REG_EXPAND_SZ", [](PrefixState& s) { StoreBranding(s, REG_EXPAND_SZ, "%TEMP%"); },
         {{"settings.Branding", "problem",
           "REG_EXPAND_SZ of 14 bytes: a text of 6 UTF-16 characters and its zero; the library does not read it: "
           "SETTING_TYPE"},
          {"settings.Branding", "problem", "/v Branding /t REG_SZ /d \"\"%\"TEMP\"%\"\" /f"}},
         1, brandingKept("%TEMP%")},
        {"a text holding %TEMP% stored as REG_EXPAND_SZ", [](PrefixState& s) { StoreBranding(s, REG_EXPAND_SZ, "x%TEMP%y"); },
         {{"settings.Branding", "problem", "/v Branding /t REG_SZ /d \"x\"%\"TEMP\"%\"y\" /f"}}, 1,
         brandingKept("x%TEMP%y")},
        {"a number stored as text", [](PrefixState& s) { ASSERT_TRUE(s.settings->SetString("MaxNetRetries", "7")); },
         {{"settings.MaxNetRetries", "problem",
           "REG_SZ of 4 bytes: a text of 1 UTF-16 character and its zero; the library does not read it: SETTING_TYPE"},
          {"settings.MaxNetRetries", "problem", "/v MaxNetRetries /t REG_DWORD /d 7 /f"}},
         1},
        {"a number stored as words",
         [](PrefixState& s) { ASSERT_TRUE(s.settings->SetString("NetResponseTime", "two seconds")); },
         {{"settings.NetResponseTime", "problem", "SETTING_TYPE"}}, 1},
        {"a text too long", [](PrefixState& s) { ASSERT_TRUE(s.settings->SetString("KoraPrimaryUrl", LONG_TEXT)); },
         {{"settings.KoraPrimaryUrl", "problem",
           "REG_SZ of 602 bytes: a text of 300 UTF-16 characters and its zero; the library does not read it: "
           "SETTING_TOO_LONG"}},
         1},
        {"a setting missing", [](PrefixState& s) { ASSERT_TRUE(s.settings->Remove("RetryInterval")); },
         {{"settings.RetryInterval", "warning", "missing; the library does not read it: SETTING_MISSING (error 2)"},
          {"settings.RetryInterval", "warning", "/v RetryInterval /t REG_DWORD /d 10 /f " + VIEW_SWITCH}},
         0},
        {"a text missing", [](PrefixState& s) { ASSERT_TRUE(s.settings->Remove("Branding")); },
         {{"settings.Branding", "warning", "missing"}}, 0},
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
         {{"client.program", "problem", "Skarlo.exe is a DLL (" + THIS_MACHINE + "), not a program"}}, 1},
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
          {"devicemanager.registration", "problem", " \"" + sampleServer + "\""},
          {"devicemanager.query", "problem", "DEVICE_MANAGER_CREATE"}},
         2},
        {"the device manager of a folder named pct%TEMP%x not registered",
         [](PrefixState& s) {
             s.manager.reset();
             PrivateFolder& folder = s.Private(true, PERCENT_FOLDER);
             ASSERT_TRUE(folder.Copy("DeviceManager.dll", "DeviceManager.dll"));
         },
         {{"devicemanager.registration", "problem", "not registered"},
          {"devicemanager.registration", "problem", "%\"TEMP\"%"}},
         2,
         [](PrefixState& s) {
             EXPECT_EQ(RegisteredServer(), s.folder->widePath("DeviceManager.dll")) << "regsvr32 got the folder's name";
         }},
        {"the device manager registered only in the other view",
         [](PrefixState& s) {
             s.manager.reset();
             s.keys.push_back(Registration(HKEY_LOCAL_MACHINE, OTHER_VIEW, sktest::SampleDeviceManager::Path()));
         },
         {{"devicemanager.registration", "problem", "only in the " + OTHER_VIEW_NAME + " view"},
          {"devicemanager.query", "problem", "DEVICE_MANAGER_CREATE"}},
         2},
        {"the registered file missing",
         [](PrefixState& s) {
             s.manager.reset();
             s.keys.push_back(Registration(HKEY_LOCAL_MACHINE, OWN_VIEW, "C:\\nowhere\\DeviceManager.dll"));
         },
         {{"devicemanager.file", "problem", "does not exist"},
          {"devicemanager.file", "problem", "COM in this process could not create it (0x"},
          {"devicemanager.file", "problem", " \"" + sampleServer + "\""},
          {"devicemanager.query", "problem", "DEVICE_MANAGER_CREATE"}},
         2},
        {"a per-user registration naming another file, one that does not exist",
         [](PrefixState& s) {
             s.keys.push_back(Registration(HKEY_CURRENT_USER, OWN_VIEW, "C:\\nowhere\\DeviceManager.dll"));
         },
         {{"devicemanager.file", "problem",
           "the registered file of the per-user registration (HKCU) \"C:\\nowhere\\DeviceManager.dll\" does not exist"},
          {"devicemanager.file", "problem", "COM in this process loaded \"" + sampleServer + "\""},
          {"devicemanager.file", "problem", deleteUserClass},
          {"devicemanager.user", "warning", "shadows the machine-wide one"}},
         1, [](PrefixState&) { EXPECT_FALSE(PerUserClassExists()); }},
        {"the registered file of the other architecture",
         [](PrefixState& s) {
             s.manager.reset();
             PrivateFolder& folder = s.Private();
             ASSERT_TRUE(folder.CopyAsOtherMachine("DeviceManager.dll", "DeviceManager.dll"));
             s.keys.push_back(Registration(HKEY_LOCAL_MACHINE, OWN_VIEW, folder.path("DeviceManager.dll")));
         },
         {{"devicemanager.file", "problem", "is a " + OTHER_MACHINE + " DLL"},
          {"devicemanager.query", "problem", "DEVICE_MANAGER_CREATE"}},
         2},
        {"no ThreadingModel",
         [](PrefixState& s) {
             s.manager = std::make_unique<sktest::SampleDeviceManager>(sktest::Registration::AsFound);
             s.keys.push_back(Registration(HKEY_LOCAL_MACHINE, OWN_VIEW, sktest::SampleDeviceManager::Path(), false));
         },
         {{"devicemanager.threading", "warning", "no ThreadingModel"},
          {"devicemanager.threading", "warning", "reg add \"HKLM\\SOFTWARE\\Classes\\CLSID\\"},
          {"devicemanager.query", "ok", ""}},
         0},
        {"a per-user registration over the machine's",
         [](PrefixState& s) {
             s.keys.push_back(Registration(HKEY_CURRENT_USER, OWN_VIEW, sktest::SampleDeviceManager::Path()));
         },
         {{"devicemanager.user", "warning", "shadows the machine-wide one"}, {"devicemanager.user", "warning", deleteUserClass}},
         0, [](PrefixState&) { EXPECT_FALSE(PerUserClassExists()); }},
        // Removing the per-user registration would leave a broken machine-wide one in force: the
        // fix registers the device manager machine-wide after the removal. Wine's COM reads the
        // machine's classes only, so the query fails meanwhile.
        {"a per-user registration over a machine-wide one naming a file that does not exist",
         [](PrefixState& s) {
             s.manager.reset();
             s.keys.push_back(Registration(HKEY_LOCAL_MACHINE, OWN_VIEW, "C:\\nowhere\\DeviceManager.dll"));
             s.keys.push_back(Registration(HKEY_CURRENT_USER, OWN_VIEW, sktest::SampleDeviceManager::Path()));
         },
         {{"devicemanager.user", "warning", "which names no DLL that this process can load"},
          {"devicemanager.user", "warning", deleteUserClass + " && "},
          {"devicemanager.user", "warning", " \"" + sampleServer + "\""},
          {"devicemanager.file", "ok", ""}},
         UnderWine() ? 1 : 0,
         [](PrefixState&) {
             EXPECT_FALSE(PerUserClassExists());
             EXPECT_EQ(RegisteredServer(), Wide(sktest::SampleDeviceManager::Path()));
         }},
        // The per-user registration that devicemanager.user removes is not the one whose model a
        // later fix sets: the machine-wide one, in force after that removal, already has its model.
        {"a per-user registration without ThreadingModel over the machine's",
         [](PrefixState& s) {
             s.keys.push_back(Registration(HKEY_CURRENT_USER, OWN_VIEW, sktest::SampleDeviceManager::Path(), false));
         },
         {{"devicemanager.user", "warning", deleteUserClass},
          {"devicemanager.threading", "warning", "the fix of devicemanager.user removes the per-user registration"}},
         0, [](PrefixState&) { EXPECT_FALSE(PerUserClassExists()) << "a later fix made it again"; }},
    };
}

}  // namespace

TEST(SkctlDoctor, EachBrokenStateIsTheProblemOrWarningOfItsCheck)
{
    sktest::ComApartment com;
    for (const BrokenState& state : BrokenStates()) {
        SCOPED_TRACE(state.name);
        PrefixState prefix;
        prefix.MakeHealthy();
        state.arrange(prefix);
        if (::testing::Test::HasFatalFailure())
            return;
        sktest::ChildResult r = prefix.Run("--json doctor");
        ASSERT_TRUE(r.started);
        EXPECT_EQ(r.exitCode, state.problems == 0 ? 0u : 1u) << r.out;
        const DoctorAnswer answer = ReadDoctor(r);
        EXPECT_EQ(Problems(answer), state.problems) << r.out;
        EXPECT_EQ(answer.object["problems"].number, state.problems) << r.out;
        for (const Finding& finding : state.findings) {
            auto it = answer.checks.find(finding.check);
            ASSERT_NE(it, answer.checks.end()) << finding.check << " in " << r.out;
            const sktest::JsonValue& check = it->second;
            EXPECT_EQ(check["verdict"].text, finding.verdict) << finding.check << ": " << check["message"].text;
            // The report is UTF-8; what it should say names paths in the ANSI code page.
            const std::string says = Narrow(Wide(finding.says), CP_UTF8);
            EXPECT_TRUE(check["message"].text.find(says) != std::string::npos ||
                        check["fix"].text.find(says) != std::string::npos)
                << finding.check << " says \"" << finding.says << "\" in: " << check["message"].text << " / "
                << check["fix"].text;
        }
    }
}

namespace {

// How a user applies the fix lines of one run: each line as typed at a Windows prompt (cmd /s /c
// takes what is between the outer quotes as it stands), each as `cmd /c LINE`, or all of them piped
// into a POSIX shell under Wine.
enum class ApplyWay { Prompt, CmdC, PosixShell };

const char* WayName(ApplyWay way)
{
    return way == ApplyWay::Prompt ? "cmd /s /c \"LINE\"" : way == ApplyWay::CmdC ? "cmd /c LINE" : "POSIX shell";
}

// The Unix path of a Windows one (Wine's own call).
std::string UnixPath(const std::wstring& path)
{
    using ToUnix = char*(CDECL*)(LPCWSTR);
    auto toUnix = reinterpret_cast<ToUnix>(reinterpret_cast<void (*)()>(
        GetProcAddress(GetModuleHandleA("kernel32.dll"), "wine_get_unix_file_name")));
    char* unix = toUnix ? toUnix(path.c_str()) : nullptr;
    std::string out = unix ? unix : "";
    if (unix)
        HeapFree(GetProcessHeap(), 0, unix);
    return out;
}

bool Exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// `script` (the fix lines, as `skctl doctor posix-fixes` printed them) run by /bin/sh, as piping them
// into the shell does. Wine's start does not wait for a Unix program: the shell leaves a mark at its end.
void RunInPosixShell(const std::string& script)
{
    const std::wstring folder = TempFolder(L"skctl-doctor-sh");
    ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
    const std::wstring scriptPath = folder + L"fixes.sh", donePath = folder + L"done";
    {
        std::ofstream file(Narrow(scriptPath), std::ios::binary);
        file << script;
    }
    const std::string command = "sh '" + UnixPath(scriptPath) + "' ; touch '" + UnixPath(donePath) + "'";
    sktest::ChildResult started = sktest::RunChild("start /unix /bin/sh -c \"" + command + "\"");
    EXPECT_EQ(started.exitCode, 0u) << started.out << started.err;
    for (int waited = 0; waited < 600 && GetFileAttributesW(donePath.c_str()) == INVALID_FILE_ATTRIBUTES; ++waited)
        Sleep(100);
    EXPECT_NE(GetFileAttributesW(donePath.c_str()), INVALID_FILE_ATTRIBUTES) << "the shell did not end: " << script;
    DeleteFileW(donePath.c_str());
    DeleteFileW(scriptPath.c_str());
    RemoveDirectoryW(folder.c_str());
}

// The fix of a session without windows sets Wine's display driver and ends the Wine server: run in
// the prefix the tests run in, it would end them all, so it is never applied here.
bool ChangesTheDisplay(const std::string& line) { return line.find("\\Wine\\Drivers") != std::string::npos; }

// Runs the fix lines of `answer` the way given, in their order, but for one that changes the
// display; each Windows line must succeed.
void ApplyFixLines(const std::vector<std::string>& allLines, ApplyWay way)
{
    std::vector<std::string> lines;
    for (const std::string& line : allLines)
        if (!ChangesTheDisplay(line))
            lines.push_back(line);
    if (way == ApplyWay::PosixShell) {
        std::string script;
        for (const std::string& line : lines)
            script += line + "\n";
        RunInPosixShell(script);
        return;
    }
    for (const std::string& line : lines) {
        const std::string command = way == ApplyWay::Prompt ? "cmd /s /c \"" + line + "\"" : "cmd /c " + line;
        // The lines are UTF-8, as skctl printed them.
        sktest::ChildResult ran = sktest::RunChild(Wide(command, CP_UTF8));
        EXPECT_EQ(ran.exitCode, 0u) << command << "\n" << ran.out << ran.err;
    }
}

// What the fixes made, taken on by the state so that it is undone at the end: the settings key,
// and a registration of the device manager.
void TakeOnWhatTheFixesMade(PrefixState& s)
{
    if (!s.settings)
        s.settings = std::make_unique<sktest::TestKey>(sktest::CLIENT_SETTINGS_KEY, sktest::KeyStart::AsFound);
    if (!s.manager || !s.manager->registered())
        s.RegisterManager();
}

}  // namespace

// Every fix line of one run, applied in the order shown, mends what it was for and undoes no other
// fix: the next run finds every check ok but those whose fix is advice (or that have none).
TEST(SkctlDoctor, EveryFixOfARunAppliedInOrderLeavesNothingToFix)
{
    sktest::ComApartment com;
    const std::string exported = TempPath() + "skarlo-settings-" + OTHER_VIEW_NAME + ".reg";
    for (ApplyWay way : {ApplyWay::Prompt, ApplyWay::CmdC, ApplyWay::PosixShell}) {
        if (way == ApplyWay::PosixShell && !UnderWine())
            continue;  // the POSIX form is run under Wine only
        const char* form = way == ApplyWay::PosixShell ? "posix-fixes" : "fixes";
        for (const BrokenState& state : BrokenStates()) {
            SCOPED_TRACE(std::string(state.name) + ", through " + WayName(way));
            PrefixState prefix;
            prefix.MakeHealthy();
            // Away from the bin folder, where other tests' clients run (client.unheld would end them).
            prefix.Private(true, L"skctl-doctor", BundleLayout);
            state.arrange(prefix);
            if (::testing::Test::HasFatalFailure())
                return;
            const DoctorAnswer before = ReadDoctor(prefix.Run(std::string("--json doctor ") + form));
            ApplyFixLines(before.fixLines, way);
            const DoctorAnswer after = ReadDoctor(prefix.Run("--json doctor"));
            if (state.fixed)
                state.fixed(prefix);
            TakeOnWhatTheFixesMade(prefix);
            for (const auto& [id, check] : after.checks) {
                auto was = before.checks.find(id);
                const bool fixedByLine = was == before.checks.end() || was->second["verdict"].text == "ok" ||
                                         (!was->second["fix"].isNull() && before.byHand.count(id) == 0);
                if (fixedByLine) {
                    EXPECT_EQ(check["verdict"].text, "ok") << id << ": " << check["message"].text << "\nafter the fix lines:\n"
                                                           << ::testing::PrintToString(before.fixLines);
                }
            }
        }
    }
    DeleteFileA(exported.c_str());
}

// `skctl doctor fixes` and `posix-fixes` print the fix lines alone, one per fix, each word quoted as
// data: whatever a setting holds, running them runs nothing but the fixes, and stores the text
// exactly (or gives the fix no line at all).
TEST(SkctlDoctor, TheFixLinesRunNothingThatASettingHolds)
{
    const std::string unixMark = "/tmp/skctl-doctor-" + std::to_string(GetCurrentProcessId()) + "-ran";
    const std::string windowsMark = "C:\\skctl-doctor-" + std::to_string(GetCurrentProcessId()) + "-ran";
    const std::string texts[] = {
        "x: touch " + unixMark + " #",
        "$(touch " + unixMark + ")",
        "`touch " + unixMark + "`",
        "x; touch " + unixMark,
        "x' ; touch " + unixMark + " ; '",
        "x\" ; touch " + unixMark + " ; \"",
        "x & type nul > " + windowsMark,
        "x | type nul > " + windowsMark,
        "x\" & type nul > " + windowsMark + " & \"",
        "x\" & touch " + unixMark + " & \"",
        "x\ntouch " + unixMark,
        "x\r\ntype nul > " + windowsMark,
    };
    for (ApplyWay way : {ApplyWay::Prompt, ApplyWay::PosixShell}) {
        if (way == ApplyWay::PosixShell && !UnderWine())
            continue;
        for (const std::string& text : texts) {
            SCOPED_TRACE(text + ", through " + WayName(way));
            PrefixState prefix;
            prefix.MakeHealthy();
            prefix.Private(true, L"skctl-doctor", BundleLayout);
            StoreBranding(prefix, REG_EXPAND_SZ, text);
            const std::string form = way == ApplyWay::PosixShell ? "posix-fixes" : "fixes";
            // The lines as printed, which is what a user pipes or pastes.
            sktest::ChildResult printed = prefix.Run("doctor " + form);
            const DoctorAnswer answer = ReadDoctor(prefix.Run("--json doctor " + form));
            std::vector<std::string> lines;
            for (size_t at = 0; at < printed.out.size();) {
                const size_t end = printed.out.find('\n', at);
                lines.push_back(printed.out.substr(at, end - at));
                at = end == std::string::npos ? printed.out.size() : end + 1;
            }
            EXPECT_EQ(lines, answer.fixLines) << "standard output holds the fix lines alone, one per fix: "
                                              << printed.out << printed.err;
            for (const std::string& line : answer.fixLines)
                EXPECT_EQ(std::find_if(line.begin(), line.end(),
                                       [](char c) { return static_cast<unsigned char>(c) < 0x20; }),
                          line.end())
                    << line;
            const bool branding = answer.byHand.count("settings.Branding") == 0;
            EXPECT_EQ(branding, answer.fixLines.size() == 1) << ::testing::PrintToString(answer.fixLines);
            if (way == ApplyWay::Prompt) {
                // As the README gives it for a Windows prompt: each line of `doctor fixes` through cmd /s /c.
                const std::string loop = "for /f \"delims=\" %L in ('" + Narrow(prefix.skctl) +
                                         " doctor fixes') do @cmd /s /c \"%L\"";
                sktest::ChildResult ran = sktest::RunChild("cmd /s /c \"" + loop + "\"");
                EXPECT_TRUE(ran.started) << loop;
            } else {
                ApplyFixLines(answer.fixLines, way);
            }
            EXPECT_FALSE(Exists(windowsMark)) << "cmd ran a part of the setting";
            EXPECT_FALSE(Exists("Z:" + std::regex_replace(unixMark, std::regex("/"), "\\\\")))
                << "the shell ran a part of the setting";
            DWORD type = 0;
            const std::string stored = StoredText(HKEY_LOCAL_MACHINE, SKCONTROL_SETTINGS_KEY, "Branding", &type);
            if (branding) {
                EXPECT_EQ(stored, text) << "the fix stores the text exactly";
                EXPECT_EQ(type, DWORD(REG_SZ));
            }
            DeleteFileA(windowsMark.c_str());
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
    const std::string fix = "wine reg add 'HKCU\\Software\\Wine\\Drivers' /v Graphics /d null /f && wineserver -k";
    struct Case {
        const char* driver;
        const char* verdict;
        std::string says;
        std::string fix;  // "" when null
    };
    const Case cases[] = {
        {"nosuch", "problem", "Wine could load no display driver (HKCU\\Software\\Wine\\Drivers, Graphics = "
                              "\"nosuch\")", fix},
        {"null", "ok", "a top-level window can be created in this session", ""},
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
        const DoctorAnswer answer = ReadDoctor(r);
        auto it = answer.checks.find("session.window");
        ASSERT_NE(it, answer.checks.end()) << r.out;
        const sktest::JsonValue& check = it->second;
        EXPECT_EQ(check["verdict"].text, c.verdict) << check["message"].text;
        EXPECT_NE(check["message"].text.find(c.says), std::string::npos) << check["message"].text;
        EXPECT_EQ(check["fix"].text, c.fix);
        EXPECT_EQ(check["fix"].isNull(), c.fix.empty());
        EXPECT_EQ(r.exitCode, std::string(c.verdict) == "ok" ? 0u : 1u) << r.out;
        if (std::string(c.verdict) == "problem") {
            r = state.Run("doctor", desktop.name());
            EXPECT_NE(r.out.find("\n  problem  session.window: no top-level window can be created in this session "),
                      std::string::npos)
                << r.out;
            EXPECT_NE(r.out.find("\n           fix: " + fix + "\n"), std::string::npos) << r.out;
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
        const DoctorAnswer answer = ReadDoctor(r);
        auto checks = answer.checks;
        const std::string client = Narrow(folder.widePath("Skarlo.exe"), CP_UTF8);
        const std::string manager = Narrow(folder.widePath("DeviceManager.dll"), CP_UTF8);
        EXPECT_EQ(checks["client.file"]["verdict"].text, "ok") << checks["client.file"]["message"].text;
        EXPECT_EQ(checks["client.file"]["message"].text, client);
        // The library launches from such a folder (by the UTF-16 path when the ANSI one is lossy).
        EXPECT_EQ(checks["client.path"]["verdict"].text, "ok") << checks["client.path"]["message"].text;
        const std::wstring clientPath = folder.widePath("Skarlo.exe");
        const std::string& path = checks["client.path"]["message"].text;
        EXPECT_EQ(path.find("launches Skarlo.exe by its UTF-16 path") != std::string::npos,
                  Wide(Narrow(clientPath)) != clientPath)
            << path;
        const std::string& file = checks["devicemanager.file"]["message"].text;
        EXPECT_EQ(checks["devicemanager.file"]["verdict"].text, "ok") << file;
        EXPECT_EQ(file.find("\"" + manager + "\", "), 0u) << file;
        EXPECT_NE(file.find("; COM in this process loaded it"), std::string::npos) << file;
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
        // As typed at a prompt, and as `cmd /c LINE`.
        for (const std::string& command : {"cmd /s /c \"" + fix + "\"", "cmd /c " + fix}) {
            RegDeleteKeyA(HKEY_CURRENT_USER, KEY);
            sktest::ChildResult pasted = sktest::RunChild(command);
            EXPECT_EQ(pasted.exitCode, 0u) << command << "\n" << pasted.out << pasted.err;
            EXPECT_EQ(StoredText(HKEY_CURRENT_USER, KEY, "Pasted"), text) << command;
        }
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
         "C:\\windows\\syswow64\\regsvr32.exe \"Z:\\it's here\\DeviceManager.dll\"",  // no quote begins the line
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
        // cmd /c strips the first and last quote of a line that begins with one: the line is a group.
        {"a program whose path needs its quotes",
         {skctl::FixCommand{{"C:\\Program Files\\Sk\\regsvr32.exe", "C:\\a b\\DeviceManager.dll"}}},
         "(\"C:\\Program Files\\Sk\\regsvr32.exe\" \"C:\\a b\\DeviceManager.dll\")",
         "wine 'C:\\Program Files\\Sk\\regsvr32.exe' 'C:\\a b\\DeviceManager.dll'"},
        // A quote makes cmd see the rest of the line the other way round: the && would be taken
        // literally, and a & inside the next word's quotes would run.
        {"a quote in one word, a character cmd acts on in another",
         {skctl::RegAddCommand("HKLM\\K", "Branding", "REG_SZ", "a\"b", "/reg:32"),
          skctl::RegAddCommand("HKLM\\K", "Other", "REG_SZ", "c&d", "/reg:32")},
         "",
         "wine reg add 'HKLM\\K' /v Branding /t REG_SZ /d 'a\"b' /f /reg:32 && wine reg add 'HKLM\\K' /v Other /t REG_SZ "
         "/d 'c&d' /f /reg:32"},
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
    // A control character would split the line or change it: neither form, and the fix says why.
    for (const char* text : {"a\nb", "a\r\nb", "a\tb", "a\x1b"}) {
        SCOPED_TRACE(text);
        skctl::Check check;
        check.commands = {skctl::RegAddCommand("HKLM\\K", "Branding", "REG_SZ", text, "/reg:32")};
        EXPECT_EQ(skctl::WindowsFix(check), "");
        EXPECT_EQ(skctl::PosixFix(check), "");
        EXPECT_NE(skctl::OneLineLimit(check).find("control character"), std::string::npos);
        const std::string said = skctl::FixText(check);
        EXPECT_NE(said.find("by hand"), std::string::npos) << said;
        EXPECT_EQ(std::find_if(said.begin(), said.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; }),
                  said.end())
            << "the advice itself stays on one line: " << said;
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
