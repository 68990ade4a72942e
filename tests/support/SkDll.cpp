#include "support/SkDll.h"

#include "support/TestPaths.h"

namespace sktest {

std::string SkDll::DefaultPath() { return ExeFolder() + "SKControl.dll"; }

SkDll::SkDll() : SkDll(DefaultPath()) {}

SkDll::SkDll(const std::string& path)
{
    m_module = LoadLibraryA(path.c_str());
    if (!m_module)
        return;
    m_complete = ResolveExport(m_module, "SKControlInit", m_exports.Init) &&
                 ResolveExport(m_module, "SKControlStart", m_exports.Start) &&
                 ResolveExport(m_module, "SKControlStop", m_exports.Stop) &&
                 ResolveExport(m_module, "SKControlIsDone", m_exports.IsDone) &&
                 ResolveExport(m_module, "SKControlIsDeviceActive", m_exports.IsDeviceActive) &&
                 ResolveExport(m_module, "SKControlGetParam", m_exports.GetParam) &&
                 ResolveExport(m_module, "SKControlSetParam", m_exports.SetParam) &&
                 ResolveExport(m_module, "SKControlGetStatus", m_exports.GetStatus);
}

// Unloading gives the next SkDll a library with no control object (unloading leaves the old
// object behind, by design, so a test program leaks one object per reload).
SkDll::~SkDll()
{
    if (m_module)
        FreeLibrary(m_module);
}

}  // namespace sktest
