// devicemanager.threading: the registered ThreadingModel gives a host thread the object itself.
#include "doctor/checks/Checks.h"

namespace skctl::doctor {

namespace {

bool GivesTheObject(const std::string& model)
{
    return _stricmp(model.c_str(), "Both") == 0 || _stricmp(model.c_str(), "Apartment") == 0;
}

}  // namespace

// The registration in force is judged; the fix sets the model of the one in force after the fixes
// before it (a per-user registration that devicemanager.user removes is not set again).
std::optional<Check> DeviceManagerThreading(const Surroundings& surroundings)
{
    const Registration& registration = surroundings.registration();
    if (!registration.used().open())
        return std::nullopt;
    std::string model = registration.used().Text(L"ThreadingModel");
    if (GivesTheObject(model))
        return Make("devicemanager.threading", Verdict::Pass, "ThreadingModel " + model);
    const std::string after = registration.afterFixes().Text(L"ThreadingModel");
    const std::string kept = "the fix of devicemanager.user removes the per-user registration, and the "
                             "machine-wide one that is then in force has ThreadingModel " + after;
    auto fixed = [&](Check check) {
        if (GivesTheObject(after))
            check.fix = kept;
        else
            check.commands = {FixCommand{{"reg", "add", registration.whereAfterFixes(), "/v", "ThreadingModel", "/d",
                                          "Both", "/f", surroundings.views.ownSwitch}}};
        return check;
    };
    if (model.empty())
        return fixed(Make("devicemanager.threading", Verdict::Warning,
                          "no ThreadingModel: COM creates the object in the process's first apartment "
                          "and a host thread other than that one gets a proxy"));
    if (_stricmp(model.c_str(), "Free") == 0 || _stricmp(model.c_str(), "Neutral") == 0)
        return Make("devicemanager.threading", Verdict::Warning,
                    "ThreadingModel " + model + ": a host thread in a single-threaded apartment (as skctl's) gets a proxy");
    return fixed(Make("devicemanager.threading", Verdict::Fail,
                      "ThreadingModel \"" + model + "\", which COM does not know"));
}

}  // namespace skctl::doctor
