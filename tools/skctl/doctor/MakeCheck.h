#pragma once
// What the doctor's checks share to make a check: the check itself, and the words that show what
// it found (a quoted value, a path, a folder).
#include "Check.h"

#include <string>
#include <vector>

namespace skctl::doctor {

std::string Quote(const std::string& text);
std::string Shown(const std::wstring& path);
// A folder for a command line, without the closing backslash that would escape its quote.
std::string FolderWord(const std::wstring& folder);

Check Make(const std::string& id, Verdict verdict, std::string found, std::string fix = "");
Check Make(const std::string& id, Verdict verdict, std::string found, std::vector<FixStep> steps);

}  // namespace skctl::doctor
