#pragma once
// SKControl.dll loaded from the bin folder, with its exports resolved by name.
#include "SKControl.h"

#include <windows.h>

#include <string>

namespace sktest {

// Looks up export `name` of `module` as a pointer of type F; false when it is missing. The one
// export lookup of the tests (the library's and the sample device manager's exports).
template <class F>
bool ResolveExport(HMODULE module, const char* name, F& target)
{
    target = reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(module, name)));
    return target != nullptr;
}

// Typed from the public header's declarations, so a test cannot call an export with another signature.
struct SkExports {
    decltype(&SKControlInit) Init = nullptr;
    decltype(&SKControlStart) Start = nullptr;
    decltype(&SKControlStop) Stop = nullptr;
    decltype(&SKControlIsDone) IsDone = nullptr;
    decltype(&SKControlIsDeviceActive) IsDeviceActive = nullptr;
    decltype(&SKControlGetParam) GetParam = nullptr;
    decltype(&SKControlSetParam) SetParam = nullptr;
    decltype(&SKControlGetStatus) GetStatus = nullptr;
};

class SkDll {
public:
    // Loads the library; check loaded() (a failed load is reported by the test, not thrown).
    SkDll();
    explicit SkDll(const std::string& path);
    ~SkDll();
    SkDll(const SkDll&) = delete;
    SkDll& operator=(const SkDll&) = delete;

    bool loaded() const { return m_module != nullptr && m_complete; }
    HMODULE module() const { return m_module; }
    const SkExports& operator*() const { return m_exports; }
    const SkExports* operator->() const { return &m_exports; }

    static std::string DefaultPath();

private:
    HMODULE m_module = nullptr;
    bool m_complete = false;
    SkExports m_exports;
};

}  // namespace sktest
