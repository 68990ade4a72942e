// A host that breaks the one-thread rule, and a call made from inside another: threads hammering
// mixed exports must neither crash the host nor give a report whose cause, code and text come
// from different calls; a call from inside a call is refused with REENTERED and never run.
#include "SampleDeviceManager.h"
#include "settings/ParamExpectations.h"
#include "support/ComApartment.h"
#include "support/ExportCall.h"
#include "support/ImportHook.h"
#include "support/Processes.h"
#include "support/Registry.h"
#include "support/SkDll.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

using sktest::ImportHook;
using sktest::SkDll;
using sktest::TestKey;

namespace {

constexpr int THREADS = 6;
constexpr int CALLS_PER_THREAD = 400;
constexpr int MISSING_ID = sktest::ParamIdOf("Branding");  // never written here
const wchar_t* const WIDE_DEVICE = L"Wireless Mouse";

// What the text of a cause always says, whatever call made it; the system code must show in it.
struct CauseMark {
    int cause;
    const char* text;
};
const CauseMark MARKS[] = {
    {SKCONTROL_CAUSE_NO_CONTROL_OBJECT, "no control object"},
    {SKCONTROL_CAUSE_INVALID_ARGUMENT, "parameter id "},  // the NULL pointers are told apart below
    {SKCONTROL_CAUSE_OUT_OF_MEMORY, "allocation"},
    {SKCONTROL_CAUSE_NOT_SUPPORTED, "SKControl"},
    {SKCONTROL_CAUSE_REENTERED, "inside another call"},
    {SKCONTROL_CAUSE_SETTING_MISSING, "\"Branding\""},
    {SKCONTROL_CAUSE_CLIENT_NO_WINDOW, "Skarlo.exe"},
    {SKCONTROL_CAUSE_CLIENT_NOT_IDLE, "Skarlo.exe"},
    {SKCONTROL_CAUSE_CLIENT_STILL_RUNNING, "kept its window"},
    {SKCONTROL_CAUSE_NO_CLIENT_LAUNCHED, "launched no client"},
    {SKCONTROL_CAUSE_CLIENT_HELD, "client window is held"},
    {SKCONTROL_CAUSE_DEVICE_MANAGER_CREATE, "device manager"},
    {SKCONTROL_CAUSE_DEVICE_NOT_FOUND, "device"},
};

// Whether one report holds together: the text is the cause's, and shows the code it came with.
std::string Disagreement(int cause, unsigned code, const std::string& text)
{
    const CauseMark* mark = nullptr;
    for (const CauseMark& m : MARKS)
        if (m.cause == cause)
            mark = &m;
    if (mark == nullptr)
        return "a cause no call of this test makes: " + std::to_string(cause);
    const bool nullPointer = cause == SKCONTROL_CAUSE_INVALID_ARGUMENT && text.find(" is NULL") != std::string::npos;
    if (!nullPointer && text.find(mark->text) == std::string::npos)
        return "the text is not of cause " + std::to_string(cause);
    char shown[32];
    if (skcontrol::CauseCarriesHresult(cause))
        std::snprintf(shown, sizeof(shown), "0x%08X", code);
    else
        std::snprintf(shown, sizeof(shown), "(error %u", code);
    if (code != 0 && text.find(shown) == std::string::npos)
        return std::string("the text does not show the code ") + shown;
    if (code == 0 && !skcontrol::CauseCarriesHresult(cause) && text.find("(error ") != std::string::npos)
        return "the text shows a code the report does not carry";
    return std::string();
}

class ThreadsTest : public ::testing::Test {
protected:
    SkDll dll;
    TestKey key{sktest::CLIENT_SETTINGS_KEY};
    std::unique_ptr<sktest::SampleDeviceManager> manager;
    std::unique_ptr<sktest::LaunchRecorder> launches;

    void SetUp() override
    {
        ASSERT_TRUE(dll.loaded()) << SkDll::DefaultPath();
        ASSERT_TRUE(key.ok());
        ASSERT_TRUE(key.SetDword("LocateServiceTimeout", 1234));
        ASSERT_TRUE(key.SetString("KoraPrimaryUrl", "https://primary.example.invalid/"));
        key.Remove("Branding");
        manager = std::make_unique<sktest::SampleDeviceManager>();
        ASSERT_TRUE(manager->loaded() && manager->registered());
        launches = std::make_unique<sktest::LaunchRecorder>(dll.module());
        ASSERT_TRUE(launches->active());
    }
    void TearDown() override
    {
        launches.reset();  // ends every client the threads left behind
        manager.reset();
    }
};

}  // namespace

TEST_F(ThreadsTest, MixedCallsFromSeveralThreadsNeitherCrashNorMixTheirReports)
{
    std::atomic<int> calls{0}, failures{0}, reports{0};
    std::atomic<int> badResults{0};
    std::vector<std::string> disagreements[THREADS];
    auto hammer = [&](int thread) {
        // Half the threads have COM, so the device query both answers and fails.
        const HRESULT com = thread % 2 == 0 ? CoInitialize(nullptr) : E_FAIL;
        unsigned seed = 2654435761u * unsigned(thread + 1);
        for (int i = 0; i < CALLS_PER_THREAD; ++i) {
            seed = seed * 1103515245u + 12345u;
            const unsigned pick = (seed >> 16) % 100;
            int rc = 0;
            int flag = -1;
            DWORD number = 0;
            char text[SKCONTROL_TEXT_BUFFER_SIZE];
            wchar_t wideText[SKCONTROL_TEXT_BUFFER_SIZE];
            if (pick < 8)
                rc = dll->Init(pick % 2 ? "Wireless Headset" : nullptr);
            else if (pick < 14)
                rc = dll->InitW(pick % 2 ? WIDE_DEVICE : L"No Such Radio");
            else if (pick < 26)
                rc = dll->GetParam(pick % 3 == 0 ? MISSING_ID : 0, pick % 3 == 1 ? static_cast<void*>(text)
                                                                                 : static_cast<void*>(&number));
            else if (pick < 36)
                rc = dll->GetParamW(pick % 3 == 0 ? sktest::FIRST_UNKNOWN_ID : sktest::ParamIdOf("KoraPrimaryUrl"),
                                    wideText);
            else if (pick < 50)
                rc = dll->IsDone(pick % 4 == 0 ? nullptr : &flag);
            else if (pick < 64)
                rc = dll->IsDeviceActive(&flag);
            else if (pick < 65)
                rc = dll->Start();
            else if (pick < 70)
                rc = dll->Stop();
            else if (pick < 74) {
                void* process = nullptr;
                rc = dll->GetClientProcess(&process);
                if (rc == 0)
                    CloseHandle(process);
            } else {
                int cause = 0;
                unsigned code = 0;
                char why[512] = {};
                if (dll->GetLastFailure(&cause, &code, why, sizeof(why)) == 0) {
                    ++reports;
                    const std::string problem = Disagreement(cause, code, why);
                    if (!problem.empty() && disagreements[thread].size() < 5)
                        disagreements[thread].push_back(problem + ": cause " + std::to_string(cause) + ", code " +
                                                        std::to_string(code) + ", \"" + why + "\"");
                }
                continue;
            }
            ++calls;
            if (rc != 0 && rc != 1)
                ++badResults;
            if (rc == 1)
                ++failures;
        }
        if (SUCCEEDED(com))
            CoUninitialize();
    };
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; ++t)
        threads.emplace_back(hammer, t);
    for (std::thread& t : threads)
        t.join();

    EXPECT_EQ(badResults.load(), 0) << "an export returned neither 0 nor 1";
    for (const auto& list : disagreements)
        for (const std::string& problem : list)
            ADD_FAILURE() << problem;
    // The run made failures of several causes and read many of their reports.
    EXPECT_GT(failures.load(), CALLS_PER_THREAD / 4);
    EXPECT_GT(reports.load(), CALLS_PER_THREAD / 4);
    std::printf("[ threads  ] %d calls, %d failed, %d reports read, %zu launches\n", calls.load(), failures.load(),
                reports.load(), launches->launches().size());

    // The library is whole afterwards.
    ASSERT_SK_OK(dll, Init(nullptr));
    DWORD number = 0;
    ASSERT_SK_OK(dll, GetParam(0, &number));
    EXPECT_EQ(number, 1234u);
}

// Each thread its own report: right after its call failed, a thread reads that call's report,
// whatever the other threads call meanwhile; right after its call succeeded, it reads none.
TEST_F(ThreadsTest, EveryThreadReadsTheReportOfItsOwnLastCall)
{
    ASSERT_SK_OK(dll, Init(nullptr));
    constexpr int READERS = 8;
    constexpr int ROUNDS = 300;
    std::atomic<bool> stop{false};
    std::atomic<int> checked{0}, leftOver{0};
    std::vector<std::string> wrong[READERS];
    auto read = [&](int thread) {
        // An id that no other thread uses, so the text tells whose failure it is.
        const int ownId = -(thread + 2);
        const std::string mark = "parameter id " + std::to_string(ownId) + " ";
        for (int i = 0; i < ROUNDS; ++i) {
            unsigned value = 0;
            const int rc = dll->GetParamNumber(ownId, &value);
            int cause = 0;
            char why[512] = {};
            const int report = dll->GetLastFailure(&cause, nullptr, why, sizeof(why));
            if ((rc != 1 || report != 0 || cause != SKCONTROL_CAUSE_INVALID_ARGUMENT ||
                 std::strstr(why, mark.c_str()) == nullptr) &&
                wrong[thread].size() < 5)
                wrong[thread].push_back("thread " + std::to_string(thread) + ": rc " + std::to_string(rc) +
                                        ", report " + std::to_string(report) + ", cause " + std::to_string(cause) +
                                        ", \"" + why + "\"");
            ++checked;
            int done = -1;
            if (dll->IsDone(&done) == 0 && dll->GetLastFailure(&cause, nullptr, nullptr, 0) != 1)
                ++leftOver;
        }
    };
    // Meanwhile other threads fail with other causes, and succeed, as fast as they can.
    auto disturb = [&] {
        char text[SKCONTROL_TEXT_BUFFER_SIZE];
        while (!stop) {
            dll->GetParam(MISSING_ID, text);
            dll->IsDone(nullptr);
            int done = 0;
            dll->IsDone(&done);
        }
    };
    std::vector<std::thread> disturbers;
    for (int t = 0; t < 2; ++t)
        disturbers.emplace_back(disturb);
    std::vector<std::thread> readers;
    for (int t = 0; t < READERS; ++t)
        readers.emplace_back(read, t);
    for (std::thread& t : readers)
        t.join();
    stop = true;
    for (std::thread& t : disturbers)
        t.join();

    for (const auto& list : wrong)
        for (const std::string& problem : list)
            ADD_FAILURE() << "not the thread's own report: " << problem;
    EXPECT_EQ(leftOver.load(), 0) << "a success on the thread left a report";
    EXPECT_EQ(checked.load(), READERS * ROUNDS);
    // This thread's own calls were none of those.
    EXPECT_EQ(dll->GetLastFailure(nullptr, nullptr, nullptr, 0), 1);
}

namespace {

LPVOID WINAPI HeapAllocFails(HANDLE, DWORD, SIZE_T)
{
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
}

// What a thread's report says right after its call failed, as "cause: text".
std::string ThreadReport(const SkDll& dll)
{
    int cause = 0;
    char why[512] = {};
    if (dll->GetLastFailure(&cause, nullptr, why, sizeof(why)) != 0)
        return "none";
    return std::to_string(cause) + ": " + why;
}

}  // namespace

// A thread's report takes its room from the heap at the thread's first failure: when there is none,
// the failure is still reported, as OUT_OF_MEMORY without details, and the next failure after the
// heap has room again is reported whole.
TEST_F(ThreadsTest, AThreadWhoseReportFindsNoRoomIsToldOutOfMemory)
{
    ASSERT_SK_OK(dll, Init(nullptr));
    std::string withoutRoom, withRoom, afterSuccess;
    std::thread([&] {
        unsigned value = 0;
        {
            ImportHook<decltype(&HeapAlloc)> hook(dll.module(), "kernel32.dll", "HeapAlloc", &HeapAllocFails);
            EXPECT_TRUE(hook.active());
            EXPECT_EQ(dll->GetParamNumber(-7, &value), 1);
            withoutRoom = ThreadReport(dll);
        }
        EXPECT_EQ(dll->GetParamNumber(-8, &value), 1);
        withRoom = ThreadReport(dll);
        int done = 0;
        EXPECT_SK_OK(dll, IsDone(&done));
        afterSuccess = ThreadReport(dll);
    }).join();
    EXPECT_EQ(withoutRoom, std::to_string(SKCONTROL_CAUSE_OUT_OF_MEMORY) +
                               ": an allocation inside the library failed (the thread's failure report)");
    EXPECT_NE(withRoom.find("parameter id -8 names no setting"), std::string::npos) << withRoom;
    EXPECT_EQ(afterSuccess, "none");
}

namespace {

// Every export, called from inside the library's device query as a device manager could: each is
// refused with REENTERED and never run; the report tells the refused code why, and the version
// answers.
struct Inside {
    SkDll* dll = nullptr;
    std::vector<std::string> problems;
    bool ran = false;
};
Inside g_inside;

void ExpectRefused(const char* call, int rc)
{
    if (rc != 1) {
        g_inside.problems.push_back(std::string(call) + " returned " + std::to_string(rc));
        return;
    }
    int cause = 0;
    unsigned code = 7;
    char text[256] = {};
    if ((*g_inside.dll)->GetLastFailure(&cause, &code, text, sizeof(text)) != 0)
        g_inside.problems.push_back(std::string(call) + ": no report inside the call");
    else if (cause != SKCONTROL_CAUSE_REENTERED || code != 0 || std::strstr(text, "inside another call") == nullptr)
        g_inside.problems.push_back(std::string(call) + ": cause " + std::to_string(cause) + ", " + text);
    wchar_t wide[256] = {};
    int wideCause = 0;
    if ((*g_inside.dll)->GetLastFailureW(&wideCause, nullptr, wide, 256) != 0 || wideCause != SKCONTROL_CAUSE_REENTERED)
        g_inside.problems.push_back(std::string(call) + ": the UTF-16 report differs");
}

HRESULT WINAPI CreateAndCallBack(REFCLSID clsid, LPUNKNOWN outer, DWORD context, REFIID iid, LPVOID* object)
{
    if (!g_inside.ran) {
        g_inside.ran = true;
        const auto& lib = **g_inside.dll;
        constexpr int UNTOUCHED = 0x55555555;
        int flag = UNTOUCHED;
        DWORD number = UNTOUCHED;
        void* process = nullptr;
        ExpectRefused("Init", lib.Init("No Such Radio"));
        ExpectRefused("InitW", lib.InitW(L"No Such Radio"));
        ExpectRefused("Start", lib.Start());
        ExpectRefused("Stop", lib.Stop());
        ExpectRefused("IsDone", lib.IsDone(&flag));
        ExpectRefused("IsDeviceActive", lib.IsDeviceActive(&flag));
        ExpectRefused("GetParam", lib.GetParam(0, &number));
        ExpectRefused("GetParamW", lib.GetParamW(0, &number));
        ExpectRefused("SetParam", lib.SetParam());
        ExpectRefused("GetStatus", lib.GetStatus(0));
        ExpectRefused("GetClientProcess", lib.GetClientProcess(&process));
        if (flag != UNTOUCHED || number != DWORD(UNTOUCHED) || process != nullptr)
            g_inside.problems.push_back("a refused call wrote its result");
        unsigned version = 0;
        if (lib.GetVersion(&version) != 0 ||
            version != SKCONTROL_VERSION_NUMBER(SKCONTROL_VERSION_MAJOR, SKCONTROL_VERSION_MINOR, SKCONTROL_VERSION_PATCH))
            g_inside.problems.push_back("GetVersion did not answer inside the call");
        // Its success is not this thread's most recent result: the outer call's will be, and until it
        // ends the refused call's report stays for the code that made it.
        int cause = 0;
        if (lib.GetLastFailure(&cause, nullptr, nullptr, 0) != 0 || cause != SKCONTROL_CAUSE_REENTERED)
            g_inside.problems.push_back("GetVersion inside the call replaced the report of the refused call");
    }
    return ::CoCreateInstance(clsid, outer, context, iid, object);
}

}  // namespace

TEST_F(ThreadsTest, ACallFromInsideACallIsRefusedAndNeverRun)
{
    sktest::ComApartment com;
    ASSERT_TRUE(com.ok());
    ASSERT_SK_OK(dll, Init("Wireless Mouse"));  // not active, unlike the first listed device
    g_inside = Inside{&dll, {}, false};
    int active = -1;
    {
        ImportHook<decltype(&CoCreateInstance)> hook(dll.module(), "ole32.dll", "CoCreateInstance", &CreateAndCallBack);
        ASSERT_TRUE(hook.active());
        ASSERT_SK_OK(dll, IsDeviceActive(&active));
    }
    ASSERT_TRUE(g_inside.ran);
    for (const std::string& problem : g_inside.problems)
        ADD_FAILURE() << problem;
    EXPECT_EQ(active, 0) << "the refused Init inside did not replace the device asked for";
    EXPECT_EQ(launches->launches().size(), 0u) << "the refused Start launched nothing";
    int cause = 0;
    EXPECT_EQ(dll->GetLastFailure(&cause, nullptr, nullptr, 0), 1) << "the outer call succeeded, and it is the last";
    int done = -1;
    ASSERT_SK_OK(dll, IsDone(&done)) << "the library is usable after the outer call";
    EXPECT_EQ(done, 1);
}
