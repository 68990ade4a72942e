#pragma once
// Text between UTF-16 and an 8-bit code page, never by best fit: a look-alike (a fullwidth x that
// becomes x, a yen sign that becomes a backslash) could name another file or change a setting's
// meaning, so a character that the code page lacks becomes its default character and is reported.
// And cutting 8-bit or UTF-16 text only between two characters.
#include <windows.h>

#include <cstddef>
#include <string>
#include <string_view>

// Code pages whose conversion refuses WC_NO_BEST_FIT_CHARS and the used-default flag
// (ERROR_INVALID_FLAGS or ERROR_INVALID_PARAMETER): the symbol page, ISO-2022, HZ, GB18030,
// ISCII, UTF-7 and UTF-8. Their exactness is checked by converting back.
bool RefusesBestFitFlags(UINT codePage) noexcept;

// The WideCharToMultiByte flags that convert to codePage without best fit, where it takes them.
inline DWORD NoBestFitFlags(UINT codePage) noexcept
{
    return RefusesBestFitFlags(codePage) ? 0 : WC_NO_BEST_FIT_CHARS;
}

// `text` converted to `codePage` without best fit into out[0..capacity): its length, or -1 when
// it does not fit (or the system cannot convert it), and then `exact` is false. `exact` says
// whether every character came through as itself: none became the default character.
int ToCodePageExactly(std::wstring_view text, UINT codePage, char* out, int capacity, bool& exact);
// The same, into a string of the length it needs.
std::string ToCodePageExactly(std::wstring_view text, UINT codePage, bool& exact);

// The bytes of the character of `text` (8-bit text in `codePage`) that starts at `at`: two for a
// lead byte in a double-byte code page, up to four for UTF-8; never more than the text holds.
std::size_t CharacterBytes(std::string_view text, std::size_t at, UINT codePage) noexcept;

// The longest start of `text` of at most `limit` bytes that ends between two characters.
std::size_t CutBetweenCharacters(std::string_view text, std::size_t limit, UINT codePage) noexcept;
// The longest start of `text` of at most `limit` UTF-16 units that does not end inside a
// surrogate pair.
std::size_t CutBetweenCharacters(std::wstring_view text, std::size_t limit) noexcept;
