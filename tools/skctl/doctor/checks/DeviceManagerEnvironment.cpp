// devicemanager.environment: the fault the environment tells the sample device manager is one it knows.
#include "doctor/checks/Checks.h"
#include "doctor/MakeCheck.h"
#include "doctor/SettingVerdict.h"

#include "SampleDoubles.h"

#include "SKControl.h"

namespace skctl::doctor {

// The sample device manager refuses to be created while told a fault it does not know. None when
// nothing tells it anything.
std::optional<Check> DeviceManagerEnvironment(const Surroundings&)
{
    const DoubleInstructions told = SampleDeviceManagerInstructions();
    if (told.variable.empty())
        return std::nullopt;
    if (told.problem.empty())
        return Make("devicemanager.environment", Verdict::Pass, told.told);
    return Make("devicemanager.environment", Verdict::Warning,
                told.problem + ": the sample device manager refuses to be created, and every device query fails (" +
                    CauseWithCode(SKCONTROL_CAUSE_DEVICE_MANAGER_CREATE) + ")",
                "give " + told.variable + " a fault that the sample device manager knows, or unset it, where the "
                "host is started (the device manager reads the environment of the host that loads it)");
}

}  // namespace skctl::doctor
