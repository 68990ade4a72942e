// The doctor asks the library: for each state, what the library itself says of it (its own call,
// through skctl: `start`, or `param` for a setting, with the cause that SKControlGetLastFailure
// gives) against what `skctl doctor` says, which must name exactly the library's cause, or none
// when the library's call succeeds. A setting is read as both kinds of host read it: `param`
// (SKControlGetParamW) and SKControlGetParam of the library in this process, each against what the
// doctor says of that export. Built once for code page 1252 and once for 932, whose states are
// folders of Japanese names (the library decides how it starts from them; the test only compares)
// and a text that is too long only in that code page.
#include "DoctorFixtures.h"
#include "support/CodePage.h"

#include "SKControlLoader.h"
#include "settings/ParamExpectations.h"

#include <gtest/gtest.h>

#include <functional>
#include <regex>
#include <string>
#include <vector>

using namespace doctortest;

namespace {

// What one command of a `--json` session said: "" when it succeeded, else the library's cause
// ("?" when it gave none).
std::string CauseOfCommand(const std::string& json, const std::string& command)
{
    const size_t at = json.find("{\"command\":\"" + command + "\",");
    if (at == std::string::npos)
        return "no answer of " + command;
    const std::string line = json.substr(at, json.find('\n', at) - at);
    if (line.find("\"ok\":true") != std::string::npos)
        return "";
    std::smatch cause;
    return std::regex_search(line, cause, std::regex("\"cause\":\"([A-Z_]+)\"")) ? cause[1].str() : "?";
}

// The cause that a message names (the one named first), from the library's own table; "" for none.
std::string CauseNamedIn(const std::string& message)
{
    std::string named;
    size_t first = std::string::npos;
    for (const skcontrol::CauseRow& row : skcontrol::CAUSES) {
        std::smatch found;
        if (std::regex_search(message, found, std::regex("\\b" + std::string(row.name) + "\\b")) &&
            size_t(found.position(0)) < first) {
            first = size_t(found.position(0));
            named = row.name;
        }
    }
    return named;
}

const char* const ANSI_READ = "SKControlGetParam";
const char* const WIDE_READ = "SKControlGetParamW";

// The cause that a setting's message gives for the reads of one export: its own when the message
// tells the two kinds of host apart, else the one named for both; "" when it reads the setting.
std::string CauseOfExport(const std::string& message, const std::string& exportName)
{
    std::smatch found;
    if (message.find(exportName + " reads it") != std::string::npos)
        return "";
    if (std::regex_search(message, found, std::regex(exportName + " does not read it: ([A-Z_]+)")))
        return found[1];
    return CauseNamedIn(message);
}

// The cause the doctor gives for what the library meets: the first cause named by `checks`, taken
// in the order the library's call meets what they look at; of a setting, what it says of the read
// through `exportName` (skctl's own reads of texts are SKControlGetParamW's).
std::string DoctorsCause(const std::map<std::string, CheckResult>& report, const std::vector<std::string>& checks,
                         const std::string& exportName = WIDE_READ)
{
    for (const std::string& id : checks) {
        auto check = report.find(id);
        if (check == report.end())
            return "no check " + id;
        const std::string cause = id.rfind("settings.", 0) == 0 ? CauseOfExport(check->second.message, exportName)
                                                                : CauseNamedIn(check->second.message);
        if (!cause.empty())
            return cause;
    }
    return "";
}

// What a host that reads with SKControlGetParam (ANSI text) gets for setting `name`: the real
// library in this process, on the same registry; "" when it reads it, else its cause.
std::string AnsiHostsCause(const std::string& name)
{
    skcontrol::Library library(sktest::ExeFolder() + "SKControl.dll");
    if (!library.loaded())
        return library.error();
    const skcontrol::Exports& lib = library.exports();
    const int id = sktest::ParamIdOf(name.c_str());
    char buffer[SKCONTROL_TEXT_BUFFER_SIZE] = {};  // a text's buffer, which also holds a number
    if (id < 0 || lib.Init(nullptr) != 0)
        return "no control object";
    if (lib.GetParam(id, buffer) == 0)
        return "";
    skcontrol::LastFailure why;
    return skcontrol::ReadLastFailure(lib, why) ? skcontrol::CauseName(why.cause) : "?";
}

struct State {
    std::string name;
    std::function<void(PrefixState&)> arrange;
    std::string session;                // what skctl runs to ask the library
    std::string command;                // the library's call among them, whose cause counts
    std::vector<std::string> checks;    // the doctor's checks that speak of it
    const char* expected = nullptr;     // the library's cause where it is fixed ("" for success)
    std::string setting = "";           // of a setting's state: its name, which an ANSI host reads too
    const char* ansiExpected = nullptr; // that read's cause where it is fixed
};

// The client's start: what the doctor's client checks speak of.
const std::vector<std::string> START_CHECKS = {"client.path", "client.file", "client.program", "session.window"};

State StartState(std::string name, std::function<void(PrefixState&)> arrange, const char* expected = nullptr)
{
    return {std::move(name), std::move(arrange), "--json init ; start ; stop", "start", START_CHECKS, expected};
}

State SettingState(std::string name, const std::string& setting, std::function<void(sktest::TestKey&)> store,
                   const char* expected = nullptr, const char* ansiExpected = nullptr)
{
    return {std::move(name),
            [store](PrefixState& s) {
                s.settings = GoodSettings();
                store(*s.settings);
            },
            "--json init ; param " + setting, "param", {"settings." + setting}, expected, setting,
            ansiExpected ? ansiExpected : expected};
}

#if DOCTOR_CODE_PAGE == 932

// Where a read of MAX_PATH bytes cuts the ANSI form of `path`: true when the cut falls between two
// characters, false when it would split a double-byte one.
bool CutFallsBetweenCharacters(const std::wstring& path)
{
    size_t bytes = 0;
    for (wchar_t c : path) {
        bytes += Narrow(std::wstring(1, c), 932).size();
        if (bytes == MAX_PATH - 1)
            return true;
        if (bytes > MAX_PATH - 1)
            return false;
    }
    return true;
}

// Folders of `characters` Japanese characters in all (at most 72 in one name, which Wine's UTF-8
// file names allow), the read of the ANSI form cut between two characters or within one.
std::function<void(PrivateFolder&)> JapaneseFolders(const std::wstring& cycle, size_t characters, bool cutBetween)
{
    return [cycle, characters, cutBetween](PrivateFolder& folder) {
        std::vector<std::wstring> names;
        for (size_t made = 0; made < characters; made += names.back().size()) {
            std::wstring name;
            while (name.size() < 72 && made + name.size() < characters)
                name += cycle[(made + name.size()) % cycle.size()];
            names.push_back(name);
        }
        std::wstring path = folder.folder();
        for (const std::wstring& name : names)
            path += name + L"\\";
        // One ASCII letter in front moves the cut by one byte.
        if (CutFallsBetweenCharacters(path + L"SKControl.dll") != cutBetween)
            names.front() = L"a" + names.front();
        for (const std::wstring& name : names)
            ASSERT_TRUE(folder.Descend(name)) << Narrow(folder.folder(), CP_UTF8);
        ASSERT_EQ(CutFallsBetweenCharacters(folder.widePath("SKControl.dll")), cutBetween);
    };
}

std::vector<State> States()
{
    const std::wstring mixed = L"\u65E5\u672C\u8A9E\u306E\u30D5\u30A9\u30EB\u30C0\u540D\u30BD\u8868";  // 日本語のフォルダ名ソ表
    return {
        StartState("a folder of 40 Japanese characters", [mixed](PrefixState& s) {
            s.Private(true, L"skctl-doctor", JapaneseFolders(mixed, 40, true));
        }),
        StartState("a folder of 144 Japanese characters", [mixed](PrefixState& s) {
            s.Private(true, L"skctl-doctor", JapaneseFolders(mixed, 144, true));
        }),
        StartState("a folder of 130 x \u30C6", [](PrefixState& s) {
            s.Private(true, L"skctl-doctor", JapaneseFolders(L"\u30C6", 130, false));
        }),
        // 200 UTF-16 characters, 400 bytes in code page 932: too long only for SKControlGetParam.
        SettingState("a text of 200 x \u30C6", "Branding",
                     [](sktest::TestKey& key) { ASSERT_TRUE(key.SetWideString("Branding", std::wstring(200, L'\u30C6'))); },
                     "", "SETTING_TOO_LONG"),
    };
}

#else


// Folders below the private one that make the library's path (its folder and "SKControl.dll")
// exactly `length` characters long.
std::function<void(PrivateFolder&)> LibraryPathOf(size_t length)
{
    return [length](PrivateFolder& folder) {
        const size_t target = length - std::wstring(L"SKControl.dll").size();
        ASSERT_GT(target, folder.folder().size() + 1);
        size_t remaining = target - folder.folder().size();  // each folder's name and its backslash
        while (remaining > 0) {
            size_t name = std::min<size_t>(remaining - 1, 200);
            if (remaining - (name + 1) == 1)
                --name;  // a lone backslash cannot be a folder
            ASSERT_TRUE(folder.Descend(std::wstring(name, L'd'))) << Narrow(folder.folder());
            remaining -= name + 1;
        }
        ASSERT_EQ(folder.widePath("SKControl.dll").size(), length);
    };
}

std::vector<State> States()
{
    std::string innerZero = std::string("abc") + '\0' + std::string(300, 'x');
    const unsigned char eightBytes[8] = {3, 0, 0, 0, 0, 0, 0, 0};
    return {
        // The library's path at the edge of the reads of it: the last length that fits, and the first two that do not.
        StartState("a library path of 259 characters",
                   [](PrefixState& s) { s.Private(true, L"skctl-doctor", LibraryPathOf(MAX_PATH - 1)); }, ""),
        StartState("a library path of 260 characters",
                   [](PrefixState& s) { s.Private(true, L"skctl-doctor", LibraryPathOf(MAX_PATH)); }, "MODULE_PATH"),
        StartState("a library path of 261 characters",
                   [](PrefixState& s) { s.Private(true, L"skctl-doctor", LibraryPathOf(MAX_PATH + 1)); },
                   "MODULE_PATH"),
        StartState("no client beside the library", [](PrefixState& s) { s.Private(false); }),
        StartState("a console program as the client",
                   [](PrefixState& s) { ASSERT_TRUE(s.Private(false).Copy("skctl.exe", "Skarlo.exe")); }),
        StartState("a DLL as the client",
                   [](PrefixState& s) { ASSERT_TRUE(s.Private(false).Copy("DeviceManager.dll", "Skarlo.exe")); }),
        SettingState("a REG_DWORD of 8 bytes", "MaxNetRetries",
                     [eightBytes](sktest::TestKey& key) {
                         ASSERT_TRUE(key.Set("MaxNetRetries", REG_DWORD, eightBytes, sizeof(eightBytes)));
                     }),
        SettingState("a REG_SZ of abc, a zero and 300 x", "Branding",
                     [innerZero](sktest::TestKey& key) {
                         ASSERT_TRUE(key.Set("Branding", REG_SZ, innerZero.data(), DWORD(innerZero.size())));
                     }),
        SettingState("a REG_SZ of 300 characters", "KoraPrimaryUrl",
                     [](sktest::TestKey& key) { ASSERT_TRUE(key.SetString("KoraPrimaryUrl", std::string(300, 'x'))); }),
        SettingState("a text stored as REG_EXPAND_SZ", "RetryType",
                     [](sktest::TestKey& key) { ASSERT_TRUE(key.Set("RetryType", REG_EXPAND_SZ, "%TEMP%", 7)); }),
        SettingState("a number stored as text", "RetryInterval",
                     [](sktest::TestKey& key) { ASSERT_TRUE(key.SetString("RetryInterval", "7")); }),
        SettingState("a setting missing", "DefaultPollTime",
                     [](sktest::TestKey& key) { ASSERT_TRUE(key.Remove("DefaultPollTime")); }),
        // Read by SKControlGetParamW, refused by SKControlGetParam.
        SettingState("a text that the ANSI code page cannot hold", "KoraBackupUrl",
                     [](sktest::TestKey& key) {
                         // Hebrew: neither code page 1252 nor 932 holds it.
                         ASSERT_TRUE(key.SetWideString("KoraBackupUrl", L"\u05E9\u05DC\u05D5\u05DD"));
                     },
                     "", "SETTING_CODE_PAGE"),
        SettingState("a setting well formed", "LoadBalanceMode", [](sktest::TestKey&) {}, ""),
    };
}

#endif

void CompareTheDoctorWithTheLibraryInEachState()
{
    for (const State& state : States()) {
        SCOPED_TRACE(state.name);
        PrefixState prefix;
        state.arrange(prefix);
        if (::testing::Test::HasFatalFailure())
            return;
        const sktest::ChildResult library = prefix.Run(state.session);
        ASSERT_TRUE(library.started);
        const std::string librarys = CauseOfCommand(library.out, state.command);
        const sktest::ChildResult doctor = prefix.Run("--json doctor");
        ASSERT_TRUE(doctor.started);
        const std::map<std::string, CheckResult> report = ChecksOf(doctor.out);
        EXPECT_EQ(DoctorsCause(report, state.checks), librarys)
            << "the library: " << library.out << "\nthe doctor: " << doctor.out;
        if (state.expected) {
            EXPECT_EQ(librarys, state.expected) << library.out;
        }
        // A setting as a host that reads ANSI text gets it, through the library in this process.
        std::string ansiHosts;
        if (!state.setting.empty()) {
            ansiHosts = AnsiHostsCause(state.setting);
            EXPECT_EQ(DoctorsCause(report, state.checks, ANSI_READ), ansiHosts) << "the doctor: " << doctor.out;
            if (state.ansiExpected) {
                EXPECT_EQ(ansiHosts, state.ansiExpected);
            }
        }
        // What the library can do is no problem of the doctor's, and what it cannot is one.
        for (const std::string& id : state.checks) {
            auto check = report.find(id);
            if (check == report.end())
                continue;
            if (librarys.empty() && ansiHosts.empty()) {
                EXPECT_EQ(check->second.verdict, "ok") << id << ": " << check->second.message;
            } else if (const std::string named = CauseNamedIn(check->second.message);
                       !named.empty() && (named == librarys || named == ansiHosts)) {
                EXPECT_NE(check->second.verdict, "ok") << id << ": " << check->second.message;
            }
        }
    }
}

}  // namespace

#if DOCTOR_CODE_PAGE == 932
TEST(SkctlDoctorAsksTheLibrary, UnderCodePage932TheDoctorsCauseIsTheLibrarysInEachState)
{
    SK_SKIP_UNLESS_ANSI_CODE_PAGE(932);
    CompareTheDoctorWithTheLibraryInEachState();
}
#else
TEST(SkctlDoctorAsksTheLibrary, TheDoctorsCauseIsTheLibrarysInEachState)
{
    CompareTheDoctorWithTheLibraryInEachState();
}
#endif
