#pragma once
// The system's one-line text for an error code, as the library's failure texts give it (line ends
// and a trailing full stop's spaces removed), for skctl to say a system error in the same words.
#include <windows.h>

#include <cstddef>

// The text in out[0..size); empty when the system has none. Returns its length.
std::size_t SystemMessageText(DWORD code, char* out, std::size_t size) noexcept;
std::size_t SystemMessageText(DWORD code, wchar_t* out, std::size_t size) noexcept;
