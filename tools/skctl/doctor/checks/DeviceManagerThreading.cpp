// devicemanager.threading: the registered ThreadingModel gives a host thread the object itself.
#include "doctor/checks/Checks.h"
#include "doctor/MakeCheck.h"
#include "doctor/Registration.h"
#include "doctor/RegistryKey.h"

#include "Text.h"

namespace skctl::doctor {

namespace {

bool GivesTheObject(const std::string& model)
{
    return _stricmp(model.c_str(), "Both") == 0 || _stricmp(model.c_str(), "Apartment") == 0;
}

bool NeedsTheFreeApartment(const std::string& model)
{
    return _stricmp(model.c_str(), "Free") == 0 || _stricmp(model.c_str(), "Neutral") == 0;
}

// What a model means for a host thread; "" for one that gives it the object.
std::string ModelProblem(const std::string& model)
{
    if (model.empty())
        return "no ThreadingModel: COM creates the object in the process's first apartment and a host thread "
               "other than that one gets a proxy";
    if (NeedsTheFreeApartment(model))
        return "ThreadingModel " + model + ": a host thread in a single-threaded apartment (as skctl's) gets a proxy";
    if (!GivesTheObject(model))
        return "ThreadingModel \"" + model + "\", which COM does not know";
    return "";
}

}  // namespace

// The registration in force is judged, and so is the one in force once the fixes before this one
// ran (the machine-wide one, when they remove a per-user one over it): the fix sets the model of
// that one, never of a registration that an earlier fix removes.
std::optional<Check> DeviceManagerThreading(const Surroundings& surroundings)
{
    const Registration& registration = surroundings.registration();
    if (!registration.used().open())
        return std::nullopt;
    const std::string now = registration.used().Text(L"ThreadingModel");
    if (registration.bundleRegistered) {
        // The bundle's own registration, which the fixes before this one make, writes its model.
        if (GivesTheObject(now))
            return Make("devicemanager.threading", Verdict::Pass, "ThreadingModel " + now);
        return Make("devicemanager.threading", Verdict::Warning, ModelProblem(now),
                    "nothing more: the fixes above register the bundle's own device manager, which writes its "
                    "ThreadingModel");
    }
    const RegKey& after = registration.afterFixes();
    const bool machineAfter = &after == &registration.machine;
    const std::string model = after.Text(L"ThreadingModel");
    const bool changes = &after != &registration.used();
    const std::string inForce =
        changes ? "; the machine-wide registration, in force once the fixes above remove the per-user one, has " : "";
    if (GivesTheObject(model))
        return Make("devicemanager.threading", GivesTheObject(now) ? Verdict::Pass : Verdict::Warning,
                    GivesTheObject(now) ? "ThreadingModel " + now
                                        : ModelProblem(now) + inForce + "ThreadingModel " + model,
                    GivesTheObject(now) ? "" : "nothing more: the fixes above remove the per-user registration");
    const std::string found = changes ? "ThreadingModel " + (now.empty() ? std::string("none") : now) +
                                            " of the per-user registration in force" + inForce + ModelProblem(model)
                                      : ModelProblem(model);
    const bool unknown = !model.empty() && !NeedsTheFreeApartment(model);
    if (NeedsTheFreeApartment(model))
        // No program knows whether the component can live in an apartment: a person chooses.
        return Make("devicemanager.threading", Verdict::Warning, found,
                    "by hand: register a device manager whose ThreadingModel is Both or Apartment (the bundle's "
                    "DeviceManager.dll), or host it on a thread of the multithreaded apartment");
    FixStep step;
    step.root = machineAfter ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
    step.key = WideFromUtf8(machineAfter ? registration.machinePath : registration.userPath);
    step.view = surroundings.views.own;
    step.name = L"ThreadingModel";
    step.text = L"Both";
    return Make("devicemanager.threading", unknown ? Verdict::Fail : Verdict::Warning, found, {step});
}

}  // namespace skctl::doctor
