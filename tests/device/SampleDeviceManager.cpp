#include "SampleDeviceManager.h"

#include "support/SkDll.h"
#include "support/TestPaths.h"

namespace sktest {

std::string SampleDeviceManager::Path() { return ExeFolder() + "DeviceManager.dll"; }

SampleDeviceManager::SampleDeviceManager(Registration start)
{
    m_module = LoadLibraryA(Path().c_str());
    if (!m_module)
        return;
    m_complete = ResolveExport(m_module, "DllRegisterServer", m_register) &&
                 ResolveExport(m_module, "DllUnregisterServer", m_unregister) &&
                 ResolveExport(m_module, "DeviceManagerDefaultConfig", m_defaultConfig) &&
                 ResolveExport(m_module, "DeviceManagerConfigure", m_configure) &&
                 ResolveExport(m_module, "DeviceManagerResetStats", m_resetStats) &&
                 ResolveExport(m_module, "DeviceManagerGetStats", m_getStats);
    // The DLL stays loaded for the rest of the test program, and its settings and counts with it:
    // each object starts from the default settings and zero counts, as a test that runs alone in
    // its process (ctest's way) does, and not from what an earlier test of the program left.
    if (m_complete) {
        Configure(DefaultConfig());
        m_resetStats();
    }
    if (m_complete && start == Registration::Registered)
        m_complete = SUCCEEDED(Register());
    else if (m_complete && start == Registration::Unregistered)
        m_complete = SUCCEEDED(Unregister());
}

SampleDeviceManager::~SampleDeviceManager()
{
    if (m_registered)
        Unregister();
    // Left loaded on purpose: COM may still hold the DLL, and the state must outlive its objects.
}

HRESULT SampleDeviceManager::Register()
{
    HRESULT hr = m_register();
    m_registered = SUCCEEDED(hr);
    return hr;
}

HRESULT SampleDeviceManager::Unregister()
{
    HRESULT hr = m_unregister();
    // A failed call leaves the flag as it was, so the destructor still tries to undo a
    // registration made here.
    if (SUCCEEDED(hr))
        m_registered = false;
    return hr;
}

DeviceManagerConfig SampleDeviceManager::DefaultConfig() const
{
    DeviceManagerConfig config{};
    m_defaultConfig(&config);
    return config;
}

void SampleDeviceManager::Configure(const DeviceManagerConfig& config) const { m_configure(&config); }
void SampleDeviceManager::ResetStats() const { m_resetStats(); }

DeviceManagerStats SampleDeviceManager::Stats() const
{
    DeviceManagerStats stats{};
    m_getStats(&stats);
    return stats;
}

}  // namespace sktest
