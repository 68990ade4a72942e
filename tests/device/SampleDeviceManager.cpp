#include "SampleDeviceManager.h"

#include "support/SkDll.h"
#include "support/TestPaths.h"

namespace sktest {

namespace {

AutomationCounts g_counts;
std::wstring g_lastFreed;

BSTR(WINAPI* g_realSysAllocStringLen)(const OLECHAR*, UINT);
void(WINAPI* g_realSysFreeString)(BSTR);
HRESULT(WINAPI* g_realSafeArrayCopy)(SAFEARRAY*, SAFEARRAY**);
HRESULT(WINAPI* g_realSafeArrayDestroy)(SAFEARRAY*);
HRESULT(WINAPI* g_realSafeArrayLock)(SAFEARRAY*);
HRESULT(WINAPI* g_realSafeArrayUnlock)(SAFEARRAY*);
void(WINAPI* g_realVariantInit)(VARIANTARG*);
HRESULT(WINAPI* g_realVariantClear)(VARIANTARG*);

BSTR WINAPI CountedSysAllocStringLen(const OLECHAR* text, UINT length)
{
    BSTR result = g_realSysAllocStringLen(text, length);
    if (result)
        ++g_counts.bstrAllocs;
    return result;
}
void WINAPI CountedSysFreeString(BSTR text)
{
    if (text) {
        ++g_counts.bstrFrees;
        g_lastFreed.assign(text, SysStringLen(text));
    }
    g_realSysFreeString(text);
}
HRESULT WINAPI CountedSafeArrayCopy(SAFEARRAY* array, SAFEARRAY** copy)
{
    HRESULT hr = g_realSafeArrayCopy(array, copy);
    if (SUCCEEDED(hr) && copy && *copy)
        ++g_counts.arrayCopies;
    return hr;
}
HRESULT WINAPI CountedSafeArrayDestroy(SAFEARRAY* array)
{
    HRESULT hr = g_realSafeArrayDestroy(array);
    if (SUCCEEDED(hr) && array)
        ++g_counts.arrayDestroys;
    return hr;
}
HRESULT WINAPI CountedSafeArrayLock(SAFEARRAY* array)
{
    HRESULT hr = g_realSafeArrayLock(array);
    if (SUCCEEDED(hr))
        ++g_counts.arrayLocks;
    return hr;
}
HRESULT WINAPI CountedSafeArrayUnlock(SAFEARRAY* array)
{
    HRESULT hr = g_realSafeArrayUnlock(array);
    if (SUCCEEDED(hr))
        ++g_counts.arrayUnlocks;
    return hr;
}
void WINAPI CountedVariantInit(VARIANTARG* value)
{
    ++g_counts.variantInits;
    g_realVariantInit(value);
}
HRESULT WINAPI CountedVariantClear(VARIANTARG* value)
{
    HRESULT hr = g_realVariantClear(value);
    ++g_counts.variantClearCalls;
    if (SUCCEEDED(hr))
        ++g_counts.variantClears;
    return hr;
}

template <class F>
void Patch(std::vector<std::unique_ptr<ImportPatch>>& patches, HMODULE module, const char* dll, const char* function,
           F replacement, F& real)
{
    auto patch = std::make_unique<ImportPatch>(module, dll, function, reinterpret_cast<void*>(replacement));
    real = patch->template original<F>();
    patches.push_back(std::move(patch));
}

bool AllActive(const std::vector<std::unique_ptr<ImportPatch>>& patches)
{
    for (const auto& patch : patches)
        if (!patch->active())
            return false;
    return !patches.empty();
}

}  // namespace

std::string SampleDeviceManager::Path() { return ExeFolder() + "DeviceManager.dll"; }

SampleDeviceManager::SampleDeviceManager(bool registerServer)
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
    if (m_complete && registerServer)
        Register();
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

AutomationCounter::AutomationCounter(HMODULE module)
{
    reset();
    Patch(m_patches, module, "oleaut32.dll", "SysAllocStringLen", &CountedSysAllocStringLen, g_realSysAllocStringLen);
    Patch(m_patches, module, "oleaut32.dll", "SysFreeString", &CountedSysFreeString, g_realSysFreeString);
    Patch(m_patches, module, "oleaut32.dll", "SafeArrayCopy", &CountedSafeArrayCopy, g_realSafeArrayCopy);
    Patch(m_patches, module, "oleaut32.dll", "SafeArrayDestroy", &CountedSafeArrayDestroy, g_realSafeArrayDestroy);
    Patch(m_patches, module, "oleaut32.dll", "SafeArrayLock", &CountedSafeArrayLock, g_realSafeArrayLock);
    Patch(m_patches, module, "oleaut32.dll", "SafeArrayUnlock", &CountedSafeArrayUnlock, g_realSafeArrayUnlock);
    Patch(m_patches, module, "oleaut32.dll", "VariantInit", &CountedVariantInit, g_realVariantInit);
    Patch(m_patches, module, "oleaut32.dll", "VariantClear", &CountedVariantClear, g_realVariantClear);
}

AutomationCounter::~AutomationCounter() = default;
bool AutomationCounter::active() const { return AllActive(m_patches); }
AutomationCounts AutomationCounter::counts() const { return g_counts; }

void AutomationCounter::reset()
{
    g_counts = AutomationCounts{};
    g_lastFreed.clear();
}

std::wstring AutomationCounter::lastFreedText() const { return g_lastFreed; }

}  // namespace sktest
