/*
 * Reports what the environment tells the two sample doubles, by asking the doubles' own checks and
 * tables. Each function reads its variables anew at every call, gives the problem when a value is
 * not accepted, and otherwise describes the instructions in words.
 */
#include "SampleDoubles.h"

#include "Text.h"

#include "SampleClientBehaviour.h"
#include "SampleDeviceManagerFaults.h"

#include <windows.h>

namespace skctl {

namespace {

// The variable that a double's problem names: the text's first word.
std::string VariableOf(const std::string& problem) { return problem.substr(0, problem.find(' ')); }

}  // namespace

DoubleInstructions SampleClientInstructions()
{
    const std::string mode = sample::EnvironmentValue("SKARLO_MODE");
    const std::string script = sample::EnvironmentValue("SKARLO_SCRIPT");
    const std::string blockMs = sample::EnvironmentValue("SKARLO_BLOCK_MS");
    DoubleInstructions told;
    told.problem = Utf8FromAnsi(sample::ClientBehaviourProblem(mode, script, blockMs));
    if (!told.problem.empty()) {
        told.variable = VariableOf(told.problem);
        return told;
    }
    if (!script.empty()) {
        std::vector<sample::WindowScript> windows;
        std::string unused;
        // The check above has already accepted this script, so the parse serves to count the
        // windows and its error text is ignored.
        sample::ParseClientScript(script, windows, unused);
        told.variable = "SKARLO_SCRIPT";
        told.told = "SKARLO_SCRIPT \"" + Utf8FromAnsi(script) + "\": a script of " + std::to_string(windows.size()) +
                    (windows.size() == 1 ? " window" : " windows") + (mode.empty() ? "" : ", in place of SKARLO_MODE");
    } else if (!mode.empty()) {
        told.variable = "SKARLO_MODE";
        // The row found is read without a null check, which relies on ClientBehaviourProblem
        // reporting a mode that is not in CLIENT_MODES.
        told.told = "SKARLO_MODE \"" + mode + "\": the sample client " +
                    std::string(sample::FindByName(sample::CLIENT_MODES, mode)->meaning);
    }
    if (!blockMs.empty()) {
        // The block time can accompany a script or a mode, and the variable already named then
        // stays.
        told.variable = told.variable.empty() ? "SKARLO_BLOCK_MS" : told.variable;
        told.told += (told.told.empty() ? "" : "; ") + std::string("SKARLO_BLOCK_MS ") + blockMs + " ms";
    }
    return told;
}

DoubleInstructions SampleDeviceManagerInstructions()
{
    const std::string fault = sample::EnvironmentValue("DEVICE_MANAGER_FAULT");
    DoubleInstructions told;
    if (fault.empty())
        return told;
    told.variable = "DEVICE_MANAGER_FAULT";
    told.problem = Utf8FromAnsi(sample::DeviceManagerFaultProblem(fault));
    if (told.problem.empty())
        told.told = "DEVICE_MANAGER_FAULT \"" + fault + "\": the sample device manager: " +
                    std::string(sample::FindByName(sample::DEVICE_MANAGER_FAULT_ROWS, fault)->meaning);
    return told;
}

}  // namespace skctl
