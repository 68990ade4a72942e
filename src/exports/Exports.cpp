// The eight exports. Each hands the call to one operation of the control object and turns its
// bool into 0 or 1; nothing thrown inside the library ever reaches the host.
#include "SKControl.h"
#include "control/AppControl.h"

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

int ReturnCode(bool succeeded) { return succeeded ? 0 : 1; }

// Runs an operation of the control object; 1 when there is none or the operation threw.
template <class Operation>
int WithControl(Operation&& operation) noexcept
{
    if (g_pControl == nullptr)
        return 1;
    try {
        return ReturnCode(operation(*g_pControl));
    } catch (...) {
        return 1;
    }
}

// Runs an operation that answers with a flag; the flag reaches the host as a full 32-bit 0 or 1,
// and only when the operation succeeded.
template <class Operation>
int WithFlag(int* pFlag, Operation&& operation) noexcept
{
    return WithControl([pFlag, &operation](CAppControl& control) {
        bool flag = false;
        if (pFlag == nullptr || !operation(control, flag))
            return false;
        *pFlag = flag ? 1 : 0;
        return true;
    });
}

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE hinstDLL, DWORD, LPVOID)
{
    g_hModule = hinstDLL;
    return TRUE;
}

extern "C" int SKCONTROL_CALL SKControlInit(const char* deviceName)
{
    // The old object goes first, so a failure below leaves no control object rather than a stale one.
    delete std::exchange(g_pControl, nullptr);
    try {
        auto control = std::make_unique<CAppControl>();
        if (!control->Initialize(deviceName))
            return 1;
        g_pControl = control.release();
        return 0;
    } catch (...) {
        return 1;
    }
}

extern "C" int SKCONTROL_CALL SKControlStart(void)
{
    return WithControl([](CAppControl& control) { return control.Start(g_hModule); });
}

extern "C" int SKCONTROL_CALL SKControlStop(void)
{
    return WithControl([](CAppControl& control) { return control.Stop(); });
}

extern "C" int SKCONTROL_CALL SKControlIsDone(int* pDone)
{
    return WithFlag(pDone, [](CAppControl& control, bool& done) { return control.IsDone(done); });
}

extern "C" int SKCONTROL_CALL SKControlIsDeviceActive(int* pActive)
{
    return WithFlag(pActive, [](CAppControl& control, bool& active) { return control.IsDeviceActive(active); });
}

extern "C" int SKCONTROL_CALL SKControlGetParam(int paramId, void* pValue)
{
    return WithControl([paramId, pValue](CAppControl& control) {
        return pValue != nullptr && control.GetParam(paramId, pValue);
    });
}

extern "C" int SKCONTROL_CALL SKControlSetParam(void)
{
    // Settings are read-only; the call only lets the control object notice an ended client.
    WithControl([](CAppControl& control) {
        control.RefreshAppWindow();
        return false;
    });
    return 1;
}

extern "C" int SKCONTROL_CALL SKControlGetStatus(int)
{
    return 1;
}
