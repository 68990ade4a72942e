#pragma once
// One check of the doctor's: its verdict, what it found, and the commands or advice that fix it.
#include "Verdict.h"

#include <string>
#include <vector>

namespace skctl {

// One command of a fix, word by word, the program first.
struct FixCommand {
    enum class Runs {
        Program,     // a Windows program (reg, regsvr32)
        CmdBuiltin,  // a command of cmd itself (copy)
        UnixHost,    // a program of the Unix host that runs Wine (wineserver): not at a Windows prompt
    };
    std::vector<std::string> words;
    Runs runs = Runs::Program;
};

// One check's outcome: what was looked at, what was found, and what fixes it. Texts are UTF-8.
struct Check {
    std::string id;  // "settings.Branding"
    Verdict verdict = Verdict::Pass;  // shown in DOCTOR_WORDS; never Skipped
    std::string found;
    std::vector<FixCommand> commands;  // the fix, run one after the other
    std::string fix;                   // what to do when no command does it ("" when there is nothing to fix)
};

}  // namespace skctl
