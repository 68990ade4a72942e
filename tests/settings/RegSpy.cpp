#include "settings/RegSpy.h"

#include <algorithm>

namespace sktest {

RegSpy::RegSpy(HMODULE module, std::string keyPath)
    : m_keyPath(std::move(keyPath)),
      m_keys(module),
      m_query(module, "advapi32.dll", "RegQueryValueExW",
              [this](HKEY key, LPCWSTR name, LPDWORD reserved, LPDWORD type, LPBYTE data, LPDWORD size) {
                  ++m_queryCalls;
                  return m_query.original()(key, name, reserved, type, data, size);
              })
{
}

bool RegSpy::active() const { return m_keys.active() && m_query.active(); }

const RegCallLog& RegSpy::log() const
{
    m_log = RegCallLog();
    for (const KeyWatch::Call& call : m_keys.calls()) {
        if (call.open) {
            if (call.root == HKEY_LOCAL_MACHINE && _stricmp(call.subKey.c_str(), m_keyPath.c_str()) == 0) {
                ++m_log.openCalls;
                if (call.status == ERROR_SUCCESS)
                    m_log.opened.push_back(call.key);
            }
        } else if (std::find(m_log.opened.begin(), m_log.opened.end(), call.key) != m_log.opened.end()) {
            m_log.closed.push_back(call.key);
        }
    }
    m_log.queryCalls = m_queryCalls;
    return m_log;
}

void RegSpy::clear()
{
    m_keys.clear();
    m_queryCalls = 0;
}

}  // namespace sktest
