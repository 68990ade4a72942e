// SKControlGetClientProcess through the real library and the sample client: the handle of the most
// recent launch, whatever became of that client, and the refusals.
#include "ClientHarness.h"
#include "SKControlClient.h"
#include "internal/SKUniqueResource.h"
#include "support/ExportCall.h"
#include "support/ImportHook.h"
#include "support/SkDll.h"

#include <gtest/gtest.h>

#include <winternl.h>

#include <optional>
#include <string>

using namespace clienttest;
using sktest::ImportHook;

namespace {

constexpr DWORD WAIT_MS = 10000;

// A handle the test owns: closed when the test ends, whatever its outcome.
using OwnedHandle = sk::UniqueHandle;

bool IsOpen(HANDLE handle)
{
    DWORD flags = 0;
    return GetHandleInformation(handle, &flags) != FALSE;
}

DWORD ExitCodeOf(HANDLE process)
{
    DWORD code = 0xFFFFFFFF;
    EXPECT_TRUE(GetExitCodeProcess(process, &code));
    return code;
}

// The rights a handle was granted, as the system keeps them.
ACCESS_MASK GrantedAccess(HANDLE handle)
{
    PUBLIC_OBJECT_BASIC_INFORMATION info = {};
    ULONG length = 0;
    const NTSTATUS status = NtQueryObject(handle, ObjectBasicInformation, &info, sizeof(info), &length);
    EXPECT_EQ(status, 0) << "NtQueryObject";
    return info.GrantedAccess;
}

BOOL WINAPI DuplicateHandleFails(HANDLE, HANDLE, HANDLE, LPHANDLE, DWORD, BOOL, DWORD)
{
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return FALSE;
}

DWORD WINAPI IdleWaitRunsOut(HANDLE, DWORD) { return WAIT_TIMEOUT; }
UINT WINAPI RegisterWindowMessageFails(LPCSTR)
{
    SetLastError(ERROR_NO_SYSTEM_RESOURCES);
    return 0;
}

class ClientProcessTest : public ClientFixture {
protected:
    std::optional<ClientEnvironment> environment;

    void UseMode(const char* mode)
    {
        environment.reset();
        environment.emplace(mode, log.path());
    }

    // The export's handle, into `out`; the test fails when the call does.
    void GetProcess(OwnedHandle& out)
    {
        ASSERT_NE(dll->GetClientProcess, nullptr);
        void* handle = nullptr;
        ASSERT_SK_OK(dll, GetClientProcess(&handle));
        ASSERT_NE(handle, nullptr);
        out.reset(handle);
    }

    // A refused call: its cause, and nothing written.
    int RefusedCause()
    {
        void* const untouched = reinterpret_cast<void*>(0x5A5A);
        void* handle = untouched;
        EXPECT_EQ(dll->GetClientProcess(&handle), 1);
        EXPECT_EQ(handle, untouched) << "written on failure";
        skcontrol::LastFailure failure;
        EXPECT_TRUE(skcontrol::ReadLastFailure(*dll, failure));
        return failure.cause;
    }
};

}  // namespace

TEST_F(ClientProcessTest, HeldClientIsReachableUntilItEndsAndItsExitCodeAfterwards)
{
    ASSERT_SK_OK(dll, Start());
    OwnedHandle process;
    ASSERT_NO_FATAL_FAILURE(GetProcess(process));
    EXPECT_EQ(GetProcessId(process.get()), Pid(0));
    EXPECT_EQ(WaitForSingleObject(process.get(), 0), DWORD(WAIT_TIMEOUT)) << "signalled while the client runs";
    DWORD running = 0;
    EXPECT_TRUE(GetExitCodeProcess(process.get(), &running));
    EXPECT_EQ(running, DWORD(STILL_ACTIVE));

    ASSERT_SK_OK(dll, Stop());
    EXPECT_EQ(WaitForSingleObject(process.get(), WAIT_MS), WAIT_OBJECT_0) << "signalled once Stop ended the client";
    EXPECT_EQ(ExitCodeOf(process.get()), 0u) << "the sample client ends with 0 on the shutdown message";

    // After the end the library still gives the ended launch.
    OwnedHandle again;
    ASSERT_NO_FATAL_FAILURE(GetProcess(again));
    EXPECT_EQ(GetProcessId(again.get()), Pid(0));
    EXPECT_EQ(WaitForSingleObject(again.get(), 0), WAIT_OBJECT_0);
}

TEST_F(ClientProcessTest, ClientWhoseWindowNeverAnsweredRunsOnAndEndsThroughTheHandle)
{
    UseMode("no-answer");
    ASSERT_EQ(dll->Start(), 1);
    skcontrol::LastFailure failure;
    ASSERT_TRUE(skcontrol::ReadLastFailure(*dll, failure));
    EXPECT_EQ(failure.cause, SKCONTROL_CAUSE_CLIENT_NO_WINDOW);
    EXPECT_NE(failure.text.find("SKControlGetClientProcess"), std::string::npos) << failure.text;

    OwnedHandle process;
    ASSERT_NO_FATAL_FAILURE(GetProcess(process));
    EXPECT_EQ(GetProcessId(process.get()), Pid(0));
    EXPECT_EQ(WaitForSingleObject(process.get(), 0), DWORD(WAIT_TIMEOUT)) << "the client runs on";
    ASSERT_TRUE(TerminateProcess(process.get(), 77));
    EXPECT_EQ(WaitForSingleObject(Process(0), WAIT_MS), WAIT_OBJECT_0) << "the client ended";
    EXPECT_EQ(ExitCodeOf(process.get()), 77u);
}

TEST_F(ClientProcessTest, ClientEndedAfterItsIdleWaitIsGivenAsEnded)
{
    ImportHook<decltype(&WaitForInputIdle)> idle(dll.module(), "user32.dll", "WaitForInputIdle", &IdleWaitRunsOut);
    ASSERT_TRUE(idle.active());
    ASSERT_EQ(dll->Start(), 1);
    OwnedHandle process;
    ASSERT_NO_FATAL_FAILURE(GetProcess(process));
    EXPECT_EQ(GetProcessId(process.get()), Pid(0));
    EXPECT_EQ(WaitForSingleObject(process.get(), WAIT_MS), WAIT_OBJECT_0);
    EXPECT_EQ(ExitCodeOf(process.get()), APP_TERMINATE_EXIT_CODE) << "terminated by the library";
}

// A client that answers the shutdown message and keeps running: Stop cannot end it, however often
// it is called; its handle can.
TEST_F(ClientProcessTest, ClientThatStopCannotEndIsEndedThroughTheHandle)
{
    UseMode("keep-window");
    ShutdownLimits limits(dll.module(), 200, 20);
    ASSERT_TRUE(limits.active());
    ASSERT_SK_OK(dll, Start());
    ASSERT_EQ(dll->Stop(), 1);
    skcontrol::LastFailure failure;
    ASSERT_TRUE(skcontrol::ReadLastFailure(*dll, failure));
    EXPECT_EQ(failure.cause, SKCONTROL_CAUSE_CLIENT_STILL_RUNNING);
    EXPECT_NE(failure.text.find("SKControlGetClientProcess"), std::string::npos) << failure.text;
    EXPECT_NE(failure.text.find("TerminateProcess"), std::string::npos) << failure.text;

    OwnedHandle process;
    ASSERT_NO_FATAL_FAILURE(GetProcess(process));
    ASSERT_TRUE(TerminateProcess(process.get(), 9));
    ASSERT_EQ(WaitForSingleObject(process.get(), WAIT_MS), WAIT_OBJECT_0);
    EXPECT_EQ(ExitCodeOf(process.get()), 9u);
    int done = -1;
    ASSERT_SK_OK(dll, IsDone(&done));
    EXPECT_EQ(done, 1) << "the ended client's window is gone";
    EXPECT_SK_OK(dll, Stop());
}

TEST_F(ClientProcessTest, NoLaunchNoHandle)
{
    EXPECT_EQ(RefusedCause(), SKCONTROL_CAUSE_NO_CLIENT_LAUNCHED) << "a new control object";

    // A launch that failed in the system's call made no process.
    recorder->FailLaunches(ERROR_ACCESS_DENIED);
    ASSERT_EQ(dll->Start(), 1);
    EXPECT_EQ(RefusedCause(), SKCONTROL_CAUSE_NO_CLIENT_LAUNCHED);
    recorder->FailLaunches(0);

    // Nor does one after an earlier launch: the host is not handed the earlier client.
    ASSERT_SK_OK(dll, Start());
    ASSERT_SK_OK(dll, Stop());
    recorder->FailLaunches(ERROR_ACCESS_DENIED);
    ASSERT_EQ(dll->Start(), 1);
    EXPECT_EQ(RefusedCause(), SKCONTROL_CAUSE_NO_CLIENT_LAUNCHED) << "the most recent launch made no process";
    recorder->FailLaunches(0);

    // A new control object has launched nothing; the client of the one it replaced runs on.
    ASSERT_SK_OK(dll, Start());
    ASSERT_SK_OK(dll, Init(nullptr));
    EXPECT_EQ(RefusedCause(), SKCONTROL_CAUSE_NO_CLIENT_LAUNCHED) << "after Init";
    EXPECT_EQ(WaitForSingleObject(Process(Launches() - 1), 0), DWORD(WAIT_TIMEOUT)) << "the earlier client runs on";

    EXPECT_EQ(dll->GetClientProcess(nullptr), 1);
    skcontrol::LastFailure failure;
    ASSERT_TRUE(skcontrol::ReadLastFailure(*dll, failure));
    EXPECT_EQ(failure.cause, SKCONTROL_CAUSE_INVALID_ARGUMENT);
    EXPECT_NE(failure.text.find("phProcess"), std::string::npos) << failure.text;

    {
        ImportHook<decltype(&RegisterWindowMessageA)> patch(dll.module(), "user32.dll", "RegisterWindowMessageA",
                                                            &RegisterWindowMessageFails);
        ASSERT_TRUE(patch.active());
        ASSERT_EQ(dll->Init(nullptr), 1);
    }
    EXPECT_EQ(RefusedCause(), SKCONTROL_CAUSE_NO_CONTROL_OBJECT);
}

TEST_F(ClientProcessTest, EveryCallGivesANewHandleThatClosesOnItsOwn)
{
    ASSERT_SK_OK(dll, Start());
    OwnedHandle first, second;
    ASSERT_NO_FATAL_FAILURE(GetProcess(first));
    ASSERT_NO_FATAL_FAILURE(GetProcess(second));
    EXPECT_NE(first.get(), second.get());
    ASSERT_TRUE(CloseHandle(first.get()));
    EXPECT_FALSE(IsOpen(first.get()));
    first.release();
    EXPECT_TRUE(IsOpen(second.get()));
    EXPECT_EQ(GetProcessId(second.get()), Pid(0));
    EXPECT_EQ(WaitForSingleObject(second.get(), 0), DWORD(WAIT_TIMEOUT));
    ASSERT_TRUE(CloseHandle(second.get()));
    second.release();

    // The library's own handle is untouched: Stop still waits on it and a third call works.
    ASSERT_SK_OK(dll, Stop());
    OwnedHandle third;
    ASSERT_NO_FATAL_FAILURE(GetProcess(third));
    EXPECT_EQ(WaitForSingleObject(third.get(), WAIT_MS), WAIT_OBJECT_0);
}

// The handle carries exactly its three rights, and no child the host starts inherits it.
TEST_F(ClientProcessTest, TheHandleHasItsThreeRightsAndIsNotInherited)
{
    ASSERT_SK_OK(dll, Start());
    OwnedHandle process;
    ASSERT_NO_FATAL_FAILURE(GetProcess(process));
    EXPECT_EQ(GrantedAccess(process.get()), ACCESS_MASK(SYNCHRONIZE | PROCESS_TERMINATE | PROCESS_QUERY_LIMITED_INFORMATION));
    DWORD flags = 0;
    ASSERT_TRUE(GetHandleInformation(process.get(), &flags));
    EXPECT_EQ(flags & HANDLE_FLAG_INHERIT, 0u) << "every child the host starts would hold the client";
    EXPECT_SK_OK(dll, Stop());
}

// When the system gives no new handle, the failure says so (OUT_OF_MEMORY with its error), not that
// no client was launched; nothing is written.
TEST_F(ClientProcessTest, AFailedDuplicateIsOutOfMemory)
{
    ASSERT_SK_OK(dll, Start());
    {
        ImportHook<decltype(&DuplicateHandle)> patch(dll.module(), "kernel32.dll", "DuplicateHandle", &DuplicateHandleFails);
        ASSERT_TRUE(patch.active());
        EXPECT_EQ(RefusedCause(), SKCONTROL_CAUSE_OUT_OF_MEMORY);
    }
    skcontrol::LastFailure failure;
    ASSERT_TRUE(skcontrol::ReadLastFailure(*dll, failure));
    EXPECT_EQ(failure.systemCode, unsigned(ERROR_NOT_ENOUGH_MEMORY));
    EXPECT_NE(failure.text.find("DuplicateHandle"), std::string::npos) << failure.text;
    EXPECT_SK_OK(dll, Stop());
}
