// The exports. Each hands the call to one operation of the control object, turns its result into
// 0 or 1 and keeps the failure for SKControlGetLastFailure; nothing thrown inside the library ever
// reaches the host.
#include "SKControl.h"
#include "control/AppControl.h"
#include "exports/FailureText.h"

#include <iterator>
#include <memory>
#include <string_view>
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

// Runs an operation of the control object; NoControlObject when there is none, OutOfMemory when it
// threw (the library throws only std::bad_alloc).
template <class Operation>
int WithControl(Operation&& operation) noexcept
{
    if (g_pControl == nullptr)
        return Finish(sk::Result(sk::Cause::NO_CONTROL_OBJECT));
    try {
        return Finish(operation(*g_pControl));
    } catch (...) {
        return Finish(sk::Result(sk::Cause::OUT_OF_MEMORY));
    }
}

// Runs an operation that answers with a flag; the flag reaches the host as a full 32-bit 0 or 1,
// and only when the operation succeeded.
template <class Operation>
int WithFlag(int* pFlag, const char* flagName, Operation&& operation) noexcept
{
    return WithControl([pFlag, flagName, &operation](CAppControl& control) {
        if (pFlag == nullptr)
            return sk::Result(sk::Cause::INVALID_ARGUMENT).What(flagName);
        bool flag = false;
        sk::Result result = operation(control, flag);
        if (result)
            *pFlag = flag ? 1 : 0;
        return result;
    });
}

// A new control object for the device the host named (ANSI or UTF-16 text).
template <class Char>
int InitFor(const Char* deviceName) noexcept
{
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
}

int GetParamAs(int paramId, void* pValue, TextForm form) noexcept
{
    return WithControl([paramId, pValue, form](CAppControl& control) {
        if (pValue == nullptr)
            return sk::Result(sk::Cause::INVALID_ARGUMENT).What("pValue");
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
    if (pText != nullptr && textSize > 0) {
        // Composed in fixed buffers: nothing here allocates, so nothing can fail but the system's
        // own text, which is then left out.
        Char systemText[512];
        std::size_t systemLength = 0;
        if (failure.systemCode() != 0)
            systemLength = SystemMessageText(failure.systemCode(), systemText, std::size(systemText));
        ComposeFailureText(failure, std::basic_string_view<Char>(systemText, systemLength), pText,
                           std::size_t(textSize), ::GetACP());
    }
    return 0;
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
        return sk::Result(sk::Cause::NOT_SUPPORTED).What("SKControlSetParam: the settings are read-only");
    });
}

extern "C" int SKCONTROL_CALL SKControlGetStatus(int)
{
    return Finish(sk::Result(sk::Cause::NOT_SUPPORTED).What("SKControlGetStatus is reserved"));
}

extern "C" int SKCONTROL_CALL SKControlGetVersion(unsigned int* pVersion)
{
    // The library's version is the header's it was built with; no control object is involved.
    if (pVersion == nullptr)
        return Finish(sk::Result(sk::Cause::INVALID_ARGUMENT).What("pVersion"));
    *pVersion = SKCONTROL_VERSION_NUMBER(SKCONTROL_VERSION_MAJOR, SKCONTROL_VERSION_MINOR, SKCONTROL_VERSION_PATCH);
    return Finish(sk::Result());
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
