#pragma once
// One check of the doctor's: its verdict, what it found, and the steps or advice that fix it.
#include "Verdict.h"

#include <windows.h>

#include <string>
#include <vector>

namespace skctl {

// One step of a fix, as `doctor --fix` makes it through the Windows API with exact values, and as
// the report shows it for a person to type at a Windows prompt.
struct FixStep {
    enum class Does {
        SetText,       // `text` as the REG_SZ value `name` of `key` (RegSetValueExW, every UTF-16 unit as it is)
        SetNumber,     // `number` as the REG_DWORD value `name` of `key`
        DeleteKey,     // `key` and everything below it (RegDeleteTreeW)
        CopyKey,       // `key` of the other registry view into `view` (RegCopyTreeW)
        ImportFile,    // reg.exe import `file` into `view` (CreateProcessW with an argument vector, no cmd)
        Register,      // regsvr32 /s `file` of `view` (the bundle's own device manager, never a registered path)
        EndProcesses,  // TerminateProcess of each of `pids`
    };
    Does does = Does::SetText;
    HKEY root = HKEY_LOCAL_MACHINE;
    std::wstring key;   // below `root`
    REGSAM view = 0;    // KEY_WOW64_32KEY or KEY_WOW64_64KEY; 0 for a key that no view redirects
    std::wstring name;  // the value's
    std::wstring text;  // SetText's data
    DWORD number = 0;   // SetNumber's data
    std::wstring file;  // ImportFile's and Register's
    std::vector<unsigned long> pids;
};

// One check's outcome: what was looked at, what was found, and what fixes it. Texts are UTF-8.
struct Check {
    std::string id;  // "settings.Branding"
    Verdict verdict = Verdict::Pass;  // shown in DOCTOR_WORDS; never Skipped
    std::string found;
    std::vector<FixStep> steps;  // the fix, made one after the other
    std::string fix;             // what to do by hand: with no steps, the whole fix; with steps, what follows them
};

}  // namespace skctl
