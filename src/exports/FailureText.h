#pragma once
// The one-line description of a failure, composed only when the host asks for it, into a buffer
// of the caller's: nothing here allocates or throws.
#include "common/Result.h"

#include <cstddef>
#include <string_view>

// The registry view this build of the library reads: "32-bit" or "64-bit".
const char* RegistryViewName() noexcept;

// Writes the description of `failure` into out[0..size), zero-terminated and cut to size - 1
// bytes (size must be at least 1); systemText is the system's text for its code, empty when there
// is none. Returns the length written.
std::size_t ComposeFailureText(const sk::Result& failure, std::string_view systemText, char* out,
                               std::size_t size) noexcept;

// The system's one-line text for code (line ends and a trailing full stop's spaces removed) in
// out[0..size); empty when the system has none. Returns its length.
std::size_t SystemMessageText(DWORD code, char* out, std::size_t size) noexcept;
