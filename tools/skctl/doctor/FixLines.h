#pragma once
// A check's fix as command lines: quoted for a Windows prompt and for a POSIX shell under Wine, so
// that nothing a word holds ends its quoting.
#include "Check.h"

#include <string>

namespace skctl {

// The fix as pasted at a Windows prompt, or run as `cmd /c LINE`: the commands joined by " && ",
// every word quoted where cmd or the program would split or expand it (a % outside the quotes, so
// that cmd expands no %NAME%), the program bare (a line that begins with a quote loses its first and
// last quote to `cmd /c`; one that must be quoted makes the line a group in parentheses). ""
// when a command of the fix runs only on the Unix host, or when WindowsFixLimit gives a reason.
std::string WindowsFix(const Check& check);
// Why no line pasted at a Windows prompt can give the fix's words exactly (a control character, or
// a quote beside a character that cmd acts on); "" when one can.
std::string WindowsFixLimit(const Check& check);
// Why no line of either shell can give them exactly (a control character: a fix is one line); ""
// when one can. It limits the POSIX form alone, and the Windows form with WindowsFixLimit.
std::string OneLineLimit(const Check& check);
// What the POSIX form needs of the shell it is pasted into (a UTF-8 locale for a non-ASCII word);
// "" when nothing.
std::string PosixFixNote(const Check& check);
// The fix as pasted into a POSIX shell under Wine: `wine` before each Windows program, `wine cmd /c`
// before cmd's own commands, and every word that the shell would change in single quotes; "" when
// OneLineLimit gives a reason.
std::string PosixFix(const Check& check);
// The fix as a user reads it: the Windows command line (the POSIX shell's when only that one can do
// it), or else the advice (what to do by hand when no line can carry the words).
std::string FixText(const Check& check);

// A `reg add` command that stores `data` as value `name` of `key`.
FixCommand RegAddCommand(const std::string& key, const std::string& name, const std::string& type,
                         const std::string& data, const std::string& viewSwitch);

}  // namespace skctl
