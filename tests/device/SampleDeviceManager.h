#pragma once
// The sample device manager, loaded by the tests from the bin folder and registered for COM under
// the same path, so the instances that COM creates share the state that the test steers and reads.
// Also: a counter of a module's OLE Automation calls, by patching its imports (its heap is
// counted by sktest::AllocationWatch).
#include "DeviceManagerControl.h"
#include "support/ImportPatch.h"

#include <memory>
#include <string>
#include <vector>

namespace sktest {

class SampleDeviceManager {
public:
    // Loads the server, registers it (unless told not to) and sets the default configuration.
    explicit SampleDeviceManager(bool registerServer = true);
    ~SampleDeviceManager();
    SampleDeviceManager(const SampleDeviceManager&) = delete;
    SampleDeviceManager& operator=(const SampleDeviceManager&) = delete;

    bool loaded() const { return m_complete; }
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

// Net counts of what a module obtained from OLE Automation and gave back.
struct AutomationCounts {
    long bstrAllocs = 0, bstrFrees = 0;
    long arrayCopies = 0, arrayDestroys = 0;
    long arrayLocks = 0, arrayUnlocks = 0;
    long variantInits = 0, variantClears = 0;
    long variantClearCalls = 0;  // failed ones too
};

// Counts the module's SysAllocStringLen/SysFreeString, SafeArrayCopy/Destroy, SafeArrayLock/Unlock
// and VariantInit/VariantClear calls for its lifetime (one at a time per process).
class AutomationCounter {
public:
    explicit AutomationCounter(HMODULE module);
    ~AutomationCounter();
    bool active() const;
    AutomationCounts counts() const;
    void reset();
    // The last BSTR that SysFreeString was given, as text (empty when none).
    std::wstring lastFreedText() const;

private:
    std::vector<std::unique_ptr<ImportPatch>> m_patches;
};

// A per-thread COM apartment for the test's lifetime.
class ComApartment {
public:
    ComApartment() : m_hr(CoInitialize(nullptr)) {}
    ~ComApartment()
    {
        if (SUCCEEDED(m_hr))
            CoUninitialize();
    }
    ComApartment(const ComApartment&) = delete;
    ComApartment& operator=(const ComApartment&) = delete;
    bool ok() const { return SUCCEEDED(m_hr); }

private:
    HRESULT m_hr;
};

}  // namespace sktest
