#include "doctor/CheckRun.h"

#include "base/Thrown.h"

namespace skctl::doctor {

std::vector<Check> RunChecks(const std::vector<CheckCall>& calls)
{
    std::vector<Check> checks;
    for (const CheckCall& call : calls) {
        std::optional<Check> made;
        RunGuarded([&made, &call] { made = call.make(); },
                   [&made, &call](const std::string& thrown) {
                       made = Check();
                       made->id = call.id;
                       made->verdict = Verdict::Fail;
                       made->found = "the check stopped inside skctl on " + thrown;
                       made->fix = "report this to skctl's developers, with the line above";
                   });
        if (made)
            checks.push_back(std::move(*made));
    }
    return checks;
}

}  // namespace skctl::doctor
