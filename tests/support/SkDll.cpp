/*
 * Builds the default library path from ExeFolder() and hands each path, narrow or UTF-16, to the
 * loader.
 */
#include "support/SkDll.h"

#include "support/TestPaths.h"

namespace sktest {

std::string SkDll::DefaultPath() { return ExeFolder() + "SKControl.dll"; }

SkDll::SkDll() : SkDll(DefaultPath()) {}

SkDll::SkDll(const std::string& path) : m_library(path) {}

SkDll::SkDll(const std::wstring& path) : m_library(path, ToAnsi(path)) {}

}  // namespace sktest
