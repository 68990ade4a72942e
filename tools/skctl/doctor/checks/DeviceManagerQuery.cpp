// devicemanager.query: the device query as the host makes it, through the library.
#include "doctor/checks/Checks.h"
#include "doctor/Doctor.h"

namespace skctl::doctor {

std::optional<Check> DeviceManagerQuery(const Surroundings& surroundings)
{
    if (!surroundings.subject.library || !surroundings.subject.liveQuery)
        return std::nullopt;
    return surroundings.subject.liveQuery();
}

}  // namespace skctl::doctor
