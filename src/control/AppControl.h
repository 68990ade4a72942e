#pragma once
// The control object behind the exports: the settings reader, the device name and the held
// client. It hands each operation to the subsystem that does it.
#include "client/HeldClient.h"
#include "device/DeviceQuery.h"
#include "settings/ParamTable.h"
#include "settings/RegSettings.h"

#include <string>

class CAppControl {
public:
    CAppControl();
    ~CAppControl();

    CAppControl(const CAppControl&) = delete;
    CAppControl& operator=(const CAppControl&) = delete;

    // Each operation yields success or the cause of its failure.
    // The device name as the host gave it (ANSI or UTF-16; NULL for the first listed device).
    sk::Result Initialize(DeviceRequest device);

    // `module` is the library's own: the client is launched from its folder.
    sk::Result Start(HMODULE module);
    sk::Result Stop();
    sk::Result IsDone(bool& done);
    sk::Result IsDeviceActive(bool& active);
    sk::Result GetParam(int paramId, void* pValue, TextForm form);
    // A new handle of the process of this object's most recent launch, for the host to close.
    sk::Result GetClientProcess(HANDLE& process);

    // Forgets the held client once its window no longer belongs to the launched process.
    void RefreshAppWindow();

    const CRegSettings& Settings() const { return m_settings; }
    const DeviceRequest& Device() const { return m_device; }
    const CHeldClient& Client() const { return m_client; }

private:
    CRegSettings m_settings;
    DeviceRequest m_device;
    // m_uRequestMsg, then the window state: m_hWndApp, m_dwProcessId, m_hProcess.
    CHeldClient m_client;
};

// The device query, asked only while no client is held: a held window (after the ownership
// check) refuses it before any COM call (ClientHeld, naming the client's process id).
sk::Result QueryDeviceUnlessHeld(CHeldClient& client, const DeviceRequest& device, bool& active);
