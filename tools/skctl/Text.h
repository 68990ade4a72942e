#pragma once
// skctl's text inside the program is UTF-8. Paths become UTF-16 at the system calls that take them
// (so a folder the ANSI code page cannot name still works), and the library's texts, which are ANSI,
// are converted on arrival. Output converts once more, at the edge (Session and Output).
#include <windows.h>

#include <string>
#include <string_view>

namespace skctl {

inline std::wstring WideFrom(std::string_view text, unsigned codePage)
{
    if (text.empty())
        return std::wstring();
    int length = MultiByteToWideChar(codePage, 0, text.data(), int(text.size()), nullptr, 0);
    std::wstring out(length > 0 ? size_t(length) : 0, L'\0');
    if (length > 0)
        MultiByteToWideChar(codePage, 0, text.data(), int(text.size()), out.data(), length);
    return out;
}

// "?" stands for what `codePage` cannot hold.
inline std::string NarrowFrom(std::wstring_view text, unsigned codePage)
{
    if (text.empty())
        return std::string();
    int length = WideCharToMultiByte(codePage, 0, text.data(), int(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(length > 0 ? size_t(length) : 0, '\0');
    if (length > 0)
        WideCharToMultiByte(codePage, 0, text.data(), int(text.size()), out.data(), length, nullptr, nullptr);
    return out;
}

// UTF-8 has no form for a lone half of a surrogate pair (a registry text may hold one): it is
// written as the three bytes that the same rule gives any other unit (ED A0 80 to ED BF BF, as
// WTF-8 does), so that it comes back whole and JSON escapes it exactly.
inline std::string Utf8FromWide(std::wstring_view wide)
{
    std::string out;
    size_t start = 0;
    for (size_t at = 0; at < wide.size(); ++at) {
        const unsigned unit = wide[at];
        const bool high = unit >= 0xD800 && unit < 0xDC00, low = unit >= 0xDC00 && unit < 0xE000;
        if (high && at + 1 < wide.size() && wide[at + 1] >= 0xDC00 && wide[at + 1] < 0xE000) {
            ++at;
            continue;
        }
        if (!high && !low)
            continue;
        out += NarrowFrom(wide.substr(start, at - start), CP_UTF8);
        out += {char(0xE0 | (unit >> 12)), char(0x80 | ((unit >> 6) & 0x3F)), char(0x80 | (unit & 0x3F))};
        start = at + 1;
    }
    return out + NarrowFrom(wide.substr(start), CP_UTF8);
}

// The UTF-16 text of UTF-8 as Utf8FromWide writes it, a lone half of a surrogate pair included.
inline std::wstring WideFromUtf8(std::string_view utf8)
{
    std::wstring out;
    size_t start = 0;
    for (size_t at = 0; at + 2 < utf8.size(); ++at) {
        const unsigned char lead = static_cast<unsigned char>(utf8[at]), second = static_cast<unsigned char>(utf8[at + 1]),
                            third = static_cast<unsigned char>(utf8[at + 2]);
        if (lead != 0xED || second < 0xA0 || second > 0xBF || (third & 0xC0) != 0x80)
            continue;
        out += WideFrom(utf8.substr(start, at - start), CP_UTF8);
        out += wchar_t(0xD000 | ((second & 0x3F) << 6) | (third & 0x3F));
        at += 2;
        start = at + 1;
    }
    return out + WideFrom(utf8.substr(start), CP_UTF8);
}
// A text of the library (or of any ANSI call) in skctl's own form.
inline std::string Utf8FromAnsi(std::string_view ansi) { return Utf8FromWide(WideFrom(ansi, CP_ACP)); }

inline bool IsUtf8(std::string_view text)
{
    return text.empty() ||
           MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), int(text.size()), nullptr, 0) > 0;
}

// A line of piped input in skctl's own form. A pipe does not say its code page: a line that is valid
// UTF-8 is taken as UTF-8 (what shells and editors write today), any other in `fallbackCodePage`
// (the ANSI code page, which older Windows programs write).
inline std::string Utf8FromInputLine(std::string_view line, unsigned fallbackCodePage)
{
    if (IsUtf8(line))
        return std::string(line);
    return NarrowFrom(WideFrom(line, fallbackCodePage), CP_UTF8);
}

// True when `text` converts to code page `cp` and back without loss: no character replaced by the
// default one, none by a best-fit look-alike.
inline bool FitsCodePage(std::wstring_view text, unsigned cp) { return WideFrom(NarrowFrom(text, cp), cp) == text; }

// The folder of a path, with its closing separator (a backslash or a slash, as given); "" for a
// bare file name.
inline std::wstring FolderOf(const std::wstring& path) { return path.substr(0, path.find_last_of(L"\\/") + 1); }
inline std::string FolderOf(const std::string& path) { return path.substr(0, path.find_last_of("\\/") + 1); }

}  // namespace skctl
