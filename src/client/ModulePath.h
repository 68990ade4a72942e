#pragma once
// Splitting the library's own file name into the folder the client is launched from.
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
