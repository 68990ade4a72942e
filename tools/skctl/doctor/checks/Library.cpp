// library: SKControl.dll beside skctl loads, and is of skctl's architecture.
#include "doctor/checks/Checks.h"

#include "Text.h"

namespace skctl::doctor {

std::optional<Check> Library(const DoctorScene& scene)
{
    const std::string arch = MachineName(ThisMachine());
    if (scene.subject.library)
        return Make("library", Verdict::Ok, Utf8FromWide(scene.place.library) + " loaded, " + arch);
    std::string found = scene.subject.loadError;
    PeFacts pe = ReadPeFile(scene.place.library);
    if (pe.valid && pe.machine != ThisMachine())
        found += ": it is a " + MachineName(pe.machine) + " library, and this skctl is " + arch;
    return Make("library", Verdict::Problem, found, PutLibraryText(scene.place));
}

}  // namespace skctl::doctor
