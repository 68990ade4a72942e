#pragma once
// `doctor --fix`: each step of a fix made through the Windows API with exact values: no shell, no
// temporary file and no code page between the doctor and the registry.
#include "Check.h"

#include <string>

namespace skctl {

// Makes the step: "" when done, else why not (the system's error, or the program's exit code).
std::string ApplyStep(const FixStep& step);

// This process runs elevated (its token's TokenElevation), as writing machine-wide needs.
bool RunningElevated();

}  // namespace skctl
