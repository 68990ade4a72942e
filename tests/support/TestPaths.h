#pragma once
#include <windows.h>

#include <string>

namespace sktest {
// The folder of `module` (null: the running program), with its trailing backslash, as ANSI text.
// Found in the UTF-16 path, where no trail byte of a double-byte character can pass for a backslash.
std::string ModuleFolder(HMODULE module);
// The folder of the running test program: the build's bin folder, which also holds SKControl.dll
// and the sample programs.
inline std::string ExeFolder() { return ModuleFolder(nullptr); }
}  // namespace sktest
