// library.version: the loaded library is of skctl's own release.
#include "doctor/checks/Checks.h"
#include "doctor/Doctor.h"
#include "doctor/MakeCheck.h"

#include "TextRules.h"

#include "SKControl.h"

namespace skctl::doctor {

// skctl knows the library of the header it was built with; another release may differ in what it
// does and says, so the doctor's own findings may not hold for it.
std::optional<Check> LibraryVersion(const Surroundings& surroundings)
{
    if (!surroundings.subject.library)
        return std::nullopt;
    const unsigned own = SKCONTROL_VERSION_NUMBER(SKCONTROL_VERSION_MAJOR, SKCONTROL_VERSION_MINOR,
                                                  SKCONTROL_VERSION_PATCH);
    const std::string fix = "put the SKControl.dll of this skctl's release (" SKCONTROL_VERSION ") in " +
                            Quote(FolderWord(surroundings.locations.libraryFolder)) +
                            ", or run the skctl of the library's release (bin\\ of its bundle)";
    if (!surroundings.subject.tellsVersion)
        return Make("library.version", Verdict::Warning,
                    "the library lacks SKControlGetVersion: it is of a release older than this skctl (" SKCONTROL_VERSION
                    ")",
                    fix);
    const unsigned loaded = surroundings.subject.version;
    if (loaded != own)
        return Make("library.version", Verdict::Warning,
                    "the library is " + VersionText(loaded) + ", " + (loaded < own ? "older" : "newer") +
                        " than this skctl (" SKCONTROL_VERSION "): skctl's checks and texts are those of " SKCONTROL_VERSION,
                    fix);
    return Make("library.version", Verdict::Pass, "the library is " + VersionText(loaded) + ", as this skctl");
}

}  // namespace skctl::doctor
