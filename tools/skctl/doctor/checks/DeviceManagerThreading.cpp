// devicemanager.threading: the registered ThreadingModel gives a host thread the object itself.
#include "doctor/Scene.h"

namespace skctl::doctor {

// Sorts the registered ThreadingModel into Ok, Warning or Problem by whether a host thread gets
// the object itself, a proxy, or a model COM does not know. Without an open registration there is
// nothing to judge, and no check is given.
std::optional<Check> DeviceManagerThreading(const DoctorScene& scene)
{
    const Registration& registration = scene.registration();
    if (!registration.used().open())
        return std::nullopt;
    std::string model = registration.used().Text(L"ThreadingModel");
    const std::vector<FixCommand> setBoth = {FixCommand{
        {"reg", "add", registration.where(), "/v", "ThreadingModel", "/d", "Both", "/f", scene.views.ownSwitch}}};
    // The comparison ignores case, so "both" or "APARTMENT" is Ok as well.
    if (_stricmp(model.c_str(), "Both") == 0 || _stricmp(model.c_str(), "Apartment") == 0)
        return Make("devicemanager.threading", Verdict::Ok, "ThreadingModel " + model);
    // This has to precede the last return, which would otherwise report an empty model as an
    // unknown one.
    if (model.empty())
        return Make("devicemanager.threading", Verdict::Warning,
                    "no ThreadingModel: COM creates the object in the process's first apartment "
                    "and a host thread other than that one gets a proxy",
                    setBoth);
    if (_stricmp(model.c_str(), "Free") == 0 || _stricmp(model.c_str(), "Neutral") == 0)
        return Make("devicemanager.threading", Verdict::Warning,
                    "ThreadingModel " + model + ": a host thread in a single-threaded apartment (as skctl's) gets a proxy");
    return Make("devicemanager.threading", Verdict::Problem, "ThreadingModel \"" + model + "\", which COM does not know",
                setBoth);
}

}  // namespace skctl::doctor
