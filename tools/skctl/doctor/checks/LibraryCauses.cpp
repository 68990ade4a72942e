// library.causes: the loaded library says why a call failed.
#include "doctor/checks/Checks.h"
#include "doctor/Doctor.h"
#include "doctor/Locations.h"
#include "doctor/MakeCheck.h"

#include <cstring>

namespace skctl::doctor {

// Turns what the surroundings recorded about the loaded library into a pass or a warning, and
// yields no check when no library is loaded.
std::optional<Check> LibraryCauses(const Surroundings& surroundings)
{
    if (!surroundings.subject.library)
        return std::nullopt;
    if (surroundings.subject.tellsCauses)
        return Make("library.causes", Verdict::Pass, "SKControlGetLastFailure tells why a call failed");
    // PutLibraryText has to begin with "put the ": its first 8 characters are cut, so that the
    // rest follows "put a newer ".
    return Make("library.causes", Verdict::Warning,
                "the library lacks SKControlGetLastFailure (an older one): failures give no cause",
                "put a newer " + PutLibraryText(surroundings.locations).substr(std::strlen("put the ")));
}

}  // namespace skctl::doctor
