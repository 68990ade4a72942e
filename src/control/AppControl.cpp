#include "control/AppControl.h"

#include "SKControl.h"
#include "device/DeviceQuery.h"
#include "settings/ParamTable.h"

#include <utility>

CAppControl::CAppControl() : m_settings(SKCONTROL_SETTINGS_KEY, KEY_READ) {}

CAppControl::~CAppControl() = default;

sk::Result CAppControl::Initialize(DeviceRequest device)
{
    m_device = std::move(device);
    return RegisterRequestMessage(m_client);
}

sk::Result CAppControl::Start(HMODULE module)
{
    return StartClient(m_client, module);
}

sk::Result CAppControl::Stop()
{
    return StopClient(m_client);
}

sk::Result CAppControl::IsDone(bool& done)
{
    done = IsClientDone(m_client);
    return sk::Result();
}

sk::Result CAppControl::IsDeviceActive(bool& active)
{
    return QueryDeviceUnlessHeld(m_client, m_device, active);
}

sk::Result CAppControl::GetParam(int paramId, void* pValue, TextForm form)
{
    return ReadParam(m_settings, paramId, pValue, form);
}

sk::Result CAppControl::GetClientProcess(HANDLE& process)
{
    return DuplicateLaunchedProcess(m_client, process);
}

void CAppControl::RefreshAppWindow()
{
    ::RefreshAppWindow(m_client);
}

sk::Result QueryDeviceUnlessHeld(CHeldClient& client, const DeviceRequest& device, bool& active)
{
    RefreshAppWindow(client);
    // While the client is held the device manager is not asked at all.
    if (client.m_hWndApp != nullptr)
        return sk::Result(sk::Cause::CLIENT_HELD).Number(client.m_dwProcessId);
    return QueryDeviceActive(device, active);
}
