#include "RegFiles.h"

#include "Text.h"

#include <cstdlib>
#include <cwchar>

namespace skctl {

namespace {

// A value's name as a REGEDIT5 file quotes it.
std::wstring RegFileEscaped(const std::wstring& text)
{
    std::wstring out;
    for (wchar_t c : text)
        out += c == L'\\' || c == L'"' ? std::wstring{L'\\', c} : std::wstring(1, c);
    return out;
}

}  // namespace

std::map<std::string, std::string> ReadSettingsFile(const std::string& text)
{
    std::map<std::string, std::string> values;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        start = end == std::string::npos ? text.size() : end + 1;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        size_t nameEnd = line.find("\"=");
        if (line.size() < 4 || line[0] != '"' || nameEnd == std::string::npos)
            continue;
        const std::string name = line.substr(1, nameEnd - 1);
        const std::string data = line.substr(nameEnd + 2);
        const std::string dword = "dword:";
        if (data.compare(0, dword.size(), dword) == 0 && data.size() == dword.size() + 8 &&
            data.find_first_not_of("0123456789abcdefABCDEF", dword.size()) == std::string::npos) {
            values[name] = std::to_string(std::strtoul(data.c_str() + dword.size(), nullptr, 16));
        } else if (data.size() >= 2 && data.front() == '"' && data.back() == '"') {
            std::string unescaped;
            for (size_t i = 1; i + 1 < data.size(); ++i)
                unescaped += data[i] == '\\' && i + 2 < data.size() ? data[++i] : data[i];
            values[name] = unescaped;
        }
    }
    return values;
}

bool NeedsRegFile(const std::wstring& text)
{
    for (size_t at = 0; at < text.size(); ++at) {
        const wchar_t c = text[at];
        const bool high = c >= 0xD800 && c < 0xDC00, low = c >= 0xDC00 && c < 0xE000;
        const bool paired = high && at + 1 < text.size() && text[at + 1] >= 0xDC00 && text[at + 1] < 0xE000;
        if (c < 0x20 || c == 0x7F || (high && !paired) || (low && (at == 0 || text[at - 1] < 0xD800 || text[at - 1] >= 0xDC00)))
            return true;
    }
    return false;
}

std::string RegFileBytes(const std::string& key, const std::string& name, const std::wstring& text)
{
    const std::string machine = "HKLM\\";
    const std::wstring root = key.compare(0, machine.size(), machine) == 0
                                  ? L"HKEY_LOCAL_MACHINE\\" + WideFromUtf8(key.substr(machine.size()))
                                  : WideFromUtf8(key);
    std::wstring file = L"Windows Registry Editor Version 5.00\r\n\r\n[" + root + L"]\r\n\"" +
                        RegFileEscaped(WideFromUtf8(name)) + L"\"=hex(1):";
    // Each unit as two bytes, lowest first, and the closing zero; a line is continued before it
    // grows past regedit's width.
    std::wstring units = text + L'\0';
    size_t column = file.size() - file.rfind(L'\n') - 1;
    for (size_t at = 0; at < units.size(); ++at) {
        for (int shift : {0, 8}) {
            wchar_t hex[4];
            std::swprintf(hex, 4, L"%02x", unsigned(units[at] >> shift) & 0xFFu);
            const bool last = at + 1 == units.size() && shift == 8;
            file += hex + std::wstring(last ? L"" : L",");
            column += 3;
            if (!last && column > 76) {
                file += L"\\\r\n  ";
                column = 2;
            }
        }
    }
    file += L"\r\n";
    std::string bytes = "\xFF\xFE";
    for (wchar_t c : file) {
        bytes += char(c & 0xFF);
        bytes += char((c >> 8) & 0xFF);
    }
    return bytes;
}

}  // namespace skctl
