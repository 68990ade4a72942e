#pragma once
// SKControl.dll loaded from the bin folder, through the loader that skctl uses too.
#include "SKControlLoader.h"

#include <windows.h>

#include <string>

namespace sktest {

using skcontrol::ResolveExport;
using SkExports = skcontrol::Exports;

class SkDll {
public:
    // Loads the library; check loaded() (a failed load is reported by the test, not thrown).
    SkDll();
    explicit SkDll(const std::string& path);
    // By its UTF-16 path, as a Unicode host loads it (any folder name).
    explicit SkDll(const std::wstring& path);
    SkDll(const SkDll&) = delete;
    SkDll& operator=(const SkDll&) = delete;

    bool loaded() const { return m_library.loaded(); }
    HMODULE module() const { return m_library.module(); }
    const SkExports& operator*() const { return m_library.exports(); }
    const SkExports* operator->() const { return &m_library.exports(); }

    static std::string DefaultPath();

private:
    // Unloading gives the next SkDll a library with no control object (unloading leaves the old
    // object behind, by design, so a test program leaks one object per reload).
    skcontrol::Library m_library;
};

}  // namespace sktest
