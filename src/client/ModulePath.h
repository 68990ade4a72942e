#pragma once
// Splitting the library's own file name into the folder the client is launched from, and choosing
// which form of that name (ANSI or UTF-16) the launch may use.
#include "common/CodePage.h"
#include "internal/SKClientProtocol.h"

#include <windows.h>

#include <cstddef>
#include <string>
#include <string_view>

// Length of the folder part of `path` (8-bit text in `codePage`): up to and including its last
// backslash, or 0 when it holds none. The text is walked as multibyte text, so in a double-byte
// code page a trail byte 0x5C is part of its character and no separator.
std::size_t DirectoryLength(std::string_view path, UINT codePage);

// The folder part of `path` (see DirectoryLength); empty when the path holds no backslash.
std::string DirectoryOf(std::string_view path, UINT codePage);
// The folder part of a UTF-16 path: up to and including its last backslash; empty without one.
std::wstring DirectoryOf(std::wstring_view path);

// The form of the library's own path that the client's path is built from (declared with the
// tools' view of the protocol, whose doctor judges the library's path by the same decision).
using ClientPathForm = skclient::ClientPathForm;

// Decides from the two forms of the library's path, as GetModuleFileNameW and GetModuleFileNameA
// gave them into buffers of MAX_PATH characters (a form that filled its buffer was cut short),
// and the ANSI code page the system converted in. The ANSI path is used exactly when it is
// complete and the UTF-16 path converts to it byte for byte without best fit; any other ANSI path
// (cut short, or naming a look-alike) gives way to the UTF-16 path when that one is complete.
ClientPathForm ChooseClientPathForm(std::wstring_view widePath, std::string_view ansiPath, UINT codePage);
