#pragma once
// What `skctl doctor` concludes from what it found: pure functions of their inputs, so that every
// verdict can be tried without building the environment that gives it.
#include <windows.h>

#include <map>
#include <string>
#include <vector>

namespace skctl {

enum class Verdict { Ok, Warning, Problem };

const char* VerdictName(Verdict verdict);  // "ok", "warning", "problem"

// One command of a fix, word by word, the program first.
struct FixCommand {
    enum class Runs {
        Program,     // a Windows program (reg, regsvr32)
        CmdBuiltin,  // a command of cmd itself (copy)
        UnixHost,    // a program of the Unix host that runs Wine (wineserver): not at a Windows prompt
    };
    std::vector<std::string> words;
    Runs runs = Runs::Program;
};

// One check's outcome: what was looked at, what was found, and what fixes it. Texts are UTF-8.
struct Check {
    std::string id;  // "settings.Branding"
    Verdict verdict = Verdict::Ok;
    std::string found;
    std::vector<FixCommand> commands;  // the fix, run one after the other
    std::string fix;                   // what to do when no command does it ("" when there is nothing to fix)
};

// The fix as pasted at a Windows prompt, or run as `cmd /c LINE`: the commands joined by " && ",
// every word quoted where cmd or the program would split or expand it (a % outside the quotes, so
// that cmd expands no %NAME%), the program bare (a line that begins with a quote loses its first and
// last quote to `cmd /c`; one that must be quoted makes the line a group in parentheses). ""
// when a command of the fix runs only on the Unix host, or when WindowsFixLimit gives a reason.
std::string WindowsFix(const Check& check);
// Why no line pasted at a Windows prompt can give the fix's words exactly (a control character, or
// a quote beside a character that cmd acts on); "" when one can.
std::string WindowsFixLimit(const Check& check);
// Why no line of a POSIX shell can give them exactly (a control character: a fix is one line); ""
// when one can.
std::string PosixFixLimit(const Check& check);
// What the POSIX form needs of the shell it is pasted into (a UTF-8 locale for a non-ASCII word);
// "" when nothing.
std::string PosixFixNote(const Check& check);
// The fix as pasted into a POSIX shell under Wine: `wine` before each Windows program, `wine cmd /c`
// before cmd's own commands, and every word that the shell would change in single quotes; "" when
// PosixFixLimit gives a reason.
std::string PosixFix(const Check& check);
// The fix as a user reads it: the Windows command line (the POSIX shell's when only that one can do
// it), or else the advice (what to do by hand when no line can carry the words).
std::string FixText(const Check& check);

// The facts of a Windows program or DLL that the library depends on, from its first bytes.
struct PeFacts {
    bool valid = false;  // an MZ header leading to a PE header
    WORD machine = 0;    // IMAGE_FILE_MACHINE_*
    WORD subsystem = 0;  // IMAGE_SUBSYSTEM_*
    bool dll = false;
};

PeFacts ReadPeFacts(const std::vector<unsigned char>& head);

// "32-bit (x86)", "64-bit (x64)", "ARM64", or the number in hex.
std::string MachineName(WORD machine);

// The machine of this process's own build.
WORD ThisMachine();

// The name of a registry type ("REG_EXPAND_SZ"), or its number.
std::string RegistryTypeName(DWORD type);

// A `reg add` command that stores `data` as value `name` of `key`.
FixCommand RegAddCommand(const std::string& key, const std::string& name, const std::string& type,
                         const std::string& data, const std::string& viewSwitch);

// One stored setting as RegQueryValueExW gave it: the data as stored, a text in UTF-16.
struct StoredValue {
    LONG status = ERROR_SUCCESS;  // of the query: ERROR_FILE_NOT_FOUND when missing
    DWORD type = REG_NONE;
    std::vector<unsigned char> data;
};

// The values of a REGEDIT4 settings file (ANSI text, as the shipped one is), by name: a dword as
// its decimal number, a text as it stands. Other kinds of value are left out.
std::map<std::string, std::string> ReadSettingsFile(const std::string& text);

// What the library's own read of one setting gave: SKControlGetParam, then SKControlGetLastFailure.
struct LibraryRead {
    bool read = false;        // SKControlGetParam returned 0
    bool causeKnown = false;  // it did not, and SKControlGetLastFailure said why
    int cause = 0;
    unsigned systemCode = 0;
};

// What the library's reads of one setting gave, as the two kinds of host make them: SKControlGetParam
// (ANSI text, as the bundle's example host reads) and, for a text, SKControlGetParamW (UTF-16). A
// number reads the same through both, so only `ansi` is made for it; `wideMade` is false then, and
// when the library lacks SKControlGetParamW.
struct LibraryReads {
    LibraryRead ansi;
    bool wideMade = false;
    LibraryRead wide;
};

// A cause as the doctor names it: its name from the library's table of causes, and the system code
// behind it when there is one ("SETTING_MISSING (error 2)", "DEVICE_MANAGER_CREATE (0x80040154)").
std::string CauseSaid(int cause, unsigned systemCode = 0);

// What the registry holds for one setting, in the units it holds it: its type and size in bytes as
// stored (a text's in UTF-16) and, for text types, where the text ends, in UTF-16 characters. A
// text ends at its first zero; the bytes after that zero are said to be no part of it.
std::string DescribeStored(const StoredValue& value);

// True when a text holds what no command line carries exactly: a control character (a line break,
// a tab), or half of a surrogate pair.
bool NeedsRegFile(const std::wstring& text);

// A REGEDIT5 file (UTF-16 with its byte-order mark, as reg import takes it) that stores `text` as
// the REG_SZ value `name` of `key` ("HKLM\..."), the text's data as hex(1) so that every character
// of it, a line break too, arrives exactly.
std::string RegFileBytes(const std::string& key, const std::string& name, const std::wstring& text);

// Where the fix of a text that no command line carries (NeedsRegFile) puts its .reg file, and what
// the doctor then writes there ("" when the fix needs no file).
struct SettingRegFile {
    std::string path;  // UTF-8
    std::string bytes;
};

// The check of one setting: what is stored (DescribeStored), and what the library's reads of it
// gave, whose outcome is the verdict: ok when every kind of host reads it; a warning when one kind
// does and the other does not (a text that only SKControlGetParamW reads, such as one that the ANSI
// code page cannot hold), or when the value is missing; any other failure a problem. The fix is
// written from what is stored when the library's cause is the value's form (missing, of another
// type, too long): a `reg add` of `key` (`viewSwitch` the reg switch of the library's view) that
// keeps what the stored value means where it can (a number stored as text, a text before an inner
// zero, a text of at most 259 UTF-16 characters), else `shipped`, the value of the shipped settings
// file ("" when there is no such file: the fix then shows a placeholder). A text that no command
// line carries goes through `regFile`: the fix imports the file whose bytes it sets (with no
// regFile it gets advice). A text that only one kind of host reads gets advice: its value is kept.
Check JudgeSetting(const std::string& name, bool isText, const StoredValue& value, const LibraryReads& reads,
                   const std::string& key, const std::string& viewSwitch, const std::string& shipped = "",
                   SettingRegFile* regFile = nullptr);

}  // namespace skctl
