#pragma once
// The one-line description of a failure, composed only when the host asks for it, into a buffer
// of the caller's: nothing here allocates or throws.
#include "common/Result.h"
#include "internal/SKSystemText.h"

#include <cstddef>
#include <string_view>

// The registry view this build of the library reads: "32-bit" or "64-bit".
const char* RegistryViewName() noexcept;

// Writes the description of `failure` into out[0..size), zero-terminated and cut to size - 1
// characters, never inside one (size must be at least 1): as text in `codePage` (the ANSI code
// page), where a UTF-16 subject that the code page lacks characters of shows its default
// character, or as UTF-16, which shows every subject exactly. systemText is the system's text for
// its code in the same form, empty when there is none. Returns the length written.
std::size_t ComposeFailureText(const sk::Result& failure, std::string_view systemText, char* out, std::size_t size,
                               UINT codePage) noexcept;
std::size_t ComposeFailureText(const sk::Result& failure, std::wstring_view systemText, wchar_t* out,
                               std::size_t size, UINT codePage) noexcept;

// The description of `failure` as SKControlGetLastFailure (char, in the ANSI code page) and
// SKControlGetLastFailureW (wchar_t) give it: composed with the system's text for its code, in
// fixed buffers, so nothing allocates and nothing can fail but the system's text, which is then
// left out. Returns the length written (size must be at least 1).
std::size_t DescribeFailure(const sk::Result& failure, char* out, std::size_t size) noexcept;
std::size_t DescribeFailure(const sk::Result& failure, wchar_t* out, std::size_t size) noexcept;

// SystemMessageText, the system's one-line text for a code, is shared with skctl.
