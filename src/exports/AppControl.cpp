/*
 * Builds the control object around its settings reader with no client held, then Initialize stores
 * the device name and registers the request message, failing if that gives 0.
 */
#include "exports/AppControl.h"

#include "client/WindowProtocol.h"

HINSTANCE g_hModule = nullptr;
CAppControl* g_pControl = nullptr;

CAppControl::CAppControl()
    : m_settings(SETTINGS_KEY_PATH, KEY_READ),
      m_uRequestMsg(0),
      m_hWndApp(nullptr),
      m_dwProcessId(0)
{
}

CAppControl::~CAppControl() = default;

bool CAppControl::Initialize(const char* deviceName)
{
    m_strDeviceName = deviceName ? deviceName : "";
    m_uRequestMsg = ::RegisterWindowMessageA(APP_REQUEST_MESSAGE_NAME);
    return m_uRequestMsg != 0;
}
