// The exports. Each hands the call to one operation of the control object, turns its result into
// 0 or 1 and keeps the failure for SKControlGetLastFailure; nothing thrown inside the library ever
// reaches the host. Every export but SKControlGetVersion runs under one lock (see Serialized).
#include "SKControl.h"
#include "control/AppControl.h"
#include "common/FailureText.h"

#include <atomic>
#include <memory>
#include <utility>

namespace {

// Stored by DllMain; the client is launched from this module's folder.
HINSTANCE g_hModule = nullptr;
// The one control object, created and destroyed only by SKControlInit. A plain pointer that
// unloading never frees: the destructor closes the settings key, which is not to be done under
// the loader's lock, and a static owner would be destroyed there (the runtime runs a DLL's static
// destructors from its detach notification). The process gets the memory and the key back when
// it ends; a host that reloads the library leaves one object behind per load.
CAppControl* g_pControl = nullptr;

// The failure of the most recent export call other than SKControlGetLastFailure, valid while
// g_bLastCallFailed is set. Constant-initialised; recording a failure copies it in and calls nothing.
bool g_bLastCallFailed = false;
sk::Result g_lastFailure;

// The library's one lock. The header asks for one thread at a time; a host that breaks that rule
// must not crash the process (two Inits freeing the control object under another call) nor get a
// report whose cause and text come from two calls, so every export that touches the control
// object or the report runs under it. An SRW lock needs no initialisation call (the library makes
// no thread and has nothing to set up at load), and it is not recursive: a call from inside
// another on the same thread is told from a waiting one by the owner's thread id and refused.
SRWLOCK g_lock = SRWLOCK_INIT;
// The thread inside a serialized export, 0 when none; written only by that thread, under the lock,
// so a thread reads its own id here only while it is inside.
std::atomic<DWORD> g_ownerThread{0};

// The one place where a result becomes the return code, and where it is recorded.
int Finish(const sk::Result& result) noexcept
{
    if (result) {
        g_bLastCallFailed = false;
        return 0;
    }
    g_lastFailure = result;
    g_bLastCallFailed = true;
    return 1;
}

bool InsideAnExport() noexcept
{
    return g_ownerThread.load(std::memory_order_relaxed) == ::GetCurrentThreadId();
}

// Runs one export under the lock. A call from inside another on the same thread (a device manager
// or a window procedure of the host calling back while the library waits on it) is refused at
// once: running it would change the control object under the outer call.
template <class Call>
int Serialized(Call&& call) noexcept
{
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

// The last failure for the host, its text in the ANSI code page (char) or UTF-16 (wchar_t).
template <class Char>
int ReportLastFailure(int* pCause, unsigned int* pSystemCode, Char* pText, int textSize) noexcept
{
    // Reads the record and never writes it, so asking twice gives the same answer.
    if (!g_bLastCallFailed)
        return 1;
    const sk::Result& failure = g_lastFailure;
    if (pCause != nullptr)
        *pCause = static_cast<int>(failure.cause());
    if (pSystemCode != nullptr)
        *pSystemCode = failure.systemCode();
    if (pText != nullptr && textSize > 0)
        DescribeFailure(failure, pText, std::size_t(textSize));
    return 0;
}

// The report under the lock, so that it is whole and of one call. From inside another call it is
// read without waiting (this thread holds the lock, nothing can change the record meanwhile): the
// code that was refused with REENTERED can learn why.
template <class Report>
int AnswerLastFailure(Report&& report) noexcept
{
    if (InsideAnExport())
        return report();
    return Serialized(report);
}

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE hinstDLL, DWORD, LPVOID)
{
    g_hModule = hinstDLL;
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
    // Its result is recorded when the lock is free. When another call holds it (on another thread,
    // or the call this one was made from), that call ends after this one and its record is the
    // most recent: recording this one would only be overwritten.
    if (!::TryAcquireSRWLockExclusive(&g_lock))
        return result ? 0 : 1;
    const int rc = Finish(result);
    ::ReleaseSRWLockExclusive(&g_lock);
    return rc;
}

extern "C" int SKCONTROL_CALL SKControlGetLastFailure(int* pCause, unsigned int* pSystemCode, char* pText,
                                                      int cbText)
{
    return AnswerLastFailure([=] { return ReportLastFailure(pCause, pSystemCode, pText, cbText); });
}

extern "C" int SKCONTROL_CALL SKControlGetLastFailureW(int* pCause, unsigned int* pSystemCode, wchar_t* pText,
                                                       int cchText)
{
    return AnswerLastFailure([=] { return ReportLastFailure(pCause, pSystemCode, pText, cchText); });
}
