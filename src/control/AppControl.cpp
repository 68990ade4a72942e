#include "control/AppControl.h"

#include "SKControl.h"
#include "device/DeviceQuery.h"
#include "settings/ParamTable.h"

CAppControl::CAppControl() : m_settings(SKCONTROL_SETTINGS_KEY, KEY_READ) {}

CAppControl::~CAppControl() = default;

bool CAppControl::Initialize(const char* deviceName)
{
    m_strDeviceName = deviceName ? deviceName : "";
    return RegisterRequestMessage(m_client);
}

bool CAppControl::Start(HMODULE module)
{
    return StartClient(m_client, module);
}

bool CAppControl::Stop()
{
    return StopClient(m_client);
}

bool CAppControl::IsDone(bool& done)
{
    done = IsClientDone(m_client);
    return true;
}

bool CAppControl::IsDeviceActive(bool& active)
{
    return QueryDeviceUnlessHeld(m_client, m_strDeviceName, active);
}

bool CAppControl::GetParam(int paramId, void* pValue)
{
    return ReadParam(m_settings, paramId, pValue);
}

void CAppControl::RefreshAppWindow()
{
    ::RefreshAppWindow(m_client);
}

bool QueryDeviceUnlessHeld(CHeldClient& client, const std::string& deviceName, bool& active)
{
    RefreshAppWindow(client);
    // While the client is held the device manager is not asked at all.
    if (client.m_hWndApp != nullptr)
        return false;
    return QueryDeviceActive(deviceName, active);
}
