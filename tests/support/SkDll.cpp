#include "support/SkDll.h"

#include "support/TestPaths.h"

namespace sktest {

namespace {
template <class F>
bool Resolve(HMODULE module, const char* name, F& target)
{
    target = reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(module, name)));
    return target != nullptr;
}
}  // namespace

std::string SkDll::DefaultPath() { return ExeFolder() + "SKControl.dll"; }

SkDll::SkDll() : SkDll(DefaultPath()) {}

SkDll::SkDll(const std::string& path)
{
    m_module = LoadLibraryA(path.c_str());
    if (!m_module)
        return;
    m_complete = Resolve(m_module, "SKControlInit", m_exports.Init) &&
                 Resolve(m_module, "SKControlStart", m_exports.Start) &&
                 Resolve(m_module, "SKControlStop", m_exports.Stop) &&
                 Resolve(m_module, "SKControlIsDone", m_exports.IsDone) &&
                 Resolve(m_module, "SKControlIsDeviceActive", m_exports.IsDeviceActive) &&
                 Resolve(m_module, "SKControlGetParam", m_exports.GetParam) &&
                 Resolve(m_module, "SKControlSetParam", m_exports.SetParam) &&
                 Resolve(m_module, "SKControlGetStatus", m_exports.GetStatus);
}

// Unloading gives the next SkDll a library with no control object (unloading leaves the old
// object behind, by design, so a test program leaks one object per reload).
SkDll::~SkDll()
{
    if (m_module)
        FreeLibrary(m_module);
}

}  // namespace sktest
