// skctl saying why a command failed, and `skctl doctor`: each prefix state that breaks one thing
// the library depends on, and what skctl says of it. Every state is undone when its case ends.
#include "DoctorFixtures.h"
#include "Architecture.h"
#include "FixLines.h"
#include "SettingsFile.h"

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

// Resolves the "..\" parts of a path, because the doctor's report is searched for the resolved
// spelling. GetFullPathNameA returns the length without the zero when the result fits, and the
// size it needs when it does not, so a length below MAX_PATH is the success case. On failure the
// path comes back unchanged.
std::string FullPath(const std::string& path)
{
    char full[MAX_PATH];
    DWORD length = GetFullPathNameA(path.c_str(), MAX_PATH, full, nullptr);
    return length > 0 && length < MAX_PATH ? std::string(full, length) : path;
}

// Tells Wine from Windows by an export that only Wine's ntdll has. Some rows below expect other
// verdicts or counts there, because COM looks up per-user classes differently.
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
    // The null value name reads the key's default value, which is where COM keeps the path of an
    // in-process server. RegQueryValueExW does not promise a closing zero, so the size passed is
    // one character short of the zeroed buffer.
    const LONG status = RegQueryValueExW(key, nullptr, nullptr, nullptr, reinterpret_cast<BYTE*>(data), &size);
    RegCloseKey(key);
    return status == ERROR_SUCCESS ? std::wstring(data) : L"<none>";
}

// Cuts the last component off ClassServerKey() and looks for the class key itself under HKCU. The
// doctor's fix deletes that whole key, so a check of the server subkey alone would miss an emptied
// class key left behind.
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

// One `--json doctor` answer, read as JSON: its checks by id.
struct DoctorAnswer {
    // The whole answer, kept beside the index for what lies outside the checks: the problem count
    // and, after --fix, the steps.
    sktest::JsonValue object;
    std::map<std::string, sktest::JsonValue> checks;
};

// Parses the answer and checks the shape of each check on the way. The expectations are non-fatal,
// so a malformed answer still returns whatever could be read, and the caller's own expectations
// then report against it with the output in the message.
DoctorAnswer ReadDoctor(const sktest::ChildResult& r)
{
    DoctorAnswer answer;
    std::string error;
    EXPECT_TRUE(ParseJson(r.out, answer.object, error)) << error << " in: " << r.out << r.err;
    EXPECT_EQ(answer.object["command"].text, "doctor") << r.out;
    for (const sktest::JsonValue& check : answer.object["checks"].items) {
        // These three have to be texts in each check, whatever its verdict; a number or null here
        // fails even when the state under test is about something else.
        for (const char* field : {"check", "verdict", "message"})
            EXPECT_EQ(check[field].kind, sktest::JsonValue::Kind::Text) << field << " of " << r.out;
        // The field has to be there even when there is nothing to do: null then, and never an
        // empty text, so that a reader can tell "no fix" from a fix that was lost.
        EXPECT_TRUE(check.fields.count("fix") && (check["fix"].isNull() || !check["fix"].text.empty()))
            << "fix of " << check["check"].text;
        // Indexed by id, so the order of the report does not matter to the tests. Of two checks
        // with one id the later would replace the earlier.
        answer.checks[check["check"].text] = check;
    }
    return answer;
}

// Counts verdicts of "problem" only. One problem and two warnings give 1, which is the number that
// the answer's own "problems" field and the exit code are held against.
int Problems(const DoctorAnswer& answer)
{
    int problems = 0;
    for (const auto& [id, check] : answer.checks)
        problems += check["verdict"].text == "problem";
    return problems;
}

// One expectation about one check. A check may appear in several findings of a state, for example
// once for words of its message and once for words of its fix; each is looked for on its own. An
// empty text is found in anything, so it asks for the verdict alone.
struct Finding {
    const char* check;
    const char* verdict;
    std::string says;  // in its message or its fix
};

// One prefix state that breaks what the doctor looks at, from the good state.
struct BrokenState {
    // Shown by SCOPED_TRACE, so a failure inside the shared loops names the state it belongs to.
    const char* name;
    // Runs on a prefix that MakeHealthy() has already set up, so it takes away or replaces only
    // what the state is about. It may assert; the caller has to look for a fatal failure
    // afterwards.
    std::function<void(PrefixState&)> arrange;
    // Need not cover the whole report: a check not listed here is still held by the problem count,
    // unless that count is -1.
    std::vector<Finding> findings;
    int problems;  // -1: as many as the platform's COM makes of it
    // What the state's fixes must have made exactly, once they ran; none when the doctor's verdict says it all.
    std::function<void(PrefixState&)> fixed = nullptr;
    // The checks that `doctor --fix` leaves to a person (their fix says what to do by hand).
    std::set<std::string> left = {};
};

// 300 characters take 602 bytes in the registry: 301 UTF-16 units with the closing zero, two bytes
// each. The "text too long" findings spell out both numbers, so a change of the length here has to
// be made there too.
const std::string LONG_TEXT(300, 'x');
const std::string THIS_MACHINE = skctl::MachineName(skctl::ThisMachine());
// The architecture that this build cannot load: x86 for a 64-bit build, x64 for a 32-bit one. The
// expected texts are put together from these names so that one table serves both builds.
const std::string OTHER_MACHINE = skctl::MachineName(THIS_IS_64_BIT ? IMAGE_FILE_MACHINE_I386 : IMAGE_FILE_MACHINE_AMD64);
const std::string OWN_VIEW_NAME = THIS_IS_64_BIT ? "64-bit" : "32-bit";
const std::string OTHER_VIEW_NAME = THIS_IS_64_BIT ? "32-bit" : "64-bit";
// The switch that makes reg.exe work in the view this build reads. Without it reg takes the view
// of its own bitness, and a pasted line could write where the library does not look.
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
    // The same relative path serves as source and target of the copy. It starts with "..\" because
    // it is meant from bin\, so Descend has to come before the folders are made and the files
    // copied, and share has to exist before the folder inside it.
    const std::string settingsFile = "..\\share\\SKControl\\" SKCTL_SETTINGS_FILE;
    EXPECT_TRUE(folder.Descend(L"bin"));
    EXPECT_TRUE(folder.MakeFolder(L"..\\share"));
    EXPECT_TRUE(folder.MakeFolder(L"..\\share\\SKControl"));
    EXPECT_TRUE(folder.Copy(settingsFile, settingsFile));
    EXPECT_TRUE(folder.Copy("DeviceManager.dll", "DeviceManager.dll"));
}

void StoreBranding(PrefixState& s, DWORD type, const std::string& text)
{
    // The size is in bytes and counts the closing zero: "%TEMP%" is passed as 7 bytes. The doctor
    // reports the UTF-16 form that the registry keeps, hence 14 bytes in the findings. A failed
    // assertion leaves only this function, not the test.
    ASSERT_TRUE(s.settings->Set("Branding", type, text.c_str(), DWORD(text.size() + 1)));
}

// The folder of a DLL that a per-user registration names, kept until the next state plants one.
std::shared_ptr<PrivateFolder> PLANTED;

// Builds the table anew for each test, since its texts depend on where the programs lie, on the
// bitness of the build and on Wine. Each row is used twice: one test reads what the doctor says of
// the state, the other lets `doctor --fix` mend it and looks at what remains.
std::vector<BrokenState> BrokenStates()
{
    // The shipped file lies beside bin\, so the raw path holds "..\"; it is resolved here because
    // the expected line quotes the finished path.
    const std::string shippedSettings = FullPath(sktest::ExeFolder() + "..\\share\\SKControl\\" SKCTL_SETTINGS_FILE);
    const std::string sampleServer = sktest::SampleDeviceManager::Path();
    // The class key, one level above the server key: deleting it takes the server path and the
    // threading model with it. PerUserClassExists() looks for the same key.
    const std::string userClass = "HKCU\\" + ClassServerKey().substr(0, ClassServerKey().rfind('\\'));
    const std::string deleteUserClass = "reg delete \"" + userClass + "\" /f " + VIEW_SWITCH;
    const std::string temp = TempPath();
    // Makes a check for after the repair: the value must have become REG_SZ and still hold exactly
    // these characters. The text is captured by value, because the returned function outlives the
    // argument it was made from. Had cmd or reg expanded %TEMP%, the stored text would differ.
    auto brandingKept = [](const std::string& text) {
        return [text](PrefixState&) {
            DWORD type = 0;
            EXPECT_EQ(StoredText(HKEY_LOCAL_MACHINE, SKCONTROL_SETTINGS_KEY, "Branding", &type), text);
            EXPECT_EQ(type, DWORD(REG_SZ));
        };
    };
    // Columns of a row: name, arrange, findings, problem count, then optionally the check after
    // the repair and the ids left to a person. The byte counts are (characters + 1) * 2, the one
    // being the closing zero: 5 characters make 12 bytes, 6 make 14, 1 makes 4 and 300 make 602.
    // Warnings do not add to the problem count, so a row of warnings alone has 0.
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
             // The good key has to go from this build's view first; otherwise the library would
             // still find its settings and the copy in the other view would not matter.
             s.settings.reset();
             s.keys.push_back(GoodSettingsInTheOtherView());
         },
         {{"settings.key", "problem", "present in the " + OTHER_VIEW_NAME + " view"},
          {"settings.key", "problem", "run skctl doctor --fix at an elevated prompt, which makes it through the Windows "
                                      "API; no line typed at a Windows prompt gives it exactly: reg copies no key"}},
         1},
        // The settings of the key copied from the other view are checked, and fixed, in the same run.
        {"settings only in the other view, a number there stored as text",
         [](PrefixState& s) {
             s.settings.reset();
             s.keys.push_back(GoodSettingsInTheOtherView());
             // The wrong type sits in the key that is to be copied. The first report therefore
             // counts one problem, the absent key, and the bad number shows up only once the key
             // has been copied. One run has to do both steps.
             ASSERT_TRUE(s.keys.back()->SetString("MaxNetRetries", "7"));
         },
         {{"settings.key", "problem", "present in the " + OTHER_VIEW_NAME + " view"}}, 1,
         [](PrefixState&) {
             // RRF_RT_REG_DWORD refuses a value of another type, so success alone shows that the
             // copied text "7" was turned into a number; the comparison below shows that it kept
             // its value.
             DWORD retries = 0, size = sizeof(retries);
             EXPECT_EQ(RegGetValueA(HKEY_LOCAL_MACHINE, SKCONTROL_SETTINGS_KEY, "MaxNetRetries",
                                    RRF_RT_REG_DWORD,
                                    nullptr, &retries, &size),
                       ERROR_SUCCESS);
             EXPECT_EQ(retries, 7u);
         }},
        {"no settings at all", [](PrefixState& s) { s.settings.reset(); },
         {{"settings.key", "problem", "absent"},
          {"settings.key", "problem", "reg import \"" + shippedSettings + "\" " + VIEW_SWITCH}},
         1},
        {"no settings at all, beside a library in a folder named pct%TEMP%x",
         [](PrefixState& s) {
             s.settings.reset();
             // The shipped settings file now has %TEMP% in its path. The expected line writes it
             // as %\"TEMP\"%: cmd then looks for a variable whose name includes the quotes, finds
             // none and leaves the characters, and the program's own argument parsing drops the
             // quotes.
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
         1, nullptr, {"settings.key"}},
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
         {{"client.program", "problem", "a console program"}}, 1, nullptr, {"client.program"}},
        {"a DLL as the client",
         [](PrefixState& s) {
             PrivateFolder& folder = s.Private(false);
             // The name says .exe but the file is a DLL. The finding expects the doctor to go by
             // the contents of the file and not by its extension.
             ASSERT_TRUE(folder.Copy("DeviceManager.dll", "Skarlo.exe"));
         },
         {{"client.program", "problem", "Skarlo.exe is a DLL (" + THIS_MACHINE + "), not a program"}}, 1, nullptr,
         {"client.program"}},
        {"no client beside the library", [](PrefixState& s) { s.Private(false); },
         {{"client.file", "problem", "does not exist"}}, 1, nullptr, {"client.file"}},
        {"a library of the other architecture",
         [](PrefixState& s) {
             PrivateFolder& folder = s.Private();
             // The file exists under the right name, so what is tested is a failed load and not a
             // missing file. No step can turn it into the right architecture, so the check stays
             // with a person.
             ASSERT_TRUE(folder.CopyAsOtherMachine("SKControl.dll", "SKControl.dll"));
         },
         {{"library", "problem", "cannot load"}}, 1, nullptr, {"library"}},
        {"the device manager not registered", [](PrefixState& s) { s.manager.reset(); },
         {{"devicemanager.registration", "problem", "not registered"},
          {"devicemanager.registration", "problem", " \"" + sampleServer + "\""},
          {"devicemanager.query", "problem", "DEVICE_MANAGER_CREATE"}},
         2},
        {"the device manager of a folder named pct%TEMP%x not registered",
         [](PrefixState& s) {
             // The healthy registration goes first, then the device manager is placed beside the
             // library in the folder with the awkward name. The fix has to register this copy, so
             // the folder's path passes through regsvr32.
             s.manager.reset();
             PrivateFolder& folder = s.Private(true, PERCENT_FOLDER);
             ASSERT_TRUE(folder.Copy("DeviceManager.dll", "DeviceManager.dll"));
         },
         {{"devicemanager.registration", "problem", "not registered"},
          {"devicemanager.registration", "problem", "%\"TEMP\"%"}},
         2,
         [](PrefixState& s) {
             // Compared as UTF-16 with the real path of the folder. If %TEMP% had been expanded on
             // the way, another path would be registered and this would differ.
             EXPECT_EQ(RegisteredServer(), s.folder->widePath("DeviceManager.dll")) << "regsvr32 got the folder's name";
         }},
        {"the device manager registered only in the other view",
         [](PrefixState& s) {
             s.manager.reset();
             // COM in this process looks up classes in its own view, so this registration does not
             // help it. Two problems follow: the registration check and the query that cannot
             // create the object.
             s.keys.push_back(Registration(HKEY_LOCAL_MACHINE, OTHER_VIEW, sktest::SampleDeviceManager::Path()));
         },
         {{"devicemanager.registration", "problem", "only in the " + OTHER_VIEW_NAME + " view"},
          {"devicemanager.query", "problem", "DEVICE_MANAGER_CREATE"}},
         2},
        {"the registered file missing",
         [](PrefixState& s) {
             s.manager.reset();
             // The registration is well formed and in the right view; only the file it names is
             // absent. This keeps the file check apart from the registration check, which is not
             // among the findings.
             s.keys.push_back(Registration(HKEY_LOCAL_MACHINE, OWN_VIEW, "C:\\nowhere\\DeviceManager.dll"));
         },
         {{"devicemanager.file", "problem", "does not exist"},
          {"devicemanager.file", "problem", "COM in this process could not create it (0x"},
          {"devicemanager.file", "problem", " \"" + sampleServer + "\""},
          {"devicemanager.query", "problem", "DEVICE_MANAGER_CREATE"}},
         2},
        {"a per-user registration naming another file, one that does not exist",
         [](PrefixState& s) {
             // The healthy machine-wide registration stays in place below this one. The missing
             // per-user file is the one problem; that it shadows the other registration is a
             // warning, so the count is 1.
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
             // Registered in this build's own view on purpose: the path is found and the file
             // exists, and only its architecture keeps COM from loading it. Registering the same
             // file again would not help, hence the two checks left to a person.
             s.keys.push_back(Registration(HKEY_LOCAL_MACHINE, OWN_VIEW, folder.path("DeviceManager.dll")));
         },
         {{"devicemanager.file", "problem", "is a " + OTHER_MACHINE + " DLL"},
          {"devicemanager.file", "problem", "put the " + THIS_MACHINE + " DeviceManager.dll of the bundle"},
          {"devicemanager.query", "problem", "DEVICE_MANAGER_CREATE"}},
         2, nullptr, {"devicemanager.file", "devicemanager.query"}},
        {"no ThreadingModel",
         [](PrefixState& s) {
             s.manager = std::make_unique<sktest::SampleDeviceManager>(sktest::Registration::AsFound);
             // The last argument, false, leaves the ThreadingModel value out. COM still creates
             // the object without one, so the query stays ok and the state is a warning with no
             // problem counted.
             s.keys.push_back(Registration(HKEY_LOCAL_MACHINE, OWN_VIEW, sktest::SampleDeviceManager::Path(), false));
         },
         {{"devicemanager.threading", "warning", "no ThreadingModel"},
          {"devicemanager.threading", "warning", "reg add \"HKLM\\SOFTWARE\\Classes\\CLSID\\"},
          {"devicemanager.query", "ok", ""}},
         0},
        {"a per-user registration over the machine's",
         [](PrefixState& s) {
             // Both registrations name the same file, so things work as they are and the count is
             // 0. The fix still removes the per-user one, because it would go on hiding any later
             // change to the machine-wide one.
             s.keys.push_back(Registration(HKEY_CURRENT_USER, OWN_VIEW, sktest::SampleDeviceManager::Path()));
         },
         {{"devicemanager.user", "warning", "a per-user registration (HKCU) over the machine-wide one, both naming"},
          {"devicemanager.user", "warning", deleteUserClass}},
         0, [](PrefixState&) { EXPECT_FALSE(PerUserClassExists()); }},
        // Removing the per-user registration would leave a broken machine-wide one in force: the
        // fix registers the device manager machine-wide after the removal. Wine's COM reads the
        // machine's classes only, so the query fails meanwhile.
        {"a per-user registration over a machine-wide one naming a file that does not exist",
         [](PrefixState& s) {
             s.manager.reset();
             s.keys.push_back(Registration(HKEY_LOCAL_MACHINE, OWN_VIEW, "C:\\nowhere\\DeviceManager.dll"));
             // The per-user registration is the good one and the machine-wide one the broken one.
             // Deleting the first alone would turn a working prefix into a failing one, which is
             // why the expected fix joins the deletion and a registration with &&.
             s.keys.push_back(Registration(HKEY_CURRENT_USER, OWN_VIEW, sktest::SampleDeviceManager::Path()));
         },
         {{"devicemanager.user", "warning", "the machine-wide one names no DLL that this process can load"},
          {"devicemanager.user", "warning", deleteUserClass + " && "},
          {"devicemanager.user", "warning", " \"" + sampleServer + "\""},
          {"devicemanager.file", "ok", ""}},
         UnderWine() ? 1 : 0,
         [](PrefixState& s) {
             EXPECT_FALSE(PerUserClassExists());
             // The folder pointer is set here because `fixed` is called only by the test that runs
             // --fix, which makes a private folder before it arranges the state. The copy in that
             // folder has to be the one registered, not the one beside the test program.
             EXPECT_EQ(RegisteredServer(), s.folder->widePath("DeviceManager.dll")) << "the bundle's own";
         }},
        // The per-user registration that devicemanager.user removes is not the one whose model a
        // later fix sets: the machine-wide one, in force after that removal, already has its model.
        {"a per-user registration without ThreadingModel over the machine's",
         [](PrefixState& s) {
             s.keys.push_back(Registration(HKEY_CURRENT_USER, OWN_VIEW, sktest::SampleDeviceManager::Path(), false));
         },
         {{"devicemanager.user", "warning", deleteUserClass},
          {"devicemanager.threading", "warning", "the fixes above remove the per-user registration"}},
         0, [](PrefixState&) { EXPECT_FALSE(PerUserClassExists()) << "a later fix made it again"; }},
        // The per-user registration in force gives the object, but the machine-wide one that the fix
        // of devicemanager.user leaves in force does not: the threading fix is for that one.
        {"a per-user registration over a machine-wide one of an unknown ThreadingModel",
         [](PrefixState& s) {
             s.manager.reset();
             s.keys.push_back(Registration(HKEY_LOCAL_MACHINE, OWN_VIEW, sktest::SampleDeviceManager::Path(), false));
             // back() is the key just pushed, so the unknown model goes into the machine-wide
             // registration; the per-user one pushed after it keeps a good model. The order of
             // these lines decides which of the two is broken.
             ASSERT_TRUE(s.keys.back()->SetString("ThreadingModel", "Bogus"));
             s.keys.push_back(Registration(HKEY_CURRENT_USER, OWN_VIEW, sktest::SampleDeviceManager::Path()));
         },
         {{"devicemanager.user", "warning", deleteUserClass},
          {"devicemanager.threading", "problem", "\"Bogus\""},
          {"devicemanager.threading", "problem", "reg add \"HKLM\\SOFTWARE\\Classes\\CLSID\\"}},
         1, [](PrefixState&) { EXPECT_FALSE(PerUserClassExists()) << "a later fix made it again"; }},
        {"a per-user registration of an unknown ThreadingModel over a machine-wide one without one",
         [](PrefixState& s) {
             s.manager.reset();
             s.keys.push_back(Registration(HKEY_LOCAL_MACHINE, OWN_VIEW, sktest::SampleDeviceManager::Path(), false));
             s.keys.push_back(Registration(HKEY_CURRENT_USER, OWN_VIEW, sktest::SampleDeviceManager::Path(), false));
             // Here back() is the per-user key. Its unknown model vanishes with the key, while the
             // machine-wide one only lacks a model, so the threading check is a warning about HKLM
             // and the count stays 0.
             ASSERT_TRUE(s.keys.back()->SetString("ThreadingModel", "Bogus"));
         },
         {{"devicemanager.user", "warning", deleteUserClass},
          {"devicemanager.threading", "warning", "reg add \"HKLM\\SOFTWARE\\Classes\\CLSID\\"}},
         0, [](PrefixState&) { EXPECT_FALSE(PerUserClassExists()) << "a later fix made it again"; }},
        {"ThreadingModel Free",
         [](PrefixState& s) {
             s.manager.reset();
             s.keys.push_back(Registration(HKEY_LOCAL_MACHINE, OWN_VIEW, sktest::SampleDeviceManager::Path(), false));
             // An object marked Free lives in the multithreaded apartment, so a caller in a
             // single-threaded one reaches it through a proxy, if the interface can be marshalled
             // at all. Whether the query works depends on the platform, hence -1 for the count and
             // the query among the checks left over.
             ASSERT_TRUE(s.keys.back()->SetString("ThreadingModel", "Free"));
         },
         {{"devicemanager.threading", "warning", "by hand: register a device manager whose ThreadingModel is Both"}},
         -1, nullptr, {"devicemanager.threading", "devicemanager.query"}},
        // Wine's COM reads the machine's classes only: the per-user registration is replaced by the
        // bundle's own, machine-wide.
        {"only a per-user registration",
         [](PrefixState& s) {
             s.manager.reset();
             // The two platforms part here. On Windows the per-user registration is enough and
             // nothing is wrong; under Wine the class counts as not registered, which gives two
             // problems.
             s.keys.push_back(Registration(HKEY_CURRENT_USER, OWN_VIEW, sktest::SampleDeviceManager::Path()));
         },
         {{"devicemanager.registration", UnderWine() ? "problem" : "ok", UnderWine() ? "registered only per user" : ""}},
         UnderWine() ? 2 : 0},
        // Any program of the user can write HKCU: the DLL a per-user registration names is never
        // registered (its DllRegisterServer would name itself machine-wide), the bundle's own is.
        {"a per-user registration of another DLL over a machine-wide one naming a file that does not exist",
         [](PrefixState& s) {
             // Held by a shared_ptr so that the folder can outlive this function. The copy has a
             // name of its own, Planted.dll, so that a registration naming it can be told from the
             // bundle's.
             auto planted = std::make_shared<PrivateFolder>(L"skctl-doctor-planted");
             ASSERT_TRUE(planted->Copy("DeviceManager.dll", "Planted.dll"));
             s.manager.reset();
             s.keys.push_back(Registration(HKEY_LOCAL_MACHINE, OWN_VIEW, "C:\\nowhere\\DeviceManager.dll"));
             s.keys.push_back(Registration(HKEY_CURRENT_USER, OWN_VIEW, planted->widePath("Planted.dll")));
             // Without this the folder's last owner would go when the function returns, and the
             // registration would name a missing file by the time the doctor runs.
             PLANTED = planted;
         },
         {{"devicemanager.user", "warning", deleteUserClass + " && "}}, -1,
         [](PrefixState& s) {
             EXPECT_FALSE(PerUserClassExists());
             // Which file is the bundle's own depends on whether the state uses a private folder:
             // then it is the copy there, otherwise the sample beside the test program.
             const std::wstring bundle = s.folder ? s.folder->widePath("DeviceManager.dll") : Wide(sktest::SampleDeviceManager::Path());
             EXPECT_EQ(RegisteredServer(), bundle) << "the planted DLL registered itself";
         }},
    };
}

}  // namespace

// Runs the doctor once on each row of the table and compares verdicts, texts, problem count and
// exit code. Nothing is repaired here; the prefix is put back by PrefixState at the end of each
// turn.
TEST(SkctlDoctor, EachBrokenStateIsTheProblemOrWarningOfItsCheck)
{
    sktest::ComApartment com;
    for (const BrokenState& state : BrokenStates()) {
        SCOPED_TRACE(state.name);
        // Made inside the loop, so each state starts from a healthy prefix and is undone before
        // the next one. Shared across turns, a registry key of one state would leak into the
        // following.
        PrefixState prefix;
        prefix.MakeHealthy();
        state.arrange(prefix);
        // An ASSERT inside `arrange` leaves only that function. Without this look the test would
        // go on to judge a state that was never fully set up.
        if (::testing::Test::HasFatalFailure())
            return;
        sktest::ChildResult r = prefix.Run("--json doctor");
        ASSERT_TRUE(r.started);
        const DoctorAnswer answer = ReadDoctor(r);
        // A row with -1 skips all three comparisons, since the exit code follows from the count as
        // well. For the others the exit code is 0 without problems, even with warnings, and 1 with
        // one problem or several.
        if (state.problems >= 0) {
            EXPECT_EQ(r.exitCode, state.problems == 0 ? 0u : 1u) << r.out;
            EXPECT_EQ(Problems(answer), state.problems) << r.out;
            EXPECT_EQ(answer.object["problems"].number, state.problems) << r.out;
        }
        // Looked up with find and not with [], so an id missing from the report fails by name
        // instead of being taken for an empty check.
        for (const Finding& finding : state.findings) {
            auto it = answer.checks.find(finding.check);
            ASSERT_NE(it, answer.checks.end()) << finding.check << " in " << r.out;
            const sktest::JsonValue& check = it->second;
            EXPECT_EQ(check["verdict"].text, finding.verdict) << finding.check << ": " << check["message"].text;
            // The report is UTF-8; what it should say names paths in the ANSI code page.
            const std::string says = Narrow(Wide(finding.says), CP_UTF8);
            // The text may stand in the message or in the fix; a finding does not say which. The
            // failure message therefore prints both.
            EXPECT_TRUE(check["message"].text.find(says) != std::string::npos ||
                        check["fix"].text.find(says) != std::string::npos)
                << finding.check << " says \"" << finding.says << "\" in: " << check["message"].text << " / "
                << check["fix"].text;
        }
    }
}

namespace {

// What the fixes made, taken on by the state so that it is undone at the end: the settings key,
// and a registration of the device manager.
void TakeOnWhatTheFixesMade(PrefixState& s)
{
    // A null pointer means that the state took the key away and the run made it again. AsFound
    // adopts the key as it is, without writing to it, so that the state's end removes it.
    if (!s.settings)
        s.settings = std::make_unique<sktest::TestKey>(sktest::CLIENT_SETTINGS_KEY, sktest::KeyStart::AsFound);
    // Also covers a manager object that exists while its registration is gone. Registering here
    // puts it under the state's care, and the cleanup has something definite to undo.
    if (!s.manager || !s.manager->registered())
        s.RegisterManager();
}

// The steps that a `--json doctor --fix` answer made.
std::vector<std::string> StepsOf(const DoctorAnswer& answer)
{
    // One text for each step, "check: step", with ": error" added when the step failed. Plain
    // strings compare easily with an empty list and print readably in a failure message.
    std::vector<std::string> steps;
    for (const sktest::JsonValue& step : answer.object["steps"].items)
        steps.push_back(step["check"].text + ": " + step["step"].text + (step["error"].isNull() ? "" : ": " + step["error"].text));
    return steps;
}

}  // namespace

// One `doctor --fix` of each broken state of the table, from the bundle's layout: its steps mend
// what they were for and undo no other fix, so that the next run finds every check ok but those
// left to a person, and a second `--fix` has nothing to do.
TEST(SkctlDoctor, OneFixRunOfEveryBrokenStateLeavesNothingToFix)
{
    sktest::ComApartment com;
    for (const BrokenState& state : BrokenStates()) {
        SCOPED_TRACE(state.name);
        PrefixState prefix;
        // Three steps in this order: a healthy prefix, then the private bundle, then the damage. A
        // state that needs a folder of its own calls Private again and replaces this one, so
        // `arrange` has to come last.
        prefix.MakeHealthy();
        // Away from the bin folder, where other tests' clients run (client.unheld would end them).
        prefix.Private(true, L"skctl-doctor", BundleLayout);
        state.arrange(prefix);
        if (::testing::Test::HasFatalFailure())
            return;
        const sktest::ChildResult fixing = prefix.Run("--json doctor --fix");
        const DoctorAnswer fixed = ReadDoctor(fixing);
        // The exit code tells whether problems remain after the steps. Only a state with checks
        // left to a person may still end with 1.
        EXPECT_EQ(fixing.exitCode, state.left.empty() ? 0u : 1u) << fixing.out;
        // A separate run judges the result, so the test does not rely on what the --fix run says
        // of its own steps.
        const DoctorAnswer after = ReadDoctor(prefix.Run("--json doctor"));
        // Has to come before the state takes things on: that step registers the device manager
        // itself when the registration is missing, which would hide a fix that did not register
        // it.
        if (state.fixed)
            state.fixed(prefix);
        TakeOnWhatTheFixesMade(prefix);
        for (const auto& [id, check] : after.checks) {
            // Each check of the report has to be ok, not just those in the findings, so a step
            // that mends one thing and breaks another is caught. The steps taken are printed along
            // with the failure.
            if (state.left.count(id) == 0) {
                EXPECT_EQ(check["verdict"].text, "ok") << id << ": " << check["message"].text << "\nafter the steps:\n"
                                                       << ::testing::PrintToString(StepsOf(fixed));
            } else {
                // A check that no step can mend must still carry advice; null would leave the
                // reader with a problem and no way on.
                EXPECT_FALSE(check["fix"].isNull()) << id << " says what to do by hand";
            }
        }
        // Steps have to settle: two fixes that undo each other would show as new steps in the
        // second run. States with something left over are not asked this.
        if (state.left.empty()) {
            const DoctorAnswer again = ReadDoctor(prefix.Run("--json doctor --fix"));
            EXPECT_EQ(StepsOf(again), std::vector<std::string>()) << "a second --fix finds nothing";
        }
    }
    // The variable lives as long as the program, so the planted folder is released here by hand,
    // once no registration of a state names it.
    PLANTED.reset();
}

// Covers the plain-text report, where the other tests read JSON: the summary line, one line for
// each check, and the fix on a line of its own below its check.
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
    // The verdict is padded to nine characters, so the ids line up: "problem" and two spaces here,
    // "ok" and seven further down. In the fix, cmd sees no variable named \"TEMP\" with its
    // quotes, and reg drops the quotes and receives %TEMP%.
    EXPECT_NE(r.out.find("\n  problem  settings.Branding: REG_EXPAND_SZ of 14 bytes: a text of 6 UTF-16 characters "
                         "and its zero; the "
                         "library does not read it: SETTING_TYPE\n"
                         "           fix: reg add \"HKLM\\SOFTWARE\\Quorvane\\Skarlo\" /v Branding /t REG_SZ /d "
                         "\"\"%\"TEMP\"%\"\" /f " + std::string(THIS_IS_64_BIT ? "/reg:64" : "/reg:32") + "\n"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("\n  ok       devicemanager.query: "), std::string::npos) << r.out;
}

namespace {

// The display driver that Wine's desktops started from now on load (HKCU\Software\Wine\Drivers,
// Graphics); the earlier value, or none, is put back at the end.
class WineGraphics {
public:
    explicit WineGraphics(const std::string& driver)
    {
        // Opens the key, or creates it where Wine has none yet. A failure leaves m_key null, which
        // turns the destructor into a no-op and makes set() false.
        if (RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Wine\\Drivers", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &m_key,
                            nullptr) != ERROR_SUCCESS) {
            m_key = nullptr;
            return;
        }
        char old[256] = {};
        DWORD size = sizeof(old) - 1, type = 0;
        // The old value has to be read before the new one is written below. Whether there was one
        // is kept apart from its text, because an empty value and no value are put back
        // differently.
        m_had = RegQueryValueExA(m_key, "Graphics", nullptr, &type, reinterpret_cast<BYTE*>(old), &size) == ERROR_SUCCESS;
        m_old = old;
        m_set = RegSetValueExA(m_key, "Graphics", 0, REG_SZ, reinterpret_cast<const BYTE*>(driver.c_str()),
                               DWORD(driver.size() + 1)) == ERROR_SUCCESS;
    }
    // Puts the earlier text back, or deletes the value if there was none, so that programs started
    // later find the setting as it was before.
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
    // A copy would restore the value a second time and close the same key handle twice.
    WineGraphics(const WineGraphics&) = delete;
    WineGraphics& operator=(const WineGraphics&) = delete;
    // Tells whether the driver was really written. The constructor cannot return a failure, so a
    // user has to ask before relying on the setting.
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
        // Process id and counter make the name new for each object. CreateDesktopW opens an
        // existing desktop of the same name, and one that already runs would keep the driver it
        // was started with.
        std::wstring name = L"skctl-doctor-" + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(++counter);
        m_desktop = CreateDesktopW(name.c_str(), nullptr, nullptr, 0, GENERIC_ALL, nullptr);
        // Creation takes the bare name, while a process is started on a desktop given as
        // station\desktop. The second form is kept here for the child's start.
        m_name = L"WinSta0\\" + name;
    }
    ~PrivateDesktop()
    {
        // Null when creation failed. The desktop itself goes once its last handle is closed and no
        // program runs on it.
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

// Starts the doctor on a fresh desktop for each display driver setting and checks what it says of
// the session. The second case guards the advice given in the first: the driver \"null\", which
// the fix recommends, really has to let a window be created.
TEST(SkctlDoctor, ASessionWithoutWindowsIsAProblemThatNamesTheWineSetting)
{
    if (!UnderWine())
        GTEST_SKIP() << "the display driver setting is Wine's";
    // The doctor sets the driver and says that the prefix's programs must start again; it never
    // ends the Wine server itself. Its fix is not applied here: the suite's prefix keeps its driver.
    const std::string fix = "reg add \"HKCU\\Software\\Wine\\Drivers\" /v Graphics /t REG_SZ /d null /f; then start the "
                            "programs of this Wine prefix again (end them all, e.g. wineserver -k on the Unix host), so "
                            "that the Wine server starts again and reads the driver";
    struct Case {
        // Written to the Wine setting before the desktop is made; the expected message of the
        // failing case quotes it back.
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
        // Declared before the desktop, so the setting is in place when Wine starts that desktop.
        // Destruction runs the other way round: the desktop is closed first, then the old driver
        // is put back.
        WineGraphics graphics(c.driver);
        ASSERT_TRUE(graphics.set());
        PrivateDesktop desktop;
        ASSERT_TRUE(desktop.ok());
        // The first program on this desktop, so this start is the one that loads the driver.
        // Without the desktop name the doctor would run on the default desktop, whose driver is
        // already loaded.
        sktest::ChildResult r = state.Run("--json doctor", desktop.name());
        ASSERT_TRUE(r.started);
        const DoctorAnswer answer = ReadDoctor(r);
        auto it = answer.checks.find("session.window");
        ASSERT_NE(it, answer.checks.end()) << r.out;
        const sktest::JsonValue& check = it->second;
        EXPECT_EQ(check["verdict"].text, c.verdict) << check["message"].text;
        EXPECT_NE(check["message"].text.find(c.says), std::string::npos) << check["message"].text;
        EXPECT_EQ(check["fix"].text, c.fix);
        // Compared separately from the text: a null fix reads as an empty text too, and ReadDoctor
        // allows no fix that is present and empty.
        EXPECT_EQ(check["fix"].isNull(), c.fix.empty());
        EXPECT_EQ(r.exitCode, std::string(c.verdict) == "ok" ? 0u : 1u) << r.out;
        // The same desktop again, now for the plain report, which has to carry the same problem
        // and the whole fix on one line.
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
        // Only the settings are set up here and not the full healthy prefix, because the device
        // manager is to be registered from the folder under test.
        state.settings = GoodSettings();
        PrivateFolder& folder = state.Private(true, name);
        // The device manager in that folder too, registered by its UTF-16 path.
        ASSERT_TRUE(folder.Copy("DeviceManager.dll", "DeviceManager.dll"));
        state.keys.push_back(Registration(HKEY_LOCAL_MACHINE, OWN_VIEW, folder.widePath("DeviceManager.dll")));
        sktest::ChildResult r = state.Run("--json doctor");
        ASSERT_TRUE(r.started);
        // With MB_ERR_INVALID_CHARS the conversion returns 0 on malformed UTF-8. A path written in
        // the ANSI code page would trip it: the single byte for é in code page 1252 is not valid
        // UTF-8 before a backslash.
        EXPECT_GT(MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, r.out.data(), int(r.out.size()), nullptr, 0), 0)
            << "JSON is UTF-8: " << r.out;
        const DoctorAnswer answer = ReadDoctor(r);
        // A copy that is not const, so that checks can be looked up with []. An id missing from
        // the report then gives an empty check, which fails the comparisons below instead of
        // ending the test.
        auto checks = answer.checks;
        const std::string client = Narrow(folder.widePath("Skarlo.exe"), CP_UTF8);
        const std::string manager = Narrow(folder.widePath("DeviceManager.dll"), CP_UTF8);
        EXPECT_EQ(checks["client.file"]["verdict"].text, "ok") << checks["client.file"]["message"].text;
        EXPECT_EQ(checks["client.file"]["message"].text, client);
        // The library launches from such a folder (by the UTF-16 path when the ANSI one is lossy).
        EXPECT_EQ(checks["client.path"]["verdict"].text, "ok") << checks["client.path"]["message"].text;
        const std::wstring clientPath = folder.widePath("Skarlo.exe");
        const std::string& path = checks["client.path"]["message"].text;
        // The path goes to the ANSI code page and back; if it changes, the ANSI form is lossy and
        // the library has to launch by UTF-16. With code page 1252 the Cyrillic folder expects the
        // UTF-16 path and the café folder does not. Computing it keeps the test right under other
        // code pages.
        EXPECT_EQ(path.find("launches Skarlo.exe by its UTF-16 path") != std::string::npos,
                  Wide(Narrow(clientPath)) != clientPath)
            << path;
        const std::string& file = checks["devicemanager.file"]["message"].text;
        EXPECT_EQ(checks["devicemanager.file"]["verdict"].text, "ok") << file;
        // Position 0 means that the message opens with the quoted path, followed by a comma and
        // the architecture.
        EXPECT_EQ(file.find("\"" + manager + "\", "), 0u) << file;
        EXPECT_NE(file.find("; COM in this process loaded it"), std::string::npos) << file;
        // The text (UTF-8 in a pipe) shows the path as it is, whatever the ANSI code page holds.
        r = state.Run("doctor");
        EXPECT_NE(r.out.find("\n  ok       client.file: " + client + "\n"), std::string::npos) << r.out;
    }
}

namespace {

// A step that stores `text` as value Pasted of a key of the test's own below HKCU.
skctl::FixStep PastedStep(const std::wstring& key, const std::wstring& text)
{
    // The view and the kind of step keep their defaults. A key below HKCU can be written without
    // elevation, so the pasted line can run as it stands.
    skctl::FixStep step;
    step.root = HKEY_CURRENT_USER;
    step.key = key;
    step.name = L"Pasted";
    step.text = text;
    return step;
}

}  // namespace

// Every text a fix line names, pasted at a prompt, reaches the program as shown: cmd expands no
// %NAME% (also inside quotes), and takes ^, & and a closing backslash literally. A text that cmd
// would change gets no line, and the fix points to `doctor --fix`.
TEST(SkctlDoctorRules, AFixPastedAtAPromptWritesExactlyWhatItShows)
{
    const char* const KEY = "Software\\SkctlPastedFixTest";
    // Percent signs alone, doubled, unpaired and around a real variable name; ^ and & plain and
    // mixed; a closing backslash, which could swallow the closing quote; and quotes inside the
    // text. Each trips a different rule of cmd or of argument parsing.
    const std::string texts[] = {"x%TEMP%y", "%TEMP%", "%%", "100%", "a%%TEMP%%b", "a^b&c", "pct%TEMP%x\\dir\\",
                                 "%PATH% & %TEMP%", "50% ^& more", "say \"hi\""};
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        skctl::Check check;
        check.steps = {PastedStep(Wide(KEY), Wide(text, CP_UTF8))};
        const std::string fix = skctl::WindowsFix(check);
        // Fatal, because an empty fix would make the commands below run nothing and fail without a
        // hint; the message gives the reason that no line exists.
        ASSERT_NE(fix, "") << skctl::WindowsFixLimit(check);
        EXPECT_EQ(skctl::FixText(check), fix);
        // As typed at a prompt, and as `cmd /c LINE`.
        for (const std::string& command : {"cmd /s /c \"" + fix + "\"", "cmd /c " + fix}) {
            // Removed before each run, so that a value left by the run before cannot make a
            // command that wrote nothing look right.
            RegDeleteKeyA(HKEY_CURRENT_USER, KEY);
            sktest::ChildResult pasted = sktest::RunAtPrompt(command, fix);
            EXPECT_EQ(pasted.exitCode, 0u) << command << "\n" << pasted.out << pasted.err;
            // The real test: what reached the registry is the original text, read back without
            // expansion. The exit code alone would also be 0 for a text that was changed on the
            // way.
            EXPECT_EQ(StoredText(HKEY_CURRENT_USER, KEY, "Pasted"), text) << command;
        }
    }
    RegDeleteKeyA(HKEY_CURRENT_USER, KEY);

    // A quote beside a character cmd acts on, and a ! (delayed expansion): no line, and why.
    for (const std::string text : {"say \"hi\" & go", "a\"b^c", "x!TEMP!y"}) {
        SCOPED_TRACE(text);
        skctl::Check quoted;
        quoted.steps = {PastedStep(Wide(KEY), Wide(text, CP_UTF8))};
        // An empty line is the way WindowsFix says that it cannot write the text faithfully. The
        // reason then comes from WindowsFixLimit, which has to appear in the text shown to the
        // user.
        EXPECT_EQ(skctl::WindowsFix(quoted), "");
        const std::string said = skctl::FixText(quoted);
        EXPECT_EQ(said.rfind("run skctl doctor --fix, which makes it through the Windows API", 0), 0u) << said;
        EXPECT_NE(said.find(skctl::WindowsFixLimit(quoted)), std::string::npos) << said;
    }
}

// Breaks one thing for each case, runs an ordinary command and checks that its line on stderr
// starts with the library's own cause and detail.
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
    // Ends with a line break, so the whole line is fixed. The next text stops after \"(error 2\",
    // because what follows is the system's message and depends on its language.
    const std::string typeLine = "param: failed: SETTING_TYPE: setting \"Branding" + setting + " has type REG_EXPAND_SZ, not REG_SZ\n";
    const std::string missingLine = "param: failed: SETTING_MISSING: setting \"RetryInterval" + setting + " does not exist (error 2";
    const std::string longLine = "param: failed: SETTING_TOO_LONG: setting \"KoraPrimaryUrl" + setting + " holds 300 UTF-16 characters";  // skctl reads through SKControlGetParamW
    // The cases hold pointers into the strings above, which live until the test ends. \"param 7\"
    // asks by number for the setting that the expected line names as RetryInterval.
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
        // Position 0 also says that nothing else was written to stderr before the failed command's
        // line, so the init in front of it must have stayed quiet there.
        EXPECT_EQ(r.err.find(c.line), 0u) << r.err;
    }
}

TEST(SkctlCause, JsonOfAFailedDeviceQueryCarriesTheCause)
{
    PrefixState state;
    // Settings alone, no device manager: init can succeed and the device query fails for lack of a
    // registered class.
    state.settings = GoodSettings();
    sktest::ChildResult r = state.Run("--json init ; device");
    EXPECT_EQ(r.exitCode, 1u) << r.out;
    // Opens with a line break and closes at the end of the output, so the object has to stand on a
    // line of its own as the last answer. The HRESULT is cast to unsigned because the JSON carries
    // 2147746132 (0x80040154), not the negative number of the signed type.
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
    // The library is in place and only the client is absent, so the launch fails with system error
    // 2, file not found.
    state.Private(false);
    sktest::ChildResult r = state.Run("--json init ; start");
    EXPECT_EQ(r.exitCode, 1u) << r.out;
    std::string client = state.folder->path("Skarlo.exe");
    // JSON doubles each backslash, so C:\a appears as C:\\a. The pattern matches one backslash,
    // and the replacement is two, since only $ is special in a replacement text.
    std::string escaped = std::regex_replace(client, std::regex("\\\\"), "\\\\");
    EXPECT_NE(r.out.find("{\"command\":\"start\",\"ok\":false,\"error\":\"failed\",\"cause\":\"CLIENT_LAUNCH\","
                         "\"cause_code\":21,\"system_code\":2,\"detail\":\"cannot launch " + escaped + " (error 2"),
              std::string::npos)
        << r.out;

    // The same failure in plain text, where the path stands unescaped; hence `client` here and not
    // the escaped form.
    r = state.Run("init ; start");
    EXPECT_EQ(r.exitCode, 1u);
    EXPECT_EQ(r.err.find("start: failed: CLIENT_LAUNCH: cannot launch " + client + " (error 2"), 0u) << r.err;
}

// Feeds the parser a small file that mixes what it must read with what it must pass over,
// including both kinds of line ending and a last line without one.
TEST(SkctlDoctorRules, ReadsTheValuesOfASettingsFile)
{
    const std::string file = "REGEDIT4\r\n\r\n; a comment\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Quorvane\\Skarlo]\r\n"
                             "\"RetryInterval\"=dword:0000000a\r\n"
                             "\"Branding\"=\"Skarlo \\\"Sample\\\" Edition \\\\ 2\"\r\n"
                             "\"Empty\"=\"\"\n"
                             "\"Short\"=dword:1\r\n"
                             "\"Binary\"=hex:01,02\r\n"
                             "\"Last\"=dword:ffffffff";
    // 0000000a reads as 10, and ffffffff as 4294967295, so the number has to be taken as unsigned.
    // Short is missing because a dword here needs its eight digits, and Binary because hex data is
    // not read. Empty stays in the map: an empty text is a value.
    const std::map<std::string, std::string> expected = {
        {"RetryInterval", "10"}, {"Branding", "Skarlo \"Sample\" Edition \\ 2"}, {"Empty", ""}, {"Last", "4294967295"}};
    EXPECT_EQ(skctl::ReadSettingsFile(file), expected);
    EXPECT_TRUE(skctl::ReadSettingsFile("").empty());
}

TEST(SkctlDoctorRules, WritesEachFixForAWindowsPrompt)
{
    using Does = skctl::FixStep::Does;
    // Fills a step from its parts, so that a case fits on a line or two. The pieces that a kind of
    // step does not use keep their empty defaults.
    auto step = [](Does does, HKEY root, const wchar_t* key, REGSAM view, const wchar_t* name = L"",
                   const wchar_t* text = L"", const wchar_t* file = L"") {
        skctl::FixStep made;
        made.does = does;
        made.root = root;
        made.key = key;
        made.view = view;
        made.name = name;
        made.text = text;
        made.file = file;
        return made;
    };
    skctl::FixStep number = step(Does::SetNumber, HKEY_LOCAL_MACHINE, L"K", KEY_WOW64_32KEY, L"Retries");
    number.number = 7;
    // Has no root, key or view: ending processes touches no registry, which is also why its case
    // expects no elevation.
    skctl::FixStep end;
    end.does = Does::EndProcesses;
    end.pids = {484, 512};
    const std::string regsvr32 = skctl::Utf8FromWide(skctl::Regsvr32());
    struct Case {
        const char* name;
        std::vector<skctl::FixStep> steps;
        std::string windows;  // "" when no line typed at a prompt gives it
        bool elevated;        // it writes machine-wide
    };
    const Case cases[] = {
        {"a text with a quote and a closing backslash",
         {step(Does::SetText, HKEY_LOCAL_MACHINE, L"K", KEY_WOW64_64KEY, L"Branding", L"a\"b\\")},
         "reg add \"HKLM\\K\" /v Branding /t REG_SZ /d \"a\\\"b\\\\\" /f /reg:64", true},
        {"a number", {number}, "reg add \"HKLM\\K\" /v Retries /t REG_DWORD /d 7 /f /reg:32", true},
        {"a per-user registration removed, the bundle's own registered",
         {step(Does::DeleteKey, HKEY_CURRENT_USER, L"Software\\Classes\\CLSID\\{X}", KEY_WOW64_32KEY),
          step(Does::Register, HKEY_LOCAL_MACHINE, L"", KEY_WOW64_32KEY, L"", L"", L"Z:\\it's here\\DeviceManager.dll")},
         "reg delete \"HKCU\\Software\\Classes\\CLSID\\{X}\" /f /reg:32 && " + regsvr32 +
             " /s \"Z:\\it's here\\DeviceManager.dll\"",
         true},
        {"the shipped settings imported",
         {step(Does::ImportFile, HKEY_LOCAL_MACHINE, L"", KEY_WOW64_32KEY, L"", L"", L"C:\\a b\\skarlo-settings.reg")},
         "reg import \"C:\\a b\\skarlo-settings.reg\" /reg:32", true},
        {"clients ended", {end}, "taskkill /f /pid 484 /pid 512", false},
        {"a text of a key no view redirects",
         {step(Does::SetText, HKEY_CURRENT_USER, L"Software\\Wine\\Drivers", 0, L"Graphics", L"null")},
         "reg add \"HKCU\\Software\\Wine\\Drivers\" /v Graphics /t REG_SZ /d null /f", false},
        {"a key copied from the other view", {step(Does::CopyKey, HKEY_LOCAL_MACHINE, L"K", KEY_WOW64_32KEY)}, "", true},
        // A quote makes cmd see the rest of the line the other way round: the && would be taken
        // literally, and a & inside the next word's quotes would run.
        {"a quote in one step, a character cmd acts on in another",
         {step(Does::SetText, HKEY_LOCAL_MACHINE, L"K", KEY_WOW64_32KEY, L"Branding", L"a\"b"),
          step(Does::SetText, HKEY_LOCAL_MACHINE, L"K", KEY_WOW64_32KEY, L"Other", L"c&d")},
         "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        skctl::Check check;
        check.steps = c.steps;
        // Steps of one check come out as one line joined by &&, so a later step runs only if the
        // earlier one succeeded.
        EXPECT_EQ(skctl::WindowsFix(check), c.windows);
        const std::string said = skctl::FixText(check);
        if (c.windows.empty()) {
            // Without a line the text points to the tool itself, and it mentions the elevated
            // prompt just when one of the steps writes machine-wide.
            EXPECT_EQ(said.rfind(std::string("run skctl doctor --fix") + (c.elevated ? " at an elevated prompt" : ""), 0), 0u)
                << said;
        } else {
            EXPECT_EQ(said, c.windows);
        }
        // One step that needs elevation is enough for the whole check; in the case of two steps
        // the per-user deletion does not, the registration does.
        bool elevated = false;
        for (const skctl::FixStep& made : c.steps)
            elevated = elevated || skctl::NeedsElevation(made);
        EXPECT_EQ(elevated, c.elevated);
    }
    // A check without steps carries advice in words. FixText has to hand it on unchanged.
    skctl::Check advice;
    advice.fix = "link Skarlo.exe as a GUI program";
    EXPECT_EQ(skctl::FixText(advice), advice.fix);
}

namespace {

// skctl with `args` under the limited token linked to this process's elevated one (the token a
// standard prompt of an administrator runs with), its standard output to a file; false when the
// system gives no such token.
bool RunNotElevated(const PrefixState& state, const std::string& args, sktest::ChildResult& result)
{
    HANDLE own = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &own))
        return false;
    TOKEN_LINKED_TOKEN linked{};
    DWORD size = 0;
    // Fails where the token has no linked one, for example when the account has no split token.
    // The caller then skips the test.
    const BOOL gotLinked = GetTokenInformation(own, TokenLinkedToken, &linked, sizeof(linked), &size);
    CloseHandle(own);
    if (!gotLinked)
        return false;
    TOKEN_ELEVATION elevation{};
    // For a process that is itself limited, the linked token is the elevated one. Its elevation is
    // therefore asked for, and such a token counts as none at all.
    const bool limited = GetTokenInformation(linked.LinkedToken, TokenElevation, &elevation, sizeof(elevation), &size) &&
                         !elevation.TokenIsElevated;
    const std::wstring outPath = TempFolder(L"skctl-doctor-limited").substr(0, MAX_PATH - 1);
    SECURITY_ATTRIBUTES inherit{sizeof(inherit), nullptr, TRUE};
    // The handle is inheritable, since the child writes through it. The last character of the
    // folder path is cut and .txt added, which names a file beside the folder.
    // FILE_FLAG_DELETE_ON_CLOSE removes the file once the last handle to it is closed.
    HANDLE out = CreateFileW((outPath.substr(0, outPath.size() - 1) + L".txt").c_str(), GENERIC_WRITE | GENERIC_READ,
                             FILE_SHARE_READ, &inherit, CREATE_ALWAYS, FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = out;
    startup.hStdError = out;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    PROCESS_INFORMATION started{};
    // A string of its own, because CreateProcessAsUserW may write into the command line it is
    // given. The program path is quoted, as it may hold spaces.
    std::wstring line = L"\"" + state.skctl + L"\" " + Wide(args);
    // The conditions stop at the first that fails, so no process is started without a limited
    // token and a file to write to.
    result.started = limited && out != INVALID_HANDLE_VALUE &&
                     CreateProcessAsUserW(linked.LinkedToken, nullptr, line.data(), nullptr, nullptr, TRUE,
                                          CREATE_NO_WINDOW, nullptr, nullptr, &startup, &started);
    if (result.started) {
        WaitForSingleObject(started.hProcess, 60000);
        GetExitCodeProcess(started.hProcess, &result.exitCode);
        CloseHandle(started.hThread);
        CloseHandle(started.hProcess);
        // Parent and child share one file pointer through the inherited handle, so after the
        // child's output it stands at the end. Without going back the loop below would read
        // nothing.
        SetFilePointer(out, 0, nullptr, FILE_BEGIN);
        char buffer[65536];
        DWORD got = 0;
        while (ReadFile(out, buffer, sizeof(buffer), &got, nullptr) && got > 0)
            result.out.append(buffer, got);
    }
    if (out != INVALID_HANDLE_VALUE)
        CloseHandle(out);
    CloseHandle(linked.LinkedToken);
    // Says only whether there was a limited token. Whether the program ran is in result.started,
    // which the caller has to check as well.
    return limited;
}

}  // namespace

// Not elevated, `doctor --fix` names the fixes that write machine-wide and writes nothing at all;
// `--dry-run` says each step and writes nothing either.
TEST(SkctlDoctor, NotElevatedOrInADryRunTheFixWritesNothing)
{
    PrefixState prefix;
    prefix.MakeHealthy();
    // The full layout brings the shipped settings and the device manager along, so both missing
    // things have a step that could be taken. Otherwise the refusal could not be told from having
    // nothing to do.
    prefix.Private(true, L"skctl-doctor", BundleLayout);
    // Two machine-wide things are taken away, so the refusal has to name both checks, in the order
    // of the report.
    prefix.settings.reset();
    prefix.manager.reset();
    sktest::ChildResult limited;
    if (!RunNotElevated(prefix, "--json doctor --fix", limited))
        GTEST_SKIP() << "no limited token linked to this process's";
    ASSERT_TRUE(limited.started);
    EXPECT_EQ(limited.exitCode, 1u) << limited.out;
    EXPECT_NE(limited.out.find("\"message\":\"not elevated: the fixes of settings.key, devicemanager.registration "
                               "write machine-wide; run skctl doctor --fix at an elevated prompt (nothing was written)\""),
              std::string::npos)
        << limited.out;
    EXPECT_NE(limited.out.find("\"need_elevation\":[\"settings.key\",\"devicemanager.registration\"]"), std::string::npos)
        << limited.out;

    // This run has the test's own rights, so elevation is not what holds it back: only --dry-run
    // keeps it from writing. The exit code is 1 because the problems are still there.
    const sktest::ChildResult dry = prefix.Run("--json doctor --fix --dry-run");
    EXPECT_EQ(dry.exitCode, 1u) << dry.out;
    EXPECT_NE(dry.out.find("\"dry_run\":true"), std::string::npos) << dry.out;
    EXPECT_NE(dry.out.find("{\"check\":\"devicemanager.registration\",\"step\":\"register \\\""), std::string::npos)
        << dry.out;
    // Null rather than true or false: the step was neither made nor failed.
    EXPECT_NE(dry.out.find("\"made\":null"), std::string::npos) << dry.out;

    // Neither run wrote anything (Wine lets the limited token write HKLM: the doctor itself refuses).
    HKEY key = nullptr;
    // Looks at the registry itself instead of trusting either report. Both things that were taken
    // away must still be absent after the two runs.
    EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, SKCONTROL_SETTINGS_KEY, 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegisteredServer(), L"<none>");
}
