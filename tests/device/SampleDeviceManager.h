#pragma once
// The sample device manager, loaded by the tests from the bin folder and registered for COM under
// the same path, so the instances that COM creates share the state that the test steers and reads.
// Also: the counter of a module's OLE Automation calls (AutomationCounter) comes
// with the leak accounting.
#include "DeviceManagerControl.h"
#include "support/LeakWatch.h"

#include <string>

namespace sktest {

// The registration a test starts from. Programs run before it (the demo's session, the bundle's
// commands, a test that failed half-way) may have left either state behind, so a test that
// depends on it says which it needs.
enum class Registration {
    Registered,    // registered for COM with this path
    Unregistered,  // no registration of the class at all
    AsFound,       // left as it is: the test registers by other means, or loads it for its counters only
};

// DEVICE_MANAGER_FAULT in this process's environment for the object's lifetime: the sample reads
// it when it loads, in this process or in a program that this one starts.
class DeviceManagerFault {
public:
    explicit DeviceManagerFault(const char* fault) { SetEnvironmentVariableA("DEVICE_MANAGER_FAULT", fault); }
    ~DeviceManagerFault() { SetEnvironmentVariableA("DEVICE_MANAGER_FAULT", nullptr); }
    DeviceManagerFault(const DeviceManagerFault&) = delete;
    DeviceManagerFault& operator=(const DeviceManagerFault&) = delete;
};

class SampleDeviceManager {
public:
    // Loads the server and brings its registration to `start`.
    explicit SampleDeviceManager(Registration start = Registration::Registered);
    ~SampleDeviceManager();
    SampleDeviceManager(const SampleDeviceManager&) = delete;
    SampleDeviceManager& operator=(const SampleDeviceManager&) = delete;

    // Loaded with every export, and its registration as `start` asked.
    bool loaded() const { return m_complete; }
    // Registered by this object (and not unregistered since).
    bool registered() const { return m_registered; }
    HMODULE module() const { return m_module; }

    HRESULT Register();
    HRESULT Unregister();

    DeviceManagerConfig DefaultConfig() const;
    void Configure(const DeviceManagerConfig& config) const;
    void ResetStats() const;
    DeviceManagerStats Stats() const;

    static std::string Path();

private:
    HMODULE m_module = nullptr;
    bool m_complete = false;
    bool m_registered = false;
    HRESULT(STDAPICALLTYPE* m_register)() = nullptr;
    HRESULT(STDAPICALLTYPE* m_unregister)() = nullptr;
    DeviceManagerDefaultConfigFn m_defaultConfig = nullptr;
    DeviceManagerConfigureFn m_configure = nullptr;
    DeviceManagerResetStatsFn m_resetStats = nullptr;
    DeviceManagerGetStatsFn m_getStats = nullptr;
};

}  // namespace sktest
