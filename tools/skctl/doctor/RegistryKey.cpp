#include "RegistryKey.h"

#include "Text.h"

#include <cwchar>

namespace skctl::doctor {

RegKey::RegKey(HKEY root, const std::string& path, REGSAM view)
    : m_status(RegOpenKeyExW(root, WideFromUtf8(path).c_str(), 0, KEY_READ | view, m_key.put()))
{
    // A failed open leaves nothing to close, whatever the slot holds.
    if (m_status != ERROR_SUCCESS)
        m_key.release();
}

StoredValue RegKey::Read(const std::string& name) const
{
    StoredValue value;
    const std::wstring wideName = WideFromUtf8(name);
    // A value that grows between the size's query and the data's is asked for again.
    for (int attempt = 0; attempt < 3; ++attempt) {
        DWORD size = 0;
        value.status = RegQueryValueExW(m_key.get(), wideName.c_str(), nullptr, &value.type, nullptr, &size);
        if (value.status != ERROR_SUCCESS)
            return value;
        value.data.resize(size);
        value.status = RegQueryValueExW(m_key.get(), wideName.c_str(), nullptr, &value.type, value.data.data(), &size);
        if (value.status != ERROR_MORE_DATA) {
            value.data.resize(value.status == ERROR_SUCCESS ? size : 0);
            return value;
        }
    }
    value.data.clear();
    return value;
}

std::string RegKey::Text(const wchar_t* name) const
{
    DWORD type = REG_NONE, size = 0;
    if (!m_key || RegQueryValueExW(m_key.get(), name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS ||
        (type != REG_SZ && type != REG_EXPAND_SZ))
        return "";
    std::wstring text(size / sizeof(wchar_t) + 1, L'\0');
    if (RegQueryValueExW(m_key.get(), name, nullptr, &type, reinterpret_cast<BYTE*>(text.data()), &size) != ERROR_SUCCESS)
        return "";
    text.resize(std::wcslen(text.c_str()));
    if (type == REG_EXPAND_SZ) {
        std::wstring expanded(32768, L'\0');
        DWORD length = ExpandEnvironmentStringsW(text.c_str(), expanded.data(), DWORD(expanded.size()));
        if (length > 0 && length <= expanded.size())
            text.assign(expanded.c_str());
    }
    return Utf8FromWide(text);
}

}  // namespace skctl::doctor
