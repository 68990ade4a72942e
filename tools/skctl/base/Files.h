#pragma once
// The facts of files and paths that the session, the doctor and the conformance checks share:
// full paths, reading a file's head, a module's path, and the PE facts of a program file. Paths are
// UTF-16, as the system holds them.
#include "Architecture.h"

#include <windows.h>

#include <string>

namespace skctl {

// A path made absolute, with "..\" resolved; the path itself when the system cannot make it.
std::wstring FullPath(const std::wstring& path);
// Two paths that name one file by their full forms (case ignored); never two empty ones.
bool SamePath(const std::wstring& a, const std::wstring& b);
// Up to `limit` bytes of a file from its start; none when it cannot be read.
std::string ReadFileHead(const std::wstring& path, DWORD limit);
// A small file whole (a settings file): up to 1 MiB.
std::string ReadWholeFile(const std::wstring& path);
// The file of a loaded module (null: this program).
std::wstring ModulePathW(HMODULE module);
bool FileExists(const std::wstring& path);  // a file, not a folder
bool IsFolder(const std::wstring& path);
// The PE facts of a program or DLL file (not valid when it cannot be read or is none).
PeFacts ReadPeFile(const std::wstring& path);

}  // namespace skctl
