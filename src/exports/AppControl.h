#pragma once
// The control object behind the exports: the settings reader and the state of the held client.
#include "common/UniqueResource.h"
#include "settings/RegSettings.h"

#include <string>

constexpr const char* SETTINGS_KEY_PATH = "SOFTWARE\\Quorvane\\Skarlo";

class CAppControl {
public:
    CAppControl();
    ~CAppControl();

    CAppControl(const CAppControl&) = delete;
    CAppControl& operator=(const CAppControl&) = delete;

    bool Initialize(const char* deviceName);

    bool Start();
    bool Stop();
    bool IsDone(bool& done);
    bool IsDeviceActive(bool& active);
    bool GetParam(int paramId, void* pValue);

    // Forgets the held client once its window no longer belongs to the launched process.
    void RefreshAppWindow();
    // Clears the window state: the client is no longer held (it is neither told nor stopped).
    void ForgetAppWindow();

    // The state is public so that the pieces of the library (and their tests) can reach it.
    CRegSettings m_settings;
    std::string m_strDeviceName;
    UINT m_uRequestMsg;
    HWND m_hWndApp;
    DWORD m_dwProcessId;
    // Owned: closing it neither stops nor tells the client.
    sk::UniqueHandle m_hProcess;
};

extern HINSTANCE g_hModule;
extern CAppControl* g_pControl;
