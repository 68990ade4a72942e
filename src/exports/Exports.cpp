// The exports. Each hands the call to one operation of the control object, turns its result into
// 0 or 1 and keeps the failure for SKControlGetLastFailure in the calling thread's report; nothing
// thrown inside the library ever reaches the host. Every export but SKControlGetVersion and
// SKControlGetLastFailure(W) runs under one lock (see Serialized).
#include "SKControl.h"
#include "control/AppControl.h"
#include "common/FailureText.h"
#include "exports/ThreadReport.h"

#include <atomic>
#include <memory>
#include <utility>

// ntdll's own answer to whether the process is ending; the SDK's headers do not declare it.
extern "C" BOOLEAN NTAPI RtlDllShutdownInProgress(void);

namespace {

// Stored by DllMain; the client is launched from this module's folder.
HINSTANCE g_hModule = nullptr;
// The one control object, created and destroyed only by SKControlInit. A plain pointer that
// unloading never frees: the destructor closes the settings key, which is not to be done under
// the loader's lock, and a static owner would be destroyed there (the runtime runs a DLL's static
// destructors from its detach notification). The process gets the memory and the key back when
// it ends; a host that reloads the library leaves one object behind per load.
CAppControl* g_pControl = nullptr;

// The library's one lock. The header asks for one thread at a time; a host that breaks that rule
// must not crash the process (two Inits freeing the control object under another call), so every
// export that touches the control object runs under it. The reports need none: each thread keeps
// its own (ThreadReport.h). An SRW lock needs no initialisation call (the library makes
// no thread and has nothing to set up at load), and it is not recursive: a call from inside
// another on the same thread is told from a waiting one by the owner's thread id and refused.
SRWLOCK g_lock = SRWLOCK_INIT;
// The thread inside a serialized export, 0 when none; written only by that thread, under the lock,
// so a thread reads its own id here only while it is inside.
std::atomic<DWORD> g_ownerThread{0};

// The one place where a result becomes the return code, and where it is recorded for the thread.
int Finish(const sk::Result& result) noexcept
{
    if (result) {
        sk::RecordSuccess();
        return 0;
    }
    sk::RecordFailure(result);
    return 1;
}

// Whether the process is ending (ExitProcess, or the return from main): the system has ended every
// other thread, one of which may have held the lock, and runs the detach notifications of the DLLs.
bool ProcessEnding() noexcept
{
    return ::RtlDllShutdownInProgress() != FALSE;
}

bool InsideAnExport() noexcept
{
    return g_ownerThread.load(std::memory_order_relaxed) == ::GetCurrentThreadId();
}

// Runs one export under the lock. A call from inside another on the same thread (a device manager
// calling back from inside the query) is refused at once: running it would change the control
// object under the outer call. While the process ends the call is refused before the lock: a
// thread ended inside a call never releases it, and waiting for it would keep the process from
// ending.
template <class Call>
int Serialized(Call&& call) noexcept
{
    if (ProcessEnding())
        return Finish(sk::Result(sk::Cause::PROCESS_ENDING));
    if (InsideAnExport())
        return Finish(sk::Result(sk::Cause::REENTERED).ThreadId(::GetCurrentThreadId()));
    ::AcquireSRWLockExclusive(&g_lock);
    g_ownerThread.store(::GetCurrentThreadId(), std::memory_order_relaxed);
    const int rc = call();
    g_ownerThread.store(0, std::memory_order_relaxed);
    ::ReleaseSRWLockExclusive(&g_lock);
    return rc;
}

// Runs an operation of the control object, serialized; NO_CONTROL_OBJECT when there is none,
// OUT_OF_MEMORY when it threw (the library throws only std::bad_alloc).
template <class Operation>
int WithControl(Operation&& operation) noexcept
{
    return Serialized([&operation] {
        if (g_pControl == nullptr)
            return Finish(sk::Result(sk::Cause::NO_CONTROL_OBJECT));
        try {
            return Finish(operation(*g_pControl));
        } catch (...) {
            return Finish(sk::Result(sk::Cause::OUT_OF_MEMORY));
        }
    });
}

// Runs an operation that answers with a flag; the flag reaches the host as a full 32-bit 0 or 1,
// and only when the operation succeeded.
template <class Operation>
int WithFlag(int* pFlag, const char* flagName, Operation&& operation) noexcept
{
    return WithControl([pFlag, flagName, &operation](CAppControl& control) {
        if (pFlag == nullptr)
            return sk::Result(sk::Cause::INVALID_ARGUMENT).Argument(flagName);
        bool flag = false;
        sk::Result result = operation(control, flag);
        if (result)
            *pFlag = flag ? 1 : 0;
        return result;
    });
}

// A new control object for the device the host named (ANSI or UTF-16 text), serialized.
template <class Char>
int InitFor(const Char* deviceName) noexcept
{
    return Serialized([deviceName] {
        // The old object goes first, so a failure below leaves no control object rather than a stale one.
        delete std::exchange(g_pControl, nullptr);
        try {
            auto control = std::make_unique<CAppControl>();
            sk::Result result = control->Initialize(DeviceRequest(deviceName));
            if (result)
                g_pControl = control.release();
            return Finish(result);
        } catch (...) {
            return Finish(sk::Result(sk::Cause::OUT_OF_MEMORY));
        }
    });
}

int GetParamAs(int paramId, void* pValue, TextForm form) noexcept
{
    return WithControl([paramId, pValue, form](CAppControl& control) {
        if (pValue == nullptr)
            return sk::Result(sk::Cause::INVALID_ARGUMENT).Argument("pValue");
        return ReadParam(control.settings, paramId, pValue, form);
    });
}

// The sized reads: the buffer and its size are checked before the id and the kind, which are
// checked before any registry call.
template <class Char>
int GetParamTextAs(int paramId, Char* pText, int textSize, const char* textName, const char* sizeName) noexcept
{
    return WithControl([=](CAppControl& control) {
        if (pText == nullptr)
            return sk::Result(sk::Cause::INVALID_ARGUMENT).Argument(textName);
        if (textSize <= 0)
            return sk::Result(sk::Cause::INVALID_ARGUMENT).SizeArgument(sizeName).DataSize(DWORD(textSize));
        return ReadParamText(control.settings, paramId, pText, std::size_t(textSize));
    });
}

// The calling thread's last failure for the host, its text in the ANSI code page (char) or UTF-16
// (wchar_t). It takes no lock and never waits: only this thread writes its report, and not while
// it is here. So it answers from inside another call too (the code that was refused with REENTERED
// learns why), and while the process ends.
template <class Char>
int ReportLastFailure(int* pCause, unsigned int* pSystemCode, Char* pText, int textSize) noexcept
{
    // Reads the record and never writes it, so asking twice gives the same answer.
    const sk::Result* report = sk::ThreadFailure();
    if (report == nullptr)
        return 1;
    const sk::Result& failure = *report;
    if (pCause != nullptr)
        *pCause = static_cast<int>(failure.cause());
    if (pSystemCode != nullptr)
        *pSystemCode = failure.systemCode();
    if (pText != nullptr && textSize > 0)
        DescribeFailure(failure, pText, std::size_t(textSize));
    return 0;
}

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE hinstDLL, DWORD reason, const void* reserved)
{
    switch (reason) {
    case DLL_PROCESS_ATTACH:
        g_hModule = hinstDLL;
        return sk::OpenThreadReports() ? TRUE : FALSE;
    case DLL_THREAD_DETACH:
        sk::DropThreadReport();
        break;
    case DLL_PROCESS_DETACH:
        // Unloaded by FreeLibrary (reserved is null); at the process's end nothing is given back.
        if (reserved == nullptr)
            sk::CloseThreadReports();
        break;
    default:
        break;
    }
    return TRUE;
}

extern "C" int SKCONTROL_CALL SKControlInit(const char* deviceName)
{
    return InitFor(deviceName);
}

extern "C" int SKCONTROL_CALL SKControlInitW(const wchar_t* deviceName)
{
    return InitFor(deviceName);
}

extern "C" int SKCONTROL_CALL SKControlStart(void)
{
    return WithControl([](CAppControl& control) { return StartClient(control.client, g_hModule); });
}

extern "C" int SKCONTROL_CALL SKControlStop(void)
{
    return WithControl([](CAppControl& control) { return StopClient(control.client); });
}

extern "C" int SKCONTROL_CALL SKControlIsDone(int* pDone)
{
    return WithFlag(pDone, "pDone", [](CAppControl& control, bool& done) {
        done = IsClientDone(control.client);
        return sk::Result();
    });
}

extern "C" int SKCONTROL_CALL SKControlIsDeviceActive(int* pActive)
{
    return WithFlag(pActive, "pActive", [](CAppControl& control, bool& active) {
        return QueryDeviceUnlessHeld(control.client, control.device, active);
    });
}

extern "C" int SKCONTROL_CALL SKControlGetParam(int paramId, void* pValue)
{
    return GetParamAs(paramId, pValue, TextForm::Ansi);
}

extern "C" int SKCONTROL_CALL SKControlGetParamW(int paramId, void* pValue)
{
    return GetParamAs(paramId, pValue, TextForm::Utf16);
}

extern "C" int SKCONTROL_CALL SKControlGetParamNumber(int paramId, unsigned int* pValue)
{
    return WithControl([paramId, pValue](CAppControl& control) {
        if (pValue == nullptr)
            return sk::Result(sk::Cause::INVALID_ARGUMENT).Argument("pValue");
        DWORD value = 0;
        sk::Result result = ReadParamNumber(control.settings, paramId, value);
        if (result)
            *pValue = value;
        return result;
    });
}

extern "C" int SKCONTROL_CALL SKControlGetParamText(int paramId, char* pText, int cbText)
{
    return GetParamTextAs(paramId, pText, cbText, "pText", "cbText");
}

extern "C" int SKCONTROL_CALL SKControlGetParamTextW(int paramId, wchar_t* pText, int cchText)
{
    return GetParamTextAs(paramId, pText, cchText, "pText", "cchText");
}

extern "C" int SKCONTROL_CALL SKControlSetParam(void)
{
    // Settings are read-only; the call only lets the control object notice an ended client.
    return WithControl([](CAppControl& control) {
        RefreshAppWindow(control.client);
        return sk::Result(sk::Cause::NOT_SUPPORTED).Message("SKControlSetParam: the settings are read-only");
    });
}

extern "C" int SKCONTROL_CALL SKControlGetStatus(int)
{
    return Serialized([] { return Finish(sk::Result(sk::Cause::NOT_SUPPORTED).Message("SKControlGetStatus is reserved")); });
}

extern "C" int SKCONTROL_CALL SKControlGetClientProcess(void** phProcess)
{
    return WithControl([phProcess](const CAppControl& control) {
        if (phProcess == nullptr)
            return sk::Result(sk::Cause::INVALID_ARGUMENT).Argument("phProcess");
        HANDLE process = nullptr;
        sk::Result result = DuplicateLaunchedProcess(control.client, process);
        if (result)
            *phProcess = process;
        return result;
    });
}

extern "C" int SKCONTROL_CALL SKControlGetVersion(unsigned int* pVersion)
{
    // The library's version is the header's it was built with; no control object is involved, so
    // it takes no lock and answers from any thread, also from inside another call.
    const sk::Result result = pVersion == nullptr ? sk::Result(sk::Cause::INVALID_ARGUMENT).Argument("pVersion")
                                                  : sk::Result();
    if (pVersion != nullptr)
        *pVersion = SKCONTROL_VERSION_NUMBER(SKCONTROL_VERSION_MAJOR, SKCONTROL_VERSION_MINOR, SKCONTROL_VERSION_PATCH);
    // Its result is the thread's most recent, unless it was called from inside another call of this
    // thread: that call ends after this one and its result is recorded then, so the report of a
    // call refused there (REENTERED) stays for the code that made it to read.
    if (InsideAnExport())
        return result ? 0 : 1;
    return Finish(result);
}

extern "C" int SKCONTROL_CALL SKControlGetLastFailure(int* pCause, unsigned int* pSystemCode, char* pText,
                                                      int cbText)
{
    return ReportLastFailure(pCause, pSystemCode, pText, cbText);
}

extern "C" int SKCONTROL_CALL SKControlGetLastFailureW(int* pCause, unsigned int* pSystemCode, wchar_t* pText,
                                                       int cchText)
{
    return ReportLastFailure(pCause, pSystemCode, pText, cchText);
}
