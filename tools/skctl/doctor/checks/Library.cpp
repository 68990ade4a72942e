// library: SKControl.dll beside skctl loads, and is of skctl's architecture.
#include "doctor/checks/Checks.h"
#include "Architecture.h"
#include "base/Files.h"
#include "doctor/Doctor.h"
#include "doctor/Locations.h"
#include "doctor/MakeCheck.h"

#include "Text.h"

namespace skctl::doctor {

// Passes when the surroundings already hold a loaded library, and otherwise fails with the load
// error, to which it adds the two architectures when the file's own header shows that they differ.
std::optional<Check> Library(const Surroundings& surroundings)
{
    const std::string arch = MachineName(ThisMachine());
    if (surroundings.subject.library)
        return Make("library", Verdict::Pass, Utf8FromWide(surroundings.locations.library) + " loaded, " + arch);
    std::string found = surroundings.subject.loadError;
    PeFacts pe = ReadPeFile(surroundings.locations.library);
    // The machine is compared only when the header was read as valid; with a matching or
    // unreadable file the load error stands alone.
    if (pe.valid && pe.machine != ThisMachine())
        found += ": it is a " + MachineName(pe.machine) + " library, and this skctl is " + arch;
    return Make("library", Verdict::Fail, found, PutLibraryText(surroundings.locations));
}

}  // namespace skctl::doctor
