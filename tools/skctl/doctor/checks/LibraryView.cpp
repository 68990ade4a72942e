// library.view: the registry view that a library of this architecture reads.
#include "doctor/checks/Checks.h"
#include "Architecture.h"
#include "doctor/MakeCheck.h"

namespace skctl::doctor {

std::optional<Check> LibraryView(const Surroundings& surroundings)
{
    const Views& views = surroundings.views;
    return Make("library.view", Verdict::Pass,
                "a " + MachineName(ThisMachine()) + " library reads the " + views.ownName + " registry view" +
                    (views.otherExists && !THIS_IS_64_BIT
                         ? " (HKLM\\SOFTWARE\\WOW6432Node\\...; reg needs /reg:32, COM the 32-bit regsvr32)"
                         : ""));
}

}  // namespace skctl::doctor
