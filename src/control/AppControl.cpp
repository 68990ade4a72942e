#include "control/AppControl.h"

#include "SKControl.h"

#include <utility>

CAppControl::CAppControl() : settings(SKCONTROL_SETTINGS_KEY, KEY_READ) {}

sk::Result CAppControl::Initialize(DeviceRequest requested)
{
    device = std::move(requested);
    return RegisterRequestMessage(client);
}

sk::Result QueryDeviceUnlessHeld(CHeldClient& client, const DeviceRequest& device, bool& active)
{
    RefreshAppWindow(client);
    // While the client is held the device manager is not asked at all.
    if (client.m_hWndApp != nullptr)
        return sk::Result(sk::Cause::CLIENT_HELD).ProcessId(client.m_dwProcessId);
    return QueryDeviceActive(device, active);
}
