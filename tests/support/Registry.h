#pragma once
// Real registry keys below HKEY_LOCAL_MACHINE for the tests, created and deleted by them.
#include "SKControl.h"

#include <windows.h>

#include <string>

namespace sktest {

constexpr const char* CLIENT_SETTINGS_KEY = SKCONTROL_SETTINGS_KEY;

class TestKey {
public:
    // Creates (or opens) the key; the destructor deletes it with everything below.
    explicit TestKey(std::string path);
    ~TestKey();
    TestKey(const TestKey&) = delete;
    TestKey& operator=(const TestKey&) = delete;

    const std::string& path() const { return m_path; }
    bool ok() const { return m_key != nullptr; }

    // Stores raw data under `name` with `type`, byte for byte (see SetUnterminated for REG_SZ).
    bool Set(const char* name, DWORD type, const void* data, DWORD size);
    bool SetDword(const char* name, DWORD value) { return Set(name, REG_DWORD, &value, sizeof(value)); }
    bool SetString(const char* name, const std::string& text) { return Set(name, REG_SZ, text.c_str(), DWORD(text.size() + 1)); }
    // REG_SZ data without a terminating zero (the system adds one when the next byte in memory is zero).
    bool SetUnterminated(const char* name, const std::string& text);
    bool Remove(const char* name);
    // Size in bytes of the stored data, as the system reports it; -1 when the value is missing.
    long StoredSize(const char* name) const;

    static bool DeleteTree(const std::string& path);

private:
    std::string m_path;
    HKEY m_key = nullptr;
};

}  // namespace sktest
