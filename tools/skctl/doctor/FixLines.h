#pragma once
// A check's fix as the report shows it: the line for a person to type at a Windows prompt, exact
// when typed there, or, where no such line stores exactly what `doctor --fix` does, a pointer to
// `doctor --fix` and why.
#include "Check.h"

#include <string>
#include <vector>

namespace skctl {

// A step's program and arguments, word by word, as typed at a Windows prompt ("reg", "add", ...);
// none for a step that no program makes (CopyKey). ImportFile and Register are run from these words.
std::vector<std::wstring> StepWords(const FixStep& step);

// The fix as typed at a Windows prompt, or run as `cmd /c LINE`: the steps' commands joined by
// " && ", every word quoted where cmd or the program would split or expand it (a % outside the
// quotes, so that cmd expands no %NAME%), the program bare (a line that begins with a quote loses
// its first and last quote to `cmd /c`). "" when WindowsFixLimit gives a reason.
std::string WindowsFix(const Check& check);
// Why no line typed at a Windows prompt stores exactly what the steps store: a step that no program
// makes, a character that no command line carries (a control character, half of a surrogate pair),
// a `!` (which cmd expands under delayed expansion), or a quote in a line that holds a character
// that cmd acts on (cmd counts quotes, so from the quote on it changes the rest of the line). ""
// when a line does.
std::string WindowsFixLimit(const Check& check);
// The fix as a person reads it: the Windows line, else `skctl doctor --fix` and why no line is
// given; then what is left to do by hand. "" when there is nothing to fix.
std::string FixText(const Check& check);

// What a step does, in words, as `doctor --fix` reports it; control characters of a text shown as
// the report shows them.
std::string StepText(const FixStep& step);
// The step writes machine-wide (HKLM): only an elevated process may make it.
bool NeedsElevation(const FixStep& step);

// The regsvr32 of this process's registry view (on 64-bit Windows the 32-bit one for a 32-bit skctl).
std::wstring Regsvr32();
// The registry view's switch of reg.exe ("/reg:32"); "" for a key that no view redirects.
std::string ViewSwitch(REGSAM view);
// "32-bit", "64-bit".
std::string ViewName(REGSAM view);
// "HKLM\..." or "HKCU\...".
std::string KeyName(HKEY root, const std::wstring& key);

}  // namespace skctl
