/*
 * Gives a test its own key below HKEY_LOCAL_MACHINE, with ways to write exact bytes and to ask
 * what size was stored. The constructor clears and opens the key, the setters write through that
 * one handle, and the destructor removes the whole tree. Setup failures leave the handle null, so
 * check ok() before using the key.
 */
#include "support/Registry.h"

#include <gtest/gtest.h>

#include <cstring>

namespace sktest {

TestKey::TestKey(std::string path, KeyStart start) : m_path(std::move(path))
{
    // If old values cannot be deleted, the key is left unopened rather than offered with leftovers
    // in it.
    if (start == KeyStart::Empty && !DeleteTree(m_path))
        return;
    if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, m_path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &m_key, nullptr) !=
        ERROR_SUCCESS)
        m_key = nullptr;
}

TestKey::~TestKey()
{
    // Closed first, since a deleted key lingers until its last handle is closed.
    if (m_key)
        RegCloseKey(m_key);
    DeleteTree(m_path);
}

bool TestKey::Set(const char* name, DWORD type, const void* data, DWORD size)
{
    return RegSetValueExA(m_key, name, 0, type, static_cast<const BYTE*>(data), size) == ERROR_SUCCESS;
}

bool TestKey::SetRaw(const char* name, DWORD type, const std::string& bytes)
{
    const std::string withSentinel = bytes + '#';  // a non-zero byte after the data keeps the system from adding a zero
    // The size leaves the sentinel out: "abc" is passed as 3 bytes from a 4-byte buffer.
    return Set(name, type, withSentinel.data(), DWORD(bytes.size()));
}

bool TestKey::SetWideString(const char* name, const std::wstring& text)
{
    // Widens char by char, without a code page, so the name must be ASCII.
    const std::wstring wideName(name, name + std::strlen(name));
    // The size is in bytes and includes the zero: L"ab" gives 6.
    return RegSetValueExW(m_key, wideName.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                          DWORD((text.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
}

bool TestKey::SetWideRaw(const char* name, DWORD type, const std::wstring& units)
{
    const std::wstring wideName(name, name + std::strlen(name));
    const std::wstring withSentinel = units + L'#';
    return RegSetValueExW(m_key, wideName.c_str(), 0, type, reinterpret_cast<const BYTE*>(withSentinel.data()),
                          DWORD(units.size() * sizeof(wchar_t))) == ERROR_SUCCESS;
}

void StoreRaw(TestKey& key, const char* name, DWORD type, const std::string& bytes)
{
    ASSERT_TRUE(key.SetRaw(name, type, bytes)) << name;
    // Catches a terminating zero added by the system.
    ASSERT_EQ(key.StoredSize(name), long(bytes.size())) << name;
}

bool TestKey::Remove(const char* name) { return RegDeleteValueA(m_key, name) == ERROR_SUCCESS; }

long TestKey::StoredSize(const char* name) const
{
    DWORD size = 0;
    if (RegQueryValueExA(m_key, name, nullptr, nullptr, nullptr, &size) != ERROR_SUCCESS)
        return -1;
    return static_cast<long>(size);
}

bool TestKey::DeleteTree(const std::string& path)
{
    LONG status = RegDeleteTreeA(HKEY_LOCAL_MACHINE, path.c_str());
    // A missing tree counts as success, because nothing is left to delete.
    if (status == ERROR_SUCCESS || status == ERROR_FILE_NOT_FOUND) {
        RegDeleteKeyA(HKEY_LOCAL_MACHINE, path.c_str());
        return true;
    }
    return false;
}

}  // namespace sktest
