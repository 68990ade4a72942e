#pragma once
// `skctl doctor`: the environment as the library meets it in this process (its architecture, its
// registry view, the client beside it, the device manager registered for it), check by check.
#include "SettingVerdict.h"
#include "base/Wine.h"

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

namespace skctl {

struct DoctorSubject {
    std::string libraryPath;     // where skctl loads the library from (UTF-8)
    HMODULE library = nullptr;   // the library, when it loaded
    std::string loadError;       // why it did not (UTF-8)
    bool tellsCauses = false;    // it has SKControlGetLastFailure
    bool tellsVersion = false;   // it has SKControlGetVersion, which gave `version`
    unsigned version = 0;        // as SKCONTROL_VERSION_NUMBER makes it
    std::function<Check()> liveQuery;  // asks the device manager through the library
    std::vector<DWORD> heldClients;    // the client processes that the session holds
    // Reads setting `id` through the library as each kind of host does (SKControlGetParam, and for a
    // text SKControlGetParamW, each followed by SKControlGetLastFailure).
    std::function<LibraryReads(int id)> readSetting;
};

std::vector<Check> RunDoctor(const DoctorSubject& subject);

// One step of `doctor --fix`, as it was made (or, in a dry run, would be).
struct MadeStep {
    std::string check;  // the id of the check it fixes
    FixStep step;
    std::string error;  // why it failed; "" when made
};

// What `doctor --fix` did.
struct FixRecord {
    bool dryRun = false;
    // Not elevated: the checks whose fixes write machine-wide. Nothing was written then.
    std::vector<std::string> needElevation;
    std::vector<MadeStep> steps;
};

// `doctor --fix`: makes the steps of every check's fix, in the order of the checks and each step
// once, through the Windows API; then the checks that could not be made before those fixes (what
// they look at was not there) are made, and their fixes made too. Gives the checks made after all
// the fixes. With `dryRun`, or when fixes write machine-wide and this process is not elevated, it
// writes nothing and gives the checks as they are.
std::vector<Check> FixDoctor(const DoctorSubject& subject, bool dryRun, FixRecord& record);


// The checks as skctl shows them. Texts are UTF-8.
struct DoctorReport {
    int problems = 0;
    int warnings = 0;
    std::string summary;  // "1 problem, 0 warnings"
    std::string lines;    // "\n  verdict  id: found" for each check, its fix on the line below
    std::string json;     // the array of the checks
};

DoctorReport ReportDoctor(const std::vector<Check>& checks);

}  // namespace skctl
