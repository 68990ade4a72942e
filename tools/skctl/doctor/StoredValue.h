#pragma once
// One stored value as the registry gives it, for the doctor's reads and its verdict on a setting.
#include <windows.h>

#include <vector>

namespace skctl {

// One stored setting as RegQueryValueExW gave it: the data as stored, a text in UTF-16.
struct StoredValue {
    LONG status = ERROR_SUCCESS;  // of the query: ERROR_FILE_NOT_FOUND when missing
    DWORD type = REG_NONE;
    std::vector<unsigned char> data;
};

}  // namespace skctl
