#pragma once
// The control object behind the exports: the settings reader, the device name and the held
// client. The exports hand each operation straight to the subsystem that does it.
#include "client/HeldClient.h"
#include "device/DeviceQuery.h"
#include "settings/ParamTable.h"
#include "settings/RegSettings.h"

struct CAppControl {
    // Reads the client's settings key; holds no client and names no device yet. Not copyable, as
    // its reader and client are not.
    CAppControl();

    // Keeps the device name as the host gave it (ANSI or UTF-16; empty for the first listed device)
    // and registers the request message.
    sk::Result Initialize(DeviceRequest requested);

    CRegSettings settings;
    DeviceRequest device;
    // m_uRequestMsg, then the window state: m_hWndApp, m_dwProcessId, m_hProcess.
    CHeldClient client;
};

// The device query, asked only while no client is held: a held window (after the ownership
// check) refuses it before any COM call (CLIENT_HELD, naming the client's process id).
sk::Result QueryDeviceUnlessHeld(CHeldClient& client, const DeviceRequest& device, bool& active);
