/*
 * Converts between UTF-16 and 8-bit code pages, reporting whether anything was lost, and finds
 * where text may be cut without splitting a character. The string conversion measures, then fills
 * through the buffer overload, which judges exactness. Byte text is walked from its start through
 * CharacterBytes, because a trail byte can look like a lead byte or an ASCII character; UTF-16
 * needs only a look at the last unit kept.
 */
#include "common/CodePage.h"

namespace {

std::wstring FromCodePage(std::string_view text, UINT codePage)
{
    const int size = ::MultiByteToWideChar(codePage, 0, text.data(), int(text.size()), nullptr, 0);
    if (size <= 0)
        return std::wstring();
    std::wstring wide(std::size_t(size), L'\0');
    ::MultiByteToWideChar(codePage, 0, text.data(), int(text.size()), wide.data(), size);
    return wide;
}

bool IsHighSurrogate(wchar_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }

}  // namespace

bool RefusesBestFitFlags(UINT codePage) noexcept
{
    return codePage == CP_SYMBOL || (codePage >= 50220 && codePage <= 50229) || codePage == 52936 ||
           codePage == 54936 || (codePage >= 57002 && codePage <= 57011) || codePage == CP_UTF7 ||
           codePage == CP_UTF8;
}

int ToCodePageExactly(std::wstring_view text, UINT codePage, char* out, int capacity, bool& exact)
{
    exact = true;
    if (text.empty())
        return 0;
    const bool refusesFlags = RefusesBestFitFlags(codePage);
    BOOL usedDefault = FALSE;
    const int length = ::WideCharToMultiByte(codePage, NoBestFitFlags(codePage), text.data(), int(text.size()), out,
                                             capacity, nullptr, refusesFlags ? nullptr : &usedDefault);
    // The text is not empty here, so zero means failure, a buffer too small included.
    if (length <= 0) {
        exact = false;
        return -1;
    }
    // A lone surrogate sent to UTF-8 becomes U+FFFD, which reads back unequal, so exact turns
    // false.
    exact = refusesFlags ? FromCodePage(std::string_view(out, std::size_t(length)), codePage) == text
                         : usedDefault == FALSE;
    return length;
}

std::string ToCodePageExactly(std::wstring_view text, UINT codePage, bool& exact)
{
    exact = true;
    if (text.empty())
        return std::string();
    const int size = ::WideCharToMultiByte(codePage, NoBestFitFlags(codePage), text.data(), int(text.size()), nullptr,
                                           0, nullptr, nullptr);
    if (size <= 0) {
        exact = false;
        return std::string();
    }
    std::string converted(std::size_t(size), '\0');
    const int length = ToCodePageExactly(text, codePage, converted.data(), size, exact);
    converted.resize(length < 0 ? 0 : std::size_t(length));
    return converted;
}

std::size_t CharacterBytes(std::string_view text, std::size_t at, UINT codePage) noexcept
{
    const auto lead = static_cast<BYTE>(text[at]);
    std::size_t bytes = 1;
    // A stray UTF-8 continuation byte counts as one, so a walk still moves forward.
    if (codePage == CP_UTF8)
        bytes = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    else if (::IsDBCSLeadByteEx(codePage, lead))
        bytes = 2;
    // A sequence that the text ends inside counts as one character of what is left.
    return at + bytes <= text.size() ? bytes : text.size() - at;
}

std::size_t CutBetweenCharacters(std::string_view text, std::size_t limit, UINT codePage) noexcept
{
    if (text.size() <= limit)
        return text.size();
    std::size_t end = 0;
    while (end < text.size()) {
        const std::size_t next = end + CharacterBytes(text, end, codePage);
        // In code page 932 the bytes 41 83 5C with limit 2 reach 1, then 3, so the cut falls at 1.
        if (next > limit)
            break;
        end = next;
    }
    return end;
}

std::size_t CutBetweenCharacters(std::wstring_view text, std::size_t limit) noexcept
{
    if (text.size() <= limit)
        return text.size();
    // The zero test comes first, or limit - 1 would wrap and index outside the text.
    return limit != 0 && IsHighSurrogate(text[limit - 1]) ? limit - 1 : limit;
}
