#pragma once
// Watches one module's registry calls for one key path, through its import table: how often it
// opens the key, which handles it gets and closes, and how many values it queries.
#include "support/ImportHook.h"
#include "support/LeakWatch.h"

#include <windows.h>

#include <string>
#include <vector>

namespace sktest {

struct RegCallLog {
    int openCalls = 0;           // RegOpenKeyExA calls for the watched path, failed ones too
    std::vector<HKEY> opened;    // handles those calls returned
    std::vector<HKEY> closed;    // RegCloseKey calls on one of those handles
    int queryCalls = 0;          // every RegQueryValueExW call of the module (it queries in UTF-16 only)
};

class RegSpy {
public:
    RegSpy(HMODULE module, std::string keyPath);
    RegSpy(const RegSpy&) = delete;
    RegSpy& operator=(const RegSpy&) = delete;

    // False when one of the imports was not found: the counts would then prove nothing.
    bool active() const;
    const RegCallLog& log() const;
    void clear();

private:
    std::string m_keyPath;
    int m_queryCalls = 0;
    mutable RegCallLog m_log;
    KeyWatch m_keys;
    ImportHook<decltype(&RegQueryValueExW)> m_query;
};

}  // namespace sktest
