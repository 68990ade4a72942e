#pragma once
// The doctor's .reg files: reading the shipped settings file, and writing the file that carries a
// text no command line carries.
#include <map>
#include <string>

namespace skctl {

// The values of a REGEDIT4 settings file (ANSI text, as the shipped one is), by name: a dword as
// its decimal number, a text as it stands. Other kinds of value are left out.
std::map<std::string, std::string> ReadSettingsFile(const std::string& text);

// True when a text holds what no command line carries exactly: a control character (a line break,
// a tab), or half of a surrogate pair.
bool NeedsRegFile(const std::wstring& text);

// A REGEDIT5 file (UTF-16 with its byte-order mark, as reg import takes it) that stores `text` as
// the REG_SZ value `name` of `key` ("HKLM\..."), the text's data as hex(1) so that every character
// of it, a line break too, arrives exactly.
std::string RegFileBytes(const std::string& key, const std::string& name, const std::wstring& text);

}  // namespace skctl
