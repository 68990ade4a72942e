#pragma once
// Real registry keys below HKEY_LOCAL_MACHINE for the tests, created and deleted by them.
#include "SKControl.h"

#include <windows.h>

#include <string>

namespace sktest {

constexpr const char* CLIENT_SETTINGS_KEY = SKCONTROL_SETTINGS_KEY;

// What a TestKey starts from.
enum class KeyStart {
    Empty,    // whatever an earlier program left under the key (the demo's imported settings, a
              // test that ended half-way) is deleted first, so the test sees only its own values
    AsFound,  // the key as it stands (created if missing): a test taking on what a program it ran
              // wrote there, to delete it at the end
};

class TestKey {
public:
    // Creates the key (or opens it, as `start` says); the destructor deletes it with everything below.
    explicit TestKey(std::string path, KeyStart start = KeyStart::Empty);
    ~TestKey();
    TestKey(const TestKey&) = delete;
    TestKey& operator=(const TestKey&) = delete;

    const std::string& path() const { return m_path; }
    bool ok() const { return m_key != nullptr; }

    // Stores data under `name` with `type` as the system takes it (see SetRaw for text without a zero).
    bool Set(const char* name, DWORD type, const void* data, DWORD size);
    bool SetDword(const char* name, DWORD value) { return Set(name, REG_DWORD, &value, sizeof(value)); }
    bool SetString(const char* name, const std::string& text) { return Set(name, REG_SZ, text.c_str(), DWORD(text.size() + 1)); }
    // Stores the bytes exactly as given, also text without a terminating zero (the system adds one
    // to REG_SZ data when the next byte in memory is zero).
    bool SetRaw(const char* name, DWORD type, const std::string& bytes);
    // UTF-16 text stored as a REG_SZ with its zero through the UTF-16 call, as a Unicode host
    // stores it; SetWideRaw stores the units exactly as given (see SetRaw).
    bool SetWideString(const char* name, const std::wstring& text);
    bool SetWideRaw(const char* name, DWORD type, const std::wstring& units);
    bool Remove(const char* name);
    // Size in bytes of the stored data, as the system reports it; -1 when the value is missing.
    long StoredSize(const char* name) const;

    static bool DeleteTree(const std::string& path);

private:
    std::string m_path;
    HKEY m_key = nullptr;
};

// SetRaw, and a test failure unless the system reports exactly that many bytes stored.
void StoreRaw(TestKey& key, const char* name, DWORD type, const std::string& bytes);

}  // namespace sktest
