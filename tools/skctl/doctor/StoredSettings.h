#pragma once
// The settings as the doctor's checks find them: the settings key in the library's view, and the
// values of the shipped settings file.
#include "Locations.h"
#include "RegistryKey.h"

#include <map>
#include <string>

namespace skctl::doctor {

// The settings key in the library's view, and the values of the shipped settings file.
struct StoredSettings {
    explicit StoredSettings(const Locations& locations);
    RegKey key;
    std::map<std::string, std::string> shipped;
};

}  // namespace skctl::doctor
