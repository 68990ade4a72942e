// devicemanager.query: the device query as the host makes it, through the library.
#include "doctor/checks/Checks.h"

namespace skctl::doctor {

std::optional<Check> DeviceManagerQuery(const DoctorScene& scene)
{
    if (!scene.subject.library || !scene.subject.liveQuery)
        return std::nullopt;
    return scene.subject.liveQuery();
}

}  // namespace skctl::doctor
