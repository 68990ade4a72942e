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


// The checks as skctl shows them. Texts are UTF-8.
struct DoctorReport {
    int problems = 0;
    int warnings = 0;
    std::string summary;  // "1 problem, 0 warnings"
    std::string lines;    // "\n  verdict  id: found" for each check, its fix on the lines below
    std::string json;     // the array of the checks
    // The fix command lines alone, in the order of the checks, each line once (two checks may need
    // the same command): for a Windows prompt (`cmd /s /c "LINE"`, or `cmd /c LINE`) and for a POSIX
    // shell under Wine. Every word of a line is quoted as data: nothing it holds ends its quoting,
    // and no line holds a control character.
    std::vector<std::string> windowsFixLines;
    std::vector<std::string> posixFixLines;
    // For each form, "check: what to do" of each check whose fix no line of that form gives.
    std::vector<std::string> windowsByHand;
    std::vector<std::string> posixByHand;
};

// `underWine` adds to each fix the form to paste into a POSIX shell.
DoctorReport ReportDoctor(const std::vector<Check>& checks, bool underWine);

}  // namespace skctl
