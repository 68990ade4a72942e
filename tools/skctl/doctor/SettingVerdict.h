#pragma once
// The doctor's verdict on one stored setting, from what the registry holds and what the library's
// reads of it gave, and the fix for each cause of a failed read.
#include "Check.h"
#include "StoredValue.h"

#include <windows.h>

#include <string>
#include <vector>

namespace skctl {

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
std::string CauseWithCode(int cause, unsigned systemCode = 0);

// What the registry holds for one setting, in the units it holds it: its type and size in bytes as
// stored (a text's in UTF-16) and, for text types, where the text ends, in UTF-16 characters. A
// text ends at its first zero; the bytes after that zero are said to be no part of it.
std::string DescribeStored(const StoredValue& value);

// The check of one setting: what is stored (DescribeStored), and what the library's reads of it
// gave, whose outcome is the verdict: ok when every kind of host reads it; a warning when one kind
// does and the other does not (a text that only SKControlGetParamW reads, such as one that the ANSI
// code page cannot hold), or when the value is missing; any other failure a problem. The fix is
// written from what is stored when the library's cause is the value's form (missing, of another
// type, too long): a step that stores in `key` (below HKLM) of registry view `view` what the
// stored value means where it can (a number stored as text, a text before an inner zero, a text of
// at most 259 UTF-16 characters, each UTF-16 unit as it is), else `shipped`, the value of the
// shipped settings file; with neither, what to store by hand. A text that only one kind of host
// reads gets advice: its value is kept.
Check JudgeSetting(const std::string& name, bool isText, const StoredValue& value, const LibraryReads& reads,
                   const std::wstring& key, REGSAM view, const std::string& shipped = "");

}  // namespace skctl
