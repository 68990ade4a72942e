// SKControlGetLastFailure through the real library: for every cause, a call that fails for it,
// and what the host then reads (cause, system code, a text naming the concrete thing). Causes the
// system will not produce on request are provoked through the library's import table.
#include "SKControlParams.h"
#include "ClientHarness.h"
#include "support/ComApartment.h"
#include "SampleDeviceManager.h"
#include "settings/ParamExpectations.h"
#include "support/ExportCall.h"
#include "support/ImportHook.h"
#include "support/LeakWatch.h"
#include "support/Registry.h"
#include "support/SkDll.h"
#include "support/TestPaths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

using namespace clienttest;
using sktest::ImportHook;
using sktest::SampleDeviceManager;
using sktest::SkDll;
using sktest::TestKey;

namespace {

// Preset for the int outputs: a call that must not write leaves it behind.
constexpr int UNTOUCHED = 0x55555555;
constexpr char GUARD = '\x5A';
// A failed HRESULT, by its top bit, that the steered device manager returns and the report must
// repeat.
constexpr HRESULT E_SAMPLE = HRESULT(0x80041234);
// A process reads the registry view of its own bitness by default, and the report must name that
// one.
const char* const VIEW = sizeof(void*) == 8 ? "64-bit registry view" : "32-bit registry view";

// What SKControlGetLastFailure answered.
struct Answer {
    // The presets differ from a real answer, so an Answer that was never filled fails the callers'
    // check for rc 0.
    int rc = UNTOUCHED;
    int cause = UNTOUCHED;
    unsigned systemCode = 0x55555555u;
    std::string text;
};

// An ANSI report as UTF-16: the same text, whatever folder (of the ANSI code page) it names.
std::wstring Widened(const std::string& ansi)
{
    const int length = MultiByteToWideChar(CP_ACP, 0, ansi.data(), int(ansi.size()), nullptr, 0);
    std::wstring wide(length > 0 ? size_t(length) : 0, L'\0');
    if (length > 0)
        MultiByteToWideChar(CP_ACP, 0, ansi.data(), int(ansi.size()), wide.data(), length);
    return wide;
}

// The pointer starts as null, so the callers can compare with null before they call.
decltype(&SKControlGetLastFailure) ResolveGetLastFailure(HMODULE module)
{
    decltype(&SKControlGetLastFailure) fn = nullptr;
    sktest::ResolveExport(module, "SKControlGetLastFailure", fn);
    return fn;
}

// Tells how the report shows the code: as a decimal Win32 error or as eight hexadecimal digits.
bool SystemCodeIsWin32(int cause) { return !skcontrol::CauseCarriesHresult(cause); }

std::string Hex8(unsigned value)
{
    char text[16];
    std::snprintf(text, sizeof(text), "0x%08X", value);
    return text;
}

// Public, so the rows of the table can reach the library and its surroundings.
class LastFailureTest : public ::testing::Test {
public:
    SkDll dll;
    decltype(&SKControlGetLastFailure) getLastFailure = nullptr;
    std::optional<TestKey> key;  // made afresh for every row: one of them deletes it
    sktest::ComApartment com;
    std::unique_ptr<SampleDeviceManager> manager;
    ClientLog log;
    std::optional<ClientEnvironment> environment;
    std::unique_ptr<LaunchRecorder> recorder;
    // A row whose failing call was made from inside another reads the report there, before the
    // outer call ends and records its own result.
    std::optional<Answer> answeredInside;
    std::optional<skcontrol::WideLastFailure> wideAnsweredInside;

    // Checks each step fatally, because the rows use the export pointer, the manager and the
    // recorder without checking them. The key and the environment stay empty until Reset.
    void SetUp() override
    {
        ASSERT_TRUE(dll.loaded()) << SkDll::DefaultPath();
        getLastFailure = ResolveGetLastFailure(dll.module());
        ASSERT_NE(getLastFailure, nullptr);
        ASSERT_NE(dll->GetLastFailureW, nullptr);
        ASSERT_TRUE(com.ok());
        manager = std::make_unique<SampleDeviceManager>();
        ASSERT_TRUE(manager->loaded() && manager->registered());
        recorder = std::make_unique<LaunchRecorder>(dll.module());
        ASSERT_TRUE(recorder->active());
    }

    void TearDown() override
    {
        // Stop comes first, while the recorder, the client's environment and the device manager
        // are still in place for a client that a test left held.
        dll->Stop();
        recorder.reset();
        environment.reset();
        manager.reset();
    }

    // The state every row starts from: a control object, good settings, the default device
    // manager, the normal client.
    void Reset()
    {
        ASSERT_SK_OK(dll, Init(nullptr));
        key.reset();
        key.emplace(sktest::CLIENT_SETTINGS_KEY);
        ASSERT_TRUE(key->ok());
        ASSERT_TRUE(key->SetDword("LocateServiceTimeout", 1234));
        ASSERT_TRUE(key->SetString("KoraPrimaryUrl", "https://primary.example.invalid/"));
        key->Remove("Branding");
        manager->Configure(manager->DefaultConfig());
        UseMode("normal");
        recorder->FailLaunches(0);
        answeredInside.reset();
        wideAnsweredInside.reset();
    }

    void UseMode(const char* mode)
    {
        environment.reset();
        environment.emplace(mode, log.path());
    }

    Answer Ask(int cbText = 512) const
    {
        Answer a;
        // At least one byte even for a size of 0 or less, so data() gives a usable pointer.
        std::vector<char> text(std::size_t(std::max(cbText, 1)), GUARD);
        a.rc = getLastFailure(&a.cause, &a.systemCode, text.data(), cbText);
        // After a refusal the buffer holds GUARD bytes without a terminating zero, so it is read
        // as text only on success.
        if (a.rc == 0)
            a.text = text.data();
        return a;
    }

    // The process id of the latest launch, or 0 if there was none; rows ask for it after Start has
    // returned.
    DWORD LaunchedPid() const { return recorder->launches().empty() ? 0 : recorder->launches().back().info.dwProcessId; }
};

TEST_F(LastFailureTest, NothingToReportBeforeAnyCallAndAfterASuccessfulOne)
{
    int cause = UNTOUCHED;
    unsigned code = 7;
    char text[8];
    std::memset(text, GUARD, sizeof(text));
    // Loading the library and resolving its exports count as no call: the question is refused and
    // each output keeps its preset.
    EXPECT_EQ(1, getLastFailure(&cause, &code, text, sizeof(text))) << "no export called yet";
    EXPECT_EQ(UNTOUCHED, cause);
    EXPECT_EQ(7u, code);
    EXPECT_TRUE(std::all_of(text, text + sizeof(text), [](char c) { return c == GUARD; }));

    // Start without a control object fails, which gives a failure to report; the successful Init
    // then has to clear it.
    EXPECT_EQ(1, dll->Start());
    EXPECT_EQ(0, Ask().rc);
    ASSERT_SK_OK(dll, Init(nullptr));
    EXPECT_EQ(1, getLastFailure(&cause, &code, text, sizeof(text))) << "Init succeeded";
    EXPECT_EQ(UNTOUCHED, cause);
    EXPECT_TRUE(std::all_of(text, text + sizeof(text), [](char c) { return c == GUARD; }));
}

// Every export that can succeed leaves nothing to report when it does, whatever failed before it.
TEST_F(LastFailureTest, EachSuccessfulExportClearsTheFailureBeforeIt)
{
    Reset();
    int flag = 0;
    DWORD number = 0;
    unsigned version = 0;
    wchar_t text[SKCONTROL_TEXT_BUFFER_SIZE];
    const struct {
        const char* name;
        std::function<int()> call;  // succeeds in the state the rows before it left
    } rows[] = {
        {"SKControlInit", [&] { return dll->Init("Wireless Headset"); }},
        {"SKControlInitW", [&] { return dll->InitW(nullptr); }},
        {"SKControlGetParam", [&] { return dll->GetParam(0, &number); }},
        {"SKControlGetParamW", [&] { return dll->GetParamW(4, text); }},
        {"SKControlIsDone", [&] { return dll->IsDone(&flag); }},
        {"SKControlIsDeviceActive", [&] { return dll->IsDeviceActive(&flag); }},
        {"SKControlGetVersion", [&] { return dll->GetVersion(&version); }},
        {"SKControlStart", [&] { return dll->Start(); }},
        {"SKControlStop", [&] { return dll->Stop(); }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_EQ(1, dll->GetStatus(0));
        ASSERT_EQ(0, Ask().rc) << "the failure before is reported";
        EXPECT_EQ(0, row.call());
        EXPECT_EQ(1, Ask().rc) << Ask().text;
        wchar_t wide[8];
        EXPECT_EQ(1, dll->GetLastFailureW(nullptr, nullptr, wide, 8)) << "nor in UTF-16";
    }
}

// One failing call, and what its report must hold.
struct Row {
    const char* name;
    // Makes the call from the reset state and returns its result; may add to mustName the texts
    // known only at run time (a process id, a path).
    std::function<int(LastFailureTest&, std::vector<std::string>& mustName)> provoke;
    int cause;
    // Wider than 32 bits, so that an HRESULT such as 0x80041234 stays positive and cannot be taken
    // for the -1.
    long long systemCode;  // -1: any non-zero code
    std::vector<std::string> textNames;
};

// Helpers the rows use.
UINT WINAPI RegisterWindowMessageFails(LPCSTR)
{
    // The real function gives its reason through the last error, so the replacement sets it before
    // it returns 0.
    SetLastError(ERROR_NO_SYSTEM_RESOURCES);
    return 0;
}
DWORD WINAPI GetModuleFileNameFails(HMODULE, LPSTR, DWORD)
{
    SetLastError(ERROR_ACCESS_DENIED);
    return 0;
}
// Behaves as the system does when the path exceeds the buffer: fills it, ends it with a zero and
// returns the full size. The path reads C followed by p's, which is the "Cppppp" the row looks
// for.
DWORD WINAPI GetModuleFileNameFills(HMODULE, LPWSTR buffer, DWORD size)
{
    std::fill(buffer, buffer + size, L'p');
    buffer[0] = L'C';
    buffer[size - 1] = L'\0';
    return size;
}
DWORD WINAPI WaitForInputIdleTimesOut(HANDLE, DWORD) { return WAIT_TIMEOUT; }
DWORD WINAPI WaitForInputIdleFails(HANDLE, DWORD)
{
    // WAIT_FAILED says just that the wait failed; the reason goes through the last error.
    SetLastError(ERROR_NOT_GUI_PROCESS);
    return WAIT_FAILED;
}
// Registry functions return their status directly, so no last error is set here.
LONG WINAPI RegQueryValueDenied(HKEY, LPCWSTR, LPDWORD, LPDWORD, LPBYTE, LPDWORD) { return ERROR_ACCESS_DENIED; }
HRESULT WINAPI SafeArrayCopyFails(SAFEARRAY*, SAFEARRAY** out)
{
    *out = nullptr;
    return E_OUTOFMEMORY;
}
HRESULT WINAPI SafeArrayLockFails(SAFEARRAY*) { return E_UNEXPECTED; }
HRESULT WINAPI SafeArrayGetLBoundFails(SAFEARRAY*, UINT, LONG*) { return DISP_E_BADINDEX; }


// Adapts a callable that takes just the fixture to the row's signature, for rows that add no text
// at run time.
template <class F>
std::function<int(LastFailureTest&, std::vector<std::string>&)> Plain(F f)
{
    return [f](LastFailureTest& t, std::vector<std::string>&) { return f(t); };
}

}  // namespace

namespace {


// Reads a setting into a patterned buffer, larger than the 260 bytes a text may take, and checks
// that a refused read left its first byte alone.
int GetParam(LastFailureTest& t, int id)
{
    char buffer[300];
    std::memset(buffer, GUARD, sizeof(buffer));
    int rc = t.dll->GetParam(id, buffer);
    EXPECT_TRUE(rc == 0 || buffer[0] == GUARD) << "written on failure";
    return rc;
}

// Asks for the device's state and checks that a failed query left the output at its preset.
int QueryDevice(LastFailureTest& t)
{
    int active = UNTOUCHED;
    int rc = t.dll->IsDeviceActive(&active);
    EXPECT_TRUE(rc == 0 || active == UNTOUCHED);
    return rc;
}

// Builds a row's action: start from the default configuration, change it by `steer`, name the
// device with Init, then query. What steer changes is thus the one difference from the default
// device manager.
std::function<int(LastFailureTest&, std::vector<std::string>&)> Steered(void (*steer)(DeviceManagerConfig&),
                                                                       const char* deviceName = nullptr)
{
    // Captured by value, because the action runs long after Steered has returned; deviceName stays
    // a bare pointer, which suits the string literals passed in the table.
    return [steer, deviceName](LastFailureTest& t, std::vector<std::string>&) {
        DeviceManagerConfig config = t.manager->DefaultConfig();
        steer(config);
        t.manager->Configure(config);
        EXPECT_SK_OK(t.dll, Init(deviceName));
        return QueryDevice(t);
    };
}

// Builds an action that redirects one import of the library while `call` runs. The parameter dll
// names the system DLL whose function is replaced; t.dll is the library under test.
template <class Fn>
std::function<int(LastFailureTest&, std::vector<std::string>&)> Patched(const char* dll, const char* function,
                                                                       Fn replacement,
                                                                       std::function<int(LastFailureTest&)> call)
{
    return [=](LastFailureTest& t, std::vector<std::string>&) {
        // The hook ends with the action, so the report is asked for, and the next row starts,
        // without it.
        ImportHook<Fn> patch(t.dll.module(), dll, function, replacement);
        EXPECT_TRUE(patch.active()) << function;
        return call(t);
    };
}

int StartClient(LastFailureTest& t) { return t.dll->Start(); }

// The system's answer once the process has begun to end.
BOOLEAN NTAPI ShutdownInProgress() { return TRUE; }

// 200 characters: more than one piece of the texts' conversion, less than a subject's room.
const std::string LONG_DEVICE_NAME = "Radio " + std::string(194, 'r');

// The real wait, asked only once the client has ended: Wine then fails it at once, with no reason.
DWORD WINAPI WaitForInputIdleOfAnEndedClient(HANDLE process, DWORD timeout)
{
    ::WaitForSingleObject(process, 10000);
    // Called through the test program's own import, which the hook on the library's table does not
    // touch, so this does not call itself.
    return ::WaitForInputIdle(process, timeout);
}
// A wait that runs out only once the client has ended.
DWORD WINAPI WaitForInputIdleRunsOutAfterTheEnd(HANDLE process, DWORD)
{
    ::WaitForSingleObject(process, 10000);
    return WAIT_TIMEOUT;
}

// The call a device manager or a window procedure of the host would make from inside an export:
// here from inside the settings query of SKControlGetParam, which then goes on.
LastFailureTest* g_reentering = nullptr;
int g_reenteredRc = -1;
LONG WINAPI RegQueryValueReenters(HKEY key, LPCWSTR name, LPDWORD reserved, LPDWORD type, LPBYTE data,
                                  LPDWORD size)
{
    if (g_reentering != nullptr && !g_reentering->answeredInside) {
        int done = UNTOUCHED;
        g_reenteredRc = g_reentering->dll->IsDone(&done);
        EXPECT_EQ(done, UNTOUCHED) << "the refused call wrote its result";
        g_reentering->answeredInside = g_reentering->Ask();
        skcontrol::WideLastFailure wide;
        if (skcontrol::ReadLastFailure(*g_reentering->dll, wide))
            g_reentering->wideAnsweredInside = wide;
    }
    return ::RegQueryValueExW(key, name, reserved, type, data, size);
}

int StartClientThatEndsAtOnce(LastFailureTest& t)
{
    // In this mode the client ends with exit code 3, which the rows look for in the text.
    t.UseMode("exit-at-once");
    return t.dll->Start();
}

const std::vector<Row>& Rows()
{
    static const std::vector<Row> rows = {
        {"no control object", Plain([](LastFailureTest& t) {
             ImportHook<decltype(&RegisterWindowMessageA)> patch(t.dll.module(), "user32.dll",
                                                                 "RegisterWindowMessageA", &RegisterWindowMessageFails);
             t.dll->Init(nullptr);  // fails: afterwards there is no control object
             return t.dll->Stop();
         }),
         SKCONTROL_CAUSE_NO_CONTROL_OBJECT, 0, {"SKControlInit"}},
        {"GetVersion(NULL) without a control object", Plain([](LastFailureTest& t) {
             ImportHook<decltype(&RegisterWindowMessageA)> patch(t.dll.module(), "user32.dll",
                                                                 "RegisterWindowMessageA", &RegisterWindowMessageFails);
             t.dll->Init(nullptr);  // fails: the version call must not need a control object
             return t.dll->GetVersion(nullptr);
         }),
         SKCONTROL_CAUSE_INVALID_ARGUMENT, 0, {"pVersion", "NULL"}},
        {"a call while the process ends", Patched("ntdll.dll", "RtlDllShutdownInProgress", &ShutdownInProgress, &StartClient),
         SKCONTROL_CAUSE_PROCESS_ENDING, 0, {"process is ending", "refused"}},
        {"a number read of a text setting", Plain([](LastFailureTest& t) {
             unsigned value = 0;
             return t.dll->GetParamNumber(SKCONTROL_PARAM_KoraPrimaryUrl, &value);
         }),
         SKCONTROL_CAUSE_SETTING_KIND, 0, {"setting 4 \"KoraPrimaryUrl\" is a text", "SKControlGetParamText"}},
        {"a text read of a number setting", Plain([](LastFailureTest& t) {
             wchar_t text[8];
             return t.dll->GetParamTextW(SKCONTROL_PARAM_LocateServiceTimeout, text, 8);
         }),
         SKCONTROL_CAUSE_SETTING_KIND, 0, {"setting 0 \"LocateServiceTimeout\" is a number", "SKControlGetParamNumber"}},
        {"a text into too small a buffer", Plain([](LastFailureTest& t) {
             char text[4];
             return t.dll->GetParamText(SKCONTROL_PARAM_KoraPrimaryUrl, text, 4);
         }),
         SKCONTROL_CAUSE_BUFFER_TOO_SMALL, 0, {"\"KoraPrimaryUrl\" needs a buffer of 33 bytes"}},
        {"a UTF-16 text into too small a buffer", Plain([](LastFailureTest& t) {
             wchar_t text[32];
             return t.dll->GetParamTextW(SKCONTROL_PARAM_KoraPrimaryUrl, text, 32);
         }),
         SKCONTROL_CAUSE_BUFFER_TOO_SMALL, 0, {"needs a buffer of 33 UTF-16 characters"}},
        {"a text read with a size of 0", Plain([](LastFailureTest& t) {
             char text[4];
             return t.dll->GetParamText(SKCONTROL_PARAM_KoraPrimaryUrl, text, 0);
         }),
         SKCONTROL_CAUSE_INVALID_ARGUMENT, 0, {"size argument cbText is 0"}},
        {"IsDone(NULL)", Plain([](LastFailureTest& t) { return t.dll->IsDone(nullptr); }),
         SKCONTROL_CAUSE_INVALID_ARGUMENT, 0, {"pDone", "NULL"}},
        {"IsDeviceActive(NULL)", Plain([](LastFailureTest& t) { return t.dll->IsDeviceActive(nullptr); }),
         SKCONTROL_CAUSE_INVALID_ARGUMENT, 0, {"pActive"}},
        {"GetParam(0, NULL)", Plain([](LastFailureTest& t) { return t.dll->GetParam(0, nullptr); }),
         SKCONTROL_CAUSE_INVALID_ARGUMENT, 0, {"pValue"}},
        {"GetParam of the first id past the table", Plain([](LastFailureTest& t) { return GetParam(t, sktest::FIRST_UNKNOWN_ID); }),
         SKCONTROL_CAUSE_INVALID_ARGUMENT, 0,
         {"parameter id " + std::to_string(sktest::FIRST_UNKNOWN_ID) + " names no setting",
          "from 0 to " + std::to_string(sktest::PARAM_COUNT - 1) + ")"}},
        {"GetParam id -1", Plain([](LastFailureTest& t) { return GetParam(t, -1); }),
         SKCONTROL_CAUSE_INVALID_ARGUMENT, 0, {"parameter id -1"}},
        {"allocation refused in Init", Plain([](LastFailureTest& t) {
             sktest::AllocationWatch heap(t.dll.module());
             EXPECT_TRUE(heap.active());
             heap.FailAt(1);
             return t.dll->Init("a device name long enough to need a heap block of its own");
         }),
         SKCONTROL_CAUSE_OUT_OF_MEMORY, 0, {"allocation"}},
        // The text names the thread that made the call: this one, where the query runs.
        {"a call from inside another call", [](LastFailureTest& t, std::vector<std::string>& mustName) {
             mustName.push_back("(thread id " + std::to_string(::GetCurrentThreadId()) + ",");
             ImportHook<decltype(&RegQueryValueExW)> patch(t.dll.module(), "advapi32.dll", "RegQueryValueExW",
                                                           &RegQueryValueReenters);
             EXPECT_TRUE(patch.active());
             g_reentering = &t;
             g_reenteredRc = -1;
             EXPECT_EQ(0, GetParam(t, 0)) << "the outer call runs on";
             g_reentering = nullptr;
             return g_reenteredRc;
         },
         SKCONTROL_CAUSE_REENTERED, 0, {"inside another call", "refused without running"}},
        {"GetStatus", Plain([](LastFailureTest& t) { return t.dll->GetStatus(0); }),
         SKCONTROL_CAUSE_NOT_SUPPORTED, 0, {"SKControlGetStatus"}},
        {"SetParam with a control object", Plain([](LastFailureTest& t) { return t.dll->SetParam(); }),
         SKCONTROL_CAUSE_NOT_SUPPORTED, 0, {"SKControlSetParam", "read-only"}},
        {"request message not registered",
         Patched("user32.dll", "RegisterWindowMessageA", &RegisterWindowMessageFails,
                 [](LastFailureTest& t) { return t.dll->Init(nullptr); }),
         SKCONTROL_CAUSE_MESSAGE_REGISTRATION, ERROR_NO_SYSTEM_RESOURCES, {"Skarlo Control HWND Request"}},
        {"settings key absent", Plain([](LastFailureTest& t) {
             EXPECT_TRUE(TestKey::DeleteTree(sktest::CLIENT_SETTINGS_KEY));
             return GetParam(t, 0);
         }),
         SKCONTROL_CAUSE_SETTINGS_KEY, ERROR_FILE_NOT_FOUND,
         {"HKEY_LOCAL_MACHINE\\SOFTWARE\\Quorvane\\Skarlo", VIEW, "LocateServiceTimeout"}},
        {"setting missing", Plain([](LastFailureTest& t) { return GetParam(t, 9); }),
         SKCONTROL_CAUSE_SETTING_MISSING, ERROR_FILE_NOT_FOUND, {"\"Branding\"", VIEW, "does not exist"}},
        {"text stored as REG_EXPAND_SZ", Plain([](LastFailureTest& t) {
             const char text[] = "%TEMP%\\x";
             EXPECT_TRUE(t.key->Set("KoraPrimaryUrl", REG_EXPAND_SZ, text, sizeof(text)));
             return GetParam(t, 4);
         }),
         SKCONTROL_CAUSE_SETTING_TYPE, 0, {"\"KoraPrimaryUrl\"", VIEW, "REG_EXPAND_SZ", "REG_SZ"}},
        {"number stored as REG_SZ", Plain([](LastFailureTest& t) {
             EXPECT_TRUE(t.key->SetString("LocateServiceTimeout", "1234"));
             return GetParam(t, 0);
         }),
         // Five bytes do not fit the number's four, but the type is the cause: no status of the query.
         SKCONTROL_CAUSE_SETTING_TYPE, 0, {"\"LocateServiceTimeout\"", "type REG_SZ", "REG_DWORD"}},
        {"number stored as REG_QWORD", Plain([](LastFailureTest& t) {
             const unsigned long long value = 1234;
             EXPECT_TRUE(t.key->Set("LocateServiceTimeout", REG_QWORD, &value, sizeof(value)));
             return GetParam(t, 0);
         }),
         SKCONTROL_CAUSE_SETTING_TYPE, 0, {"REG_QWORD", "REG_DWORD"}},
        {"REG_DWORD of 3 bytes", Plain([](LastFailureTest& t) {
             const char bytes[3] = {1, 2, 3};
             EXPECT_TRUE(t.key->Set("LocateServiceTimeout", REG_DWORD, bytes, sizeof(bytes)));
             return GetParam(t, 0);
         }),
         SKCONTROL_CAUSE_SETTING_TYPE, 0, {"REG_DWORD of 3 bytes"}},
        {"text of 300 characters", Plain([](LastFailureTest& t) {
             EXPECT_TRUE(t.key->SetString("KoraPrimaryUrl", std::string(300, 'u')));
             return GetParam(t, 4);
         }),
         SKCONTROL_CAUSE_SETTING_TOO_LONG, ERROR_MORE_DATA, {"\"KoraPrimaryUrl\"", "300 bytes", "259"}},
        {"text of 260 bytes without a zero", Plain([](LastFailureTest& t) {
             EXPECT_TRUE(t.key->SetRaw("KoraPrimaryUrl", REG_SZ, std::string(260, 'u')));
             return GetParam(t, 4);
         }),
         SKCONTROL_CAUSE_SETTING_TOO_LONG, 0, {"260 bytes"}},
        {"text outside the ANSI code page", Plain([](LastFailureTest& t) {
             // Hebrew too: code page 932 holds the Cyrillic and the katakana, 1252 none of it.
             EXPECT_TRUE(t.key->SetWideString("Branding", L"Тест テスト \u05E9\u05DC\u05D5\u05DD"));
             return GetParam(t, 9);
         }),
         SKCONTROL_CAUSE_SETTING_CODE_PAGE, 0,
         {"\"Branding\"", VIEW, "cannot hold exactly", "SKControlGetParamW reads it"}},
        {"query refused",
         Patched("advapi32.dll", "RegQueryValueExW", &RegQueryValueDenied,
                 [](LastFailureTest& t) { return GetParam(t, 0); }),
         SKCONTROL_CAUSE_SETTING_READ, ERROR_ACCESS_DENIED, {"cannot read", "\"LocateServiceTimeout\"", VIEW}},
        {"module path unreadable",
         Patched("kernel32.dll", "GetModuleFileNameA", &GetModuleFileNameFails, &StartClient),
         SKCONTROL_CAUSE_MODULE_PATH, ERROR_ACCESS_DENIED, {"own path"}},
        {"module path too long",
         Patched("kernel32.dll", "GetModuleFileNameW", &GetModuleFileNameFills, &StartClient),
         SKCONTROL_CAUSE_MODULE_PATH, ERROR_INSUFFICIENT_BUFFER,
         {"own path", "UTF-16 form is longer than 259 characters", "Cppppp"}},
        {"launch refused", [](LastFailureTest& t, std::vector<std::string>& mustName) {
             t.recorder->FailLaunches(ERROR_ACCESS_DENIED);
             mustName.push_back("cannot launch " + ClientExePath());
             return StartClient(t);
         },
         SKCONTROL_CAUSE_CLIENT_LAUNCH, ERROR_ACCESS_DENIED, {}},
        // The system's text for this code holds an insert for the file: it names the path.
        {"launch of a file that is no program", [](LastFailureTest& t, std::vector<std::string>& mustName) {
             t.recorder->FailLaunches(ERROR_BAD_EXE_FORMAT);
             mustName.push_back("cannot launch " + ClientExePath() + " (error 193");
             return StartClient(t);
         },
         SKCONTROL_CAUSE_CLIENT_LAUNCH, ERROR_BAD_EXE_FORMAT, {}},
        {"client not idle in time", [](LastFailureTest& t, std::vector<std::string>& mustName) {
             ImportHook<decltype(&WaitForInputIdle)> patch(t.dll.module(), "user32.dll", "WaitForInputIdle",
                                                           &WaitForInputIdleTimesOut);
             EXPECT_TRUE(patch.active());
             int rc = StartClient(t);
             mustName.push_back(ClientExePath() + " (process id " + std::to_string(t.LaunchedPid()) + ")");
             return rc;
         },
         SKCONTROL_CAUSE_CLIENT_NOT_IDLE, WAIT_TIMEOUT, {"did not become input-idle within 5000 ms", "terminated"}},
        {"client not a GUI program", Patched("user32.dll", "WaitForInputIdle", &WaitForInputIdleFails, &StartClient),
         SKCONTROL_CAUSE_CLIENT_NOT_IDLE, ERROR_NOT_GUI_PROCESS, {"input-idle failed at once", "terminated"}},
        // A client that ended on its own before its wait returned was not terminated.
        {"client ended while its idle wait timed out",
         Patched("user32.dll", "WaitForInputIdle", &WaitForInputIdleRunsOutAfterTheEnd, &StartClientThatEndsAtOnce),
         SKCONTROL_CAUSE_CLIENT_NO_WINDOW, 0, {"ended with exit code 3 before any window answered"}},
        {"client ended before its idle wait began",
         Patched("user32.dll", "WaitForInputIdle", &WaitForInputIdleOfAnEndedClient, &StartClientThatEndsAtOnce),
         SKCONTROL_CAUSE_CLIENT_NO_WINDOW, 0, {"ended with exit code 3 before any window answered"}},
        // Every call before the wait leaves an error behind, as successful calls may: the wait
        // itself gives none, and the report must not borrow one.
        {"idle wait failed without a reason, after a call that left an error", Plain([](LastFailureTest& t) {
             ImportHook<decltype(&CloseHandle)> leavesAnError(t.dll.module(), "kernel32.dll", "CloseHandle",
                                                              [](HANDLE handle) {
                                                                  const BOOL closed = ::CloseHandle(handle);
                                                                  SetLastError(ERROR_INVALID_HANDLE);
                                                                  return closed;
                                                              });
             ImportHook<decltype(&WaitForInputIdle)> idle(t.dll.module(), "user32.dll", "WaitForInputIdle",
                                                          [](HANDLE, DWORD) -> DWORD { return WAIT_FAILED; });
             EXPECT_TRUE(leavesAnError.active());
             EXPECT_TRUE(idle.active());
             return StartClient(t);
         }),
         SKCONTROL_CAUSE_CLIENT_NOT_IDLE, 0, {"input-idle failed at once", "the system gave no reason"}},
        {"no window answers", [](LastFailureTest& t, std::vector<std::string>& mustName) {
             t.UseMode("no-answer");
             int rc = StartClient(t);
             mustName.push_back("(process id " + std::to_string(t.LaunchedPid()) + ")");
             return rc;
         },
         SKCONTROL_CAUSE_CLIENT_NO_WINDOW, 0, {"Skarlo.exe", "runs on"}},
        {"client ended before any window answered", [](LastFailureTest& t, std::vector<std::string>& mustName) {
             t.UseMode("exit-at-once");
             int rc = StartClient(t);
             mustName.push_back("(process id " + std::to_string(t.LaunchedPid()) + ")");
             return rc;
         },
         SKCONTROL_CAUSE_CLIENT_NO_WINDOW, 0, {"ended with exit code 3 before any window answered"}},
        {"client keeps its window", [](LastFailureTest& t, std::vector<std::string>& mustName) {
             t.UseMode("keep-window");
             ShutdownLimits limits(t.dll.module(), 0, 1);
             EXPECT_EQ(0, StartClient(t));
             mustName.push_back("(process id " + std::to_string(t.LaunchedPid()) + ")");
             int rc = t.dll->Stop();
             t.recorder->KillAll();
             return rc;
         },
         SKCONTROL_CAUSE_CLIENT_STILL_RUNNING, 0, {"kept its window", "SKControlGetClientProcess"}},
        {"client process of a new control object", Plain([](LastFailureTest& t) {
             void* process = nullptr;
             return t.dll->GetClientProcess(&process);
         }),
         SKCONTROL_CAUSE_NO_CLIENT_LAUNCHED, 0, {"launched no client"}},
        {"device query while a client is held", [](LastFailureTest& t, std::vector<std::string>& mustName) {
             EXPECT_EQ(0, StartClient(t));
             mustName.push_back("(process id " + std::to_string(t.LaunchedPid()) + ")");
             return QueryDevice(t);  // the client is reaped after the report is read
         },
         SKCONTROL_CAUSE_CLIENT_HELD, 0, {"client window is held"}},
        // The report is the failing thread's own: it reads it there (this thread's stays empty).
        {"host thread without COM", Plain([](LastFailureTest& t) {
             int rc = -1;
             std::thread([&] {
                 rc = QueryDevice(t);
                 t.answeredInside = t.Ask();
                 skcontrol::WideLastFailure wide;
                 if (skcontrol::ReadLastFailure(*t.dll, wide))
                     t.wideAnsweredInside = wide;
             }).join();
             return rc;
         }),
         SKCONTROL_CAUSE_DEVICE_MANAGER_CREATE, unsigned(CO_E_NOTINITIALIZED),
         {"device manager", "not initialised COM", Hex8(unsigned(CO_E_NOTINITIALIZED))}},
        {"device manager not registered", Plain([](LastFailureTest& t) {
             EXPECT_HRESULT_SUCCEEDED(t.manager->Unregister());
             int rc = QueryDevice(t);
             EXPECT_HRESULT_SUCCEEDED(t.manager->Register());
             return rc;
         }),
         SKCONTROL_CAUSE_DEVICE_MANAGER_CREATE, unsigned(REGDB_E_CLASSNOTREG),
         {"not registered", VIEW, Hex8(unsigned(REGDB_E_CLASSNOTREG))}},
        {"GetDeviceNames fails", Steered([](DeviceManagerConfig& c) { c.getDeviceNamesResult = E_SAMPLE; }),
         SKCONTROL_CAUSE_DEVICE_NAMES, unsigned(E_SAMPLE), {"GetDeviceNames failed", "0x80041234"}},
        {"names as a lone BSTR", Steered([](DeviceManagerConfig& c) { c.namesShape = NAMES_LONE_BSTR; }),
         SKCONTROL_CAUSE_DEVICE_NAMES, 0, {"VARIANT of type 0x0008", "VT_ARRAY|VT_BSTR"}},
        {"names array not copied",
         Patched("oleaut32.dll", "SafeArrayCopy", &SafeArrayCopyFails, &QueryDevice),
         SKCONTROL_CAUSE_DEVICE_NAMES, unsigned(E_OUTOFMEMORY), {"SafeArrayCopy failed"}},
        {"names array not locked",
         Patched("oleaut32.dll", "SafeArrayLock", &SafeArrayLockFails, &QueryDevice),
         SKCONTROL_CAUSE_DEVICE_NAMES, unsigned(E_UNEXPECTED), {"SafeArrayLock failed"}},
        {"names array not bounded",
         Patched("oleaut32.dll", "SafeArrayGetLBound", &SafeArrayGetLBoundFails, &QueryDevice),
         SKCONTROL_CAUSE_DEVICE_NAMES, unsigned(DISP_E_BADINDEX), {"SafeArrayGetLBound failed"}},
        {"empty list", Steered([](DeviceManagerConfig& c) { c.deviceCount = 0; }),
         SKCONTROL_CAUSE_DEVICE_LIST_EMPTY, 0, {"is empty"}},
        {"no index 0", Steered([](DeviceManagerConfig& c) { c.lowerBound = 1; }),
         SKCONTROL_CAUSE_DEVICE_LIST_EMPTY, 0, {"no name at index 0", "from index 1"}},
        {"unknown device", Steered([](DeviceManagerConfig&) {}, "No Such Radio"),
         SKCONTROL_CAUSE_DEVICE_NOT_FOUND, unsigned(HRESULT_FROM_WIN32(ERROR_NOT_FOUND)), {"\"No Such Radio\""}},
        // Longer than the pieces that the texts convert at a time: the UTF-16 text names it whole too.
        {"unknown device of a long name", Steered([](DeviceManagerConfig&) {}, LONG_DEVICE_NAME.c_str()),
         SKCONTROL_CAUSE_DEVICE_NOT_FOUND, unsigned(HRESULT_FROM_WIN32(ERROR_NOT_FOUND)),
         {"device \"" + LONG_DEVICE_NAME + "\" ("}},
        {"first device not given", Steered([](DeviceManagerConfig& c) { c.getDeviceResult = E_SAMPLE; }),
         SKCONTROL_CAUSE_DEVICE_NOT_FOUND, unsigned(E_SAMPLE), {"first device"}},
        {"no IDeviceState", Steered([](DeviceManagerConfig& c) { c.queryStateResult = E_NOINTERFACE; },
                                    "Wireless Mouse"),
         SKCONTROL_CAUSE_DEVICE_STATE, unsigned(E_NOINTERFACE), {"\"Wireless Mouse\"", "QueryInterface for IDeviceState"}},
        {"get_Active fails", Steered([](DeviceManagerConfig& c) { c.getActiveResult = E_SAMPLE; }),
         SKCONTROL_CAUSE_DEVICE_STATE, unsigned(E_SAMPLE), {"get_Active failed"}},
    };
    return rows;
}

}  // namespace

TEST_F(LastFailureTest, EveryCauseIsReportedWithItsCodeAndTheThingItConcerns)
{
    std::vector<int> causesSeen;
    for (const Row& row : Rows()) {
        SCOPED_TRACE(row.name);
        Reset();
        std::vector<std::string> mustName = row.textNames;
        const int rc = row.provoke(*this, mustName);
        EXPECT_EQ(1, rc);

        const Answer a = answeredInside ? *answeredInside : Ask();
        ASSERT_EQ(0, a.rc);
        // The UTF-16 report says the same (the kit's folder may hold letters of the ANSI code page).
        skcontrol::WideLastFailure wide;
        if (answeredInside) {
            ASSERT_TRUE(wideAnsweredInside.has_value());
            wide = *wideAnsweredInside;
        } else {
            ASSERT_TRUE(skcontrol::ReadLastFailure(*dll, wide));
        }
        EXPECT_EQ(a.cause, wide.cause);
        EXPECT_EQ(a.systemCode, wide.systemCode);
        EXPECT_EQ(Widened(a.text), wide.text);
        EXPECT_EQ(row.cause, a.cause) << a.text;
        if (row.systemCode < 0) {
            EXPECT_NE(0u, a.systemCode) << a.text;
        } else {
            EXPECT_EQ(unsigned(row.systemCode), a.systemCode) << a.text;
        }
        for (const std::string& part : mustName)
            EXPECT_NE(std::string::npos, a.text.find(part)) << "\"" << a.text << "\" lacks \"" << part << "\"";
        EXPECT_EQ(std::string::npos, a.text.find_first_of("\r\n")) << "one line: " << a.text;
        EXPECT_FALSE(std::regex_search(a.text, std::regex("%[0-9]"))) << "an insert of the system's text left in: "
                                                                       << a.text;
        if (row.systemCode == 0 && SystemCodeIsWin32(row.cause)) {
            EXPECT_EQ(std::string::npos, a.text.find("(error ")) << "no system status to show: " << a.text;
        }
        if (row.systemCode > 0) {
            EXPECT_NE(std::string::npos, a.text.find(SystemCodeIsWin32(row.cause) ? "(error " + std::to_string(row.systemCode)
                                                                                     : "(" + Hex8(unsigned(row.systemCode))))
                << a.text;
        }

        // Asking again gives the same; a following successful call leaves nothing to report.
        if (answeredInside) {
            EXPECT_EQ(1, Ask().rc) << "the outer call succeeded, and the report is of it";
        } else {
            const Answer again = Ask();
            EXPECT_EQ(a.cause, again.cause);
            EXPECT_EQ(a.systemCode, again.systemCode);
            EXPECT_EQ(a.text, again.text);
        }
        recorder->KillAll();
        ASSERT_SK_OK(dll, Init(nullptr));
        EXPECT_EQ(1, Ask().rc);
        causesSeen.push_back(row.cause);
    }
    for (const skcontrol::CauseRow& cause : skcontrol::CAUSES)
        EXPECT_NE(std::find(causesSeen.begin(), causesSeen.end(), cause.number), causesSeen.end())
            << "no row for " << cause.number << " " << cause.name;
}

TEST_F(LastFailureTest, TextIsCutToTheBufferAndNullPointersAreSkipped)
{
    // Without a control object that is the cause reported, although the pointer is null as well;
    // the loop below expects it.
    ASSERT_EQ(1, dll->GetParam(4, nullptr));  // no control object yet
    const Answer whole = Ask(1024);
    ASSERT_EQ(0, whole.rc);
    // Makes sure that sizes 1 and 5 really cut the text.
    ASSERT_GT(whole.text.size(), 5u);

    // 0 writes no text, 1 just the terminating zero, 5 four characters and a zero; 260 leaves room
    // for a longer text.
    for (int cbText : {0, 1, 5, 260}) {
        SCOPED_TRACE(cbText);
        char buffer[300];
        std::memset(buffer, GUARD, sizeof(buffer));
        int cause = UNTOUCHED;
        unsigned code = 0x55555555u;
        EXPECT_EQ(0, getLastFailure(&cause, &code, buffer, cbText));
        EXPECT_EQ(SKCONTROL_CAUSE_NO_CONTROL_OBJECT, cause);
        EXPECT_EQ(0u, code);
        // The zero takes one byte of cbText, so at most cbText - 1 characters are kept. The buffer
        // must be unchanged from the byte after the zero, or from its start if cbText is 0.
        const std::size_t kept = cbText > 0 ? std::min<std::size_t>(whole.text.size(), std::size_t(cbText - 1)) : 0;
        if (cbText > 0) {
            EXPECT_EQ(whole.text.substr(0, kept), std::string(buffer, kept));
            EXPECT_EQ('\0', buffer[kept]);
        }
        const std::size_t untouchedFrom = cbText > 0 ? kept + 1 : 0;
        EXPECT_TRUE(std::all_of(buffer + untouchedFrom, buffer + sizeof(buffer), [](char c) { return c == GUARD; }))
            << "written past the text";
    }

    // Each pointer may be NULL; the others are written all the same.
    int cause = UNTOUCHED;
    unsigned code = 0x55555555u;
    char text[64];
    EXPECT_EQ(0, getLastFailure(nullptr, nullptr, nullptr, 0));
    EXPECT_EQ(0, getLastFailure(nullptr, nullptr, nullptr, 64)) << "a NULL text with a size";
    EXPECT_EQ(0, getLastFailure(&cause, nullptr, nullptr, 0));
    EXPECT_EQ(SKCONTROL_CAUSE_NO_CONTROL_OBJECT, cause);
    EXPECT_EQ(0, getLastFailure(nullptr, &code, nullptr, 0));
    EXPECT_EQ(0u, code);
    std::memset(text, GUARD, sizeof(text));
    EXPECT_EQ(0, getLastFailure(nullptr, nullptr, text, -5)) << "a negative size skips the text";
    EXPECT_EQ(GUARD, text[0]);
    EXPECT_EQ(0, getLastFailure(nullptr, nullptr, text, sizeof(text)));
    // 64 bytes hold at most 63 characters and the zero.
    EXPECT_EQ(whole.text.substr(0, sizeof(text) - 1), std::string(text));
    EXPECT_EQ(whole.text, Ask(1024).text) << "asking never changes the report";
}

// The library copied alone into a folder of its own, with `client` (a path, or empty for none)
// beside it as Skarlo.exe: the cases a host meets in the field.
class LibraryCopy {
public:
    explicit LibraryCopy(const char* name, const std::string& client = "")
    {
        char temp[MAX_PATH];
        GetTempPathA(sizeof(temp), temp);
        // The process id keeps the folders of test programs running side by side apart.
        m_folder = std::string(temp) + name + "-" + std::to_string(GetCurrentProcessId()) + "\\";
        // A folder left by an earlier run is accepted and its files are overwritten, which FALSE
        // allows. The chain stops at the first step that fails, and ok() then gives false.
        m_ok = (CreateDirectoryA(m_folder.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS) &&
               CopyFileA(SkDll::DefaultPath().c_str(), dllPath().c_str(), FALSE) &&
               (client.empty() || CopyFileA(client.c_str(), clientPath().c_str(), FALSE));
    }
    ~LibraryCopy()
    {
        // The files go first, because RemoveDirectoryA removes only an empty folder. Where no
        // client was copied, its deletion just fails. A loaded DLL cannot be deleted, so its users
        // have to end before this object.
        DeleteFileA(dllPath().c_str());
        DeleteFileA(clientPath().c_str());
        RemoveDirectoryA(m_folder.c_str());
    }
    bool ok() const { return m_ok; }
    std::string dllPath() const { return m_folder + "SKControl.dll"; }
    std::string clientPath() const { return m_folder + "Skarlo.exe"; }

private:
    std::string m_folder;
    bool m_ok = false;
};

// Starts the client through the library at `path` and returns what it reported, its UTF-16 text
// in wideText.
Answer StartThrough(const std::string& path, std::wstring* wideText = nullptr)
{
    Answer a;
    SkDll dll(path);
    EXPECT_TRUE(dll.loaded()) << path;
    auto getLastFailure = dll.loaded() ? ResolveGetLastFailure(dll.module()) : nullptr;
    if (getLastFailure == nullptr)
        return a;
    EXPECT_SK_OK(dll, Init(nullptr));
    EXPECT_EQ(1, dll->Start());
    char text[SKCONTROL_TEXT_BUFFER_SIZE * 2] = {};
    a.rc = getLastFailure(&a.cause, &a.systemCode, text, sizeof(text));
    a.text = text;
    skcontrol::WideLastFailure wide;
    if (wideText != nullptr && skcontrol::ReadLastFailure(*dll, wide))
        *wideText = wide.text;
    return a;
}

// Both texts name the path whole, also one longer than the 128 bytes that the UTF-16 text
// converts from the ANSI code page at a time.
TEST(LastFailureMissingClientTest, NamesThePathOfTheMissingClient)
{
    for (const std::string& name : {std::string("sk-no-client"), "sk-no-client-" + std::string(130, 'a')}) {
        LibraryCopy copy(name.c_str());
        ASSERT_TRUE(copy.ok()) << name;
        ASSERT_EQ(copy.clientPath().size() > 128, name.size() > 128);
        std::wstring wideText;
        const Answer a = StartThrough(copy.dllPath(), &wideText);
        ASSERT_EQ(0, a.rc);
        EXPECT_EQ(SKCONTROL_CAUSE_CLIENT_LAUNCH, a.cause);
        EXPECT_EQ(unsigned(ERROR_FILE_NOT_FOUND), a.systemCode);
        EXPECT_NE(std::string::npos, a.text.find("cannot launch " + copy.clientPath() + " (error 2")) << a.text;
        EXPECT_EQ(Widened(a.text), wideText) << "the same report";
    }
}

// A console program never becomes input-idle: its wait fails at once, which is no timeout.
TEST(LastFailureConsoleClientTest, SaysTheIdleWaitFailedAndWhy)
{
    // The console program takes the client's file name, so the library launches it as its client.
    LibraryCopy copy("sk-console-client", sktest::ExeFolder() + "skctl.exe");
    ASSERT_TRUE(copy.ok());
    const Answer a = StartThrough(copy.dllPath());
    // The terminated console program's console host may run on, holding this test's output.
    sktest::EndOrphanedConsoleHosts();
    ASSERT_EQ(0, a.rc);
    EXPECT_EQ(SKCONTROL_CAUSE_CLIENT_NOT_IDLE, a.cause) << a.text;
    EXPECT_NE(std::string::npos, a.text.find("to become input-idle failed at once")) << a.text;
    EXPECT_EQ(std::string::npos, a.text.find("within")) << "not a timeout: " << a.text;
    // Both outcomes are accepted, since the system may or may not give a reason for the failed
    // wait; a reason must then be shown and must not be the timeout.
    if (a.systemCode == 0) {
        EXPECT_NE(std::string::npos, a.text.find("the system gave no reason")) << a.text;
    } else {
        EXPECT_NE(a.systemCode, unsigned(WAIT_TIMEOUT)) << a.text;
        EXPECT_NE(std::string::npos, a.text.find("(error " + std::to_string(a.systemCode))) << a.text;
    }
}
