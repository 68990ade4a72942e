#pragma once
// The registry as the doctor's checks read it: a key opened in one view, and the views there are.
#include "Architecture.h"
#include "StoredValue.h"

#include "internal/SKUniqueResource.h"

#include <windows.h>

#include <string>

namespace skctl::doctor {

// A registry key opened in one view. Every value is read in UTF-16, as it is stored: a setting's
// text and size as the registry holds them (the library's reads say what each kind of host gets),
// a server's path whatever folder it names.
class RegKey {
public:
    RegKey(HKEY root, const std::string& path, REGSAM view);

    bool open() const { return bool(m_key); }
    LONG status() const { return m_status; }

    StoredValue Read(const std::string& name) const;
    // A text value (REG_SZ, or REG_EXPAND_SZ expanded) in UTF-8; "" when missing.
    std::string Text(const wchar_t* name) const;

private:
    sk::UniqueHKey m_key;
    LONG m_status;
};

// The registry views: the library's (this process's) and, on 64-bit Windows, the other one.
struct Views {
    bool otherExists = Is64BitWindows();
    REGSAM own = THIS_IS_64_BIT ? KEY_WOW64_64KEY : KEY_WOW64_32KEY;
    REGSAM other = THIS_IS_64_BIT ? KEY_WOW64_32KEY : KEY_WOW64_64KEY;
    std::string ownName = BitnessName(THIS_IS_64_BIT);
    std::string otherName = BitnessName(!THIS_IS_64_BIT);
};

}  // namespace skctl::doctor
