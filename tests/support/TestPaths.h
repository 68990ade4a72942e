#pragma once
#include <string>

namespace sktest {
// The folder of the running test program, with its trailing backslash; the build's bin folder,
// which also holds SKControl.dll and the sample programs.
std::string ExeFolder();
}  // namespace sktest
