#include "settings/RegSpy.h"

#include "support/ImportPatch.h"

#include <algorithm>

namespace sktest {

namespace {

using RegOpenKeyExAFn = LONG(WINAPI*)(HKEY, LPCSTR, DWORD, REGSAM, PHKEY);
using RegQueryValueExAFn = LONG(WINAPI*)(HKEY, LPCSTR, LPDWORD, LPDWORD, LPBYTE, LPDWORD);
using RegCloseKeyFn = LONG(WINAPI*)(HKEY);

RegCallLog g_log;
std::string g_keyPath;
RegOpenKeyExAFn g_realOpen = nullptr;
RegQueryValueExAFn g_realQuery = nullptr;
RegCloseKeyFn g_realClose = nullptr;

LONG WINAPI SpyRegOpenKeyExA(HKEY root, LPCSTR subKey, DWORD options, REGSAM sam, PHKEY result)
{
    LONG status = g_realOpen(root, subKey, options, sam, result);
    if (root == HKEY_LOCAL_MACHINE && subKey && _stricmp(subKey, g_keyPath.c_str()) == 0) {
        ++g_log.openCalls;
        if (status == ERROR_SUCCESS)
            g_log.opened.push_back(*result);
    }
    return status;
}

LONG WINAPI SpyRegQueryValueExA(HKEY key, LPCSTR name, LPDWORD reserved, LPDWORD type, LPBYTE data, LPDWORD size)
{
    ++g_log.queryCalls;
    return g_realQuery(key, name, reserved, type, data, size);
}

LONG WINAPI SpyRegCloseKey(HKEY key)
{
    if (std::find(g_log.opened.begin(), g_log.opened.end(), key) != g_log.opened.end())
        g_log.closed.push_back(key);
    return g_realClose(key);
}

int WINAPI SpyMessageBoxA(HWND, LPCSTR, LPCSTR, UINT)
{
    ++g_log.messageBoxes;
    return IDOK;  // never shown: a box would stop a headless run
}

}  // namespace

RegSpy::RegSpy(HMODULE module, std::string keyPath)
{
    g_log = RegCallLog();
    g_keyPath = std::move(keyPath);
    auto patch = [&](const char* dll, const char* function, void* replacement) {
        m_patches.push_back(std::make_unique<ImportPatch>(module, dll, function, replacement));
        return m_patches.back().get();
    };
    g_realOpen = patch("advapi32.dll", "RegOpenKeyExA", reinterpret_cast<void*>(&SpyRegOpenKeyExA))
                     ->original<RegOpenKeyExAFn>();
    g_realQuery = patch("advapi32.dll", "RegQueryValueExA", reinterpret_cast<void*>(&SpyRegQueryValueExA))
                      ->original<RegQueryValueExAFn>();
    g_realClose =
        patch("advapi32.dll", "RegCloseKey", reinterpret_cast<void*>(&SpyRegCloseKey))->original<RegCloseKeyFn>();
    patch("user32.dll", "MessageBoxA", reinterpret_cast<void*>(&SpyMessageBoxA));
}

RegSpy::~RegSpy()
{
    // Slots go back in reverse order; the real functions stay callable for anything already inside.
    while (!m_patches.empty())
        m_patches.pop_back();
}

bool RegSpy::active() const
{
    return std::all_of(m_patches.begin(), m_patches.end(), [](const auto& p) { return p->active(); });
}

const RegCallLog& RegSpy::log() const { return g_log; }

void RegSpy::clear() { g_log = RegCallLog(); }

}  // namespace sktest
