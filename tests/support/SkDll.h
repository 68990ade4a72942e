#pragma once
// SKControl.dll loaded from the bin folder, with its exports resolved by name.
#include <windows.h>

#include <string>

namespace sktest {

// Looks up export `name` of `module` as a pointer of type F; false when it is missing.
template <class F>
bool ResolveExport(HMODULE module, const char* name, F& target)
{
    target = reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(module, name)));
    return target != nullptr;
}

struct SkExports {
    int(__cdecl* Init)(const char*) = nullptr;
    int(__cdecl* Start)() = nullptr;
    int(__cdecl* Stop)() = nullptr;
    int(__cdecl* IsDone)(int*) = nullptr;
    int(__cdecl* IsDeviceActive)(int*) = nullptr;
    int(__cdecl* GetParam)(int, void*) = nullptr;
    int(__cdecl* SetParam)() = nullptr;
    int(__cdecl* GetStatus)(int) = nullptr;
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
