#pragma once
// `skctl doctor`: the environment as the library meets it in this process (its architecture, its
// registry view, the client beside it, the device manager registered for it), check by check.
#include "DoctorRules.h"

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

namespace skctl {

struct DoctorSubject {
    std::string libraryPath;     // where skctl loads the library from
    HMODULE library = nullptr;   // the library, when it loaded
    std::string loadError;       // why it did not
    bool tellsCauses = false;    // it has SKControlGetLastFailure
    std::function<Check()> liveQuery;  // asks the device manager through the library
};

std::vector<Check> RunDoctor(const DoctorSubject& subject);

}  // namespace skctl
