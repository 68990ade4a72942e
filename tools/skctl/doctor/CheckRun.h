#pragma once
// How the doctor makes its checks: one after the other, each on its own, so that a check that
// fails inside skctl (throws) is that check's problem and the others are still made.
#include "doctor/Check.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace skctl::doctor {

// One check as the run makes it: its id, for the line of a check that throws, and the call that
// makes it (none when it does not apply).
struct CheckCall {
    std::string id;
    std::function<std::optional<Check>()> make;
};

// Makes each check in order. A check that throws is a problem of its id that names what was
// thrown, and the run goes on with the next.
std::vector<Check> RunChecks(const std::vector<CheckCall>& calls);

}  // namespace skctl::doctor
