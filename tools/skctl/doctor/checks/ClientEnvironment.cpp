// client.environment: what the environment tells the sample client is something it knows.
#include "doctor/checks/Checks.h"
#include "doctor/MakeCheck.h"

#include "SampleDoubles.h"

namespace skctl::doctor {

// The sample client refuses a mode or script step it does not know: it ends before any window, so
// every start fails. None when nothing tells it anything.
std::optional<Check> ClientEnvironment(const Surroundings&)
{
    const DoubleInstructions told = SampleClientInstructions();
    if (told.variable.empty())
        return std::nullopt;
    if (told.problem.empty())
        return Make("client.environment", Verdict::Pass, told.told);
    return Make("client.environment", Verdict::Warning,
                told.problem + ": the sample client ends at once, before any window, and every start fails",
                "give " + told.variable + " a value that the sample client knows, or unset it, where the host is "
                "started (the client inherits the host's environment)");
}

}  // namespace skctl::doctor
