#include "SettingVerdict.h"

#include "Architecture.h"
#include "FixLines.h"
#include "SettingsFile.h"
#include "Text.h"

#include "SKControl.h"
#include "SKControlLoader.h"
#include "internal/SKRegistryTypes.h"

#include <algorithm>
#include <cstdio>
#include <cwchar>
#include <optional>

namespace skctl {

namespace {

// REG_SZ-like data as the UTF-16 units it holds (an odd last byte is no unit).
std::wstring UnitsOf(const std::vector<unsigned char>& data)
{
    std::wstring units(data.size() / sizeof(wchar_t), L'\0');
    for (size_t at = 0; at < units.size(); ++at)
        units[at] = wchar_t(ReadWord(data, 2 * at));
    return units;
}

// The text of REG_SZ-like data: up to its first zero, or all of it when it has none.
std::wstring TextOf(const std::vector<unsigned char>& data)
{
    std::wstring units = UnitsOf(data);
    return units.substr(0, units.find(L'\0'));
}

bool AllDigits(const std::wstring& text)
{
    if (text.empty() || text.size() > 10)
        return false;
    if (std::any_of(text.begin(), text.end(), [](wchar_t c) { return c < L'0' || c > L'9'; }))
        return false;
    return std::wcstoull(text.c_str(), nullptr, 10) <= 0xFFFFFFFFull;
}

// The longest text the library's buffer holds with its zero: bytes of ANSI text for
// SKControlGetParam, UTF-16 characters for SKControlGetParamW.
constexpr size_t MAX_TEXT_UNITS = SKCONTROL_TEXT_BUFFER_SIZE - 1;

std::string Bytes(size_t count) { return std::to_string(count) + (count == 1 ? " byte" : " bytes"); }

std::string Characters(size_t count)
{
    return std::to_string(count) + (count == 1 ? " UTF-16 character" : " UTF-16 characters");
}

bool IsTextType(DWORD type) { return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ; }

const char* const ANSI_READ = "SKControlGetParam";

const char* const WIDE_READ = "SKControlGetParamW";

std::string CauseOfRead(const LibraryRead& library)
{
    return library.causeKnown ? ": " + CauseWithCode(library.cause, library.systemCode) : ", and gives no cause";
}

// What the library said of its reads: once when both kinds of host get the same, else each.
std::string LibrarySaid(const LibraryReads& reads)
{
    const LibraryRead& ansi = reads.ansi;
    const LibraryRead& wide = reads.wide;
    const bool same = !reads.wideMade || (ansi.read == wide.read && ansi.causeKnown == wide.causeKnown &&
                                          (!ansi.causeKnown || ansi.cause == wide.cause));
    if (same)
        return ansi.read ? "the library reads it" : "the library does not read it" + CauseOfRead(ansi);
    auto said = [](const char* exportName, const LibraryRead& read) {
        return std::string(exportName) + (read.read ? " reads it" : " does not read it" + CauseOfRead(read));
    };
    // The read that succeeds first, so that the failure's cause ends the text.
    return ansi.read ? said(ANSI_READ, ansi) + ", " + said(WIDE_READ, wide)
                     : said(WIDE_READ, wide) + ", " + said(ANSI_READ, ansi);
}

// How the fix of a read that failed for a cause is written.
enum class FixOfCause {
    StoredForm,  // the stored value's own form is the cause: a `reg add` of the right form mends it
    OtherRead,   // only one kind of host's read fails for it: advice that keeps the value
    CauseHelp,   // what the library's table says helps against the cause
};

// The causes of the settings: the library's table numbers its causes in groups of ten by what
// failed (the call itself, the settings, the client, the device query), and those of the
// settings are 10 to 19. Each of them has its fix chosen here; any other cause of a failed read
// (an argument, memory, a process that ends) takes the table's help.
constexpr bool IsSettingsCause(int cause) { return cause >= 10 && cause <= 19; }

enum class SettingsCause {
    SETTINGS_KEY = SKCONTROL_CAUSE_SETTINGS_KEY,
    SETTING_MISSING = SKCONTROL_CAUSE_SETTING_MISSING,
    SETTING_TYPE = SKCONTROL_CAUSE_SETTING_TYPE,
    SETTING_TOO_LONG = SKCONTROL_CAUSE_SETTING_TOO_LONG,
    SETTING_READ = SKCONTROL_CAUSE_SETTING_READ,
    SETTING_CODE_PAGE = SKCONTROL_CAUSE_SETTING_CODE_PAGE,
    SETTING_KIND = SKCONTROL_CAUSE_SETTING_KIND,
    BUFFER_TOO_SMALL = SKCONTROL_CAUSE_BUFFER_TOO_SMALL,
};

// The fix of each settings cause. The switch has no default (-Werror=switch): a new enumerator
// does not build until its fix is chosen. None for a number that is no enumerator.
constexpr std::optional<FixOfCause> FixOfSettingsCause(SettingsCause cause)
{
    switch (cause) {
    case SettingsCause::SETTING_MISSING:
    case SettingsCause::SETTING_TYPE:
    case SettingsCause::SETTING_TOO_LONG: return FixOfCause::StoredForm;
    case SettingsCause::SETTING_CODE_PAGE: return FixOfCause::OtherRead;
    case SettingsCause::SETTINGS_KEY:
    case SettingsCause::SETTING_READ:
    case SettingsCause::SETTING_KIND:
    case SettingsCause::BUFFER_TOO_SMALL: return FixOfCause::CauseHelp;
    }
    return std::nullopt;
}

// Every settings cause of the library's table is an enumerator, so a new one does not build until
// it is added above and its fix chosen; a cause of another group needs nothing here.
#define SKCTL_SETTINGS_CAUSE_HAS_FIX(number, NAME, system, meaning)                                          \
    static_assert(!IsSettingsCause(number) || FixOfSettingsCause(static_cast<SettingsCause>(number)).has_value(), \
                  "the settings cause " #NAME " has no fix in the doctor's verdict: add it to SettingsCause");
SKCONTROL_CAUSES(SKCTL_SETTINGS_CAUSE_HAS_FIX)
#undef SKCTL_SETTINGS_CAUSE_HAS_FIX

FixOfCause FixFor(int cause)
{
    const std::optional<FixOfCause> fix =
        IsSettingsCause(cause) ? FixOfSettingsCause(static_cast<SettingsCause>(cause)) : std::nullopt;
    // Another group's cause, or a settings cause of a newer library than skctl: its help says so.
    return fix.value_or(FixOfCause::CauseHelp);
}

// What the stored value means in the form the setting wants: for a text the UTF-16 text that
// SKControlGetParamW reads whole, for a number its digits; none when it means nothing of that kind,
// or more than the library can read.
bool MeaningOf(const StoredValue& value, bool isText, std::wstring& data)
{
    if (value.status != ERROR_SUCCESS)
        return false;
    if (value.type == REG_DWORD && value.data.size() == sizeof(DWORD)) {
        data = std::to_wstring(ReadDword(value.data, 0));
        return true;
    }
    if (!IsTextType(value.type))
        return false;
    const std::wstring text = TextOf(value.data);
    if (!isText) {
        if (value.type != REG_MULTI_SZ && AllDigits(text))
            data = text;
        return !data.empty();
    }
    if (value.type == REG_MULTI_SZ) {
        // One text can hold every string of a multi-string only side by side: none is dropped.
        const std::wstring units = UnitsOf(value.data);
        std::wstring joined;
        for (size_t at = 0; at < units.size() && units[at] != L'\0';) {
            const size_t end = std::min(units.find(L'\0', at), units.size());
            joined += (joined.empty() ? L"" : L" ") + units.substr(at, end - at);
            at = end + 1;
        }
        if (joined.empty() || joined.size() > MAX_TEXT_UNITS)
            return false;
        data = joined;
        return true;
    }
    if (text.size() > MAX_TEXT_UNITS)
        return false;
    data = text;
    return true;
}

// A fix step that stores `data` as setting `name`: a text, or the digits of a number.
FixStep StoreStep(const std::string& name, bool isText, const std::wstring& data, const std::wstring& key, REGSAM view)
{
    FixStep step;
    step.does = isText ? FixStep::Does::SetText : FixStep::Does::SetNumber;
    step.key = key;
    step.view = view;
    step.name = WideFromUtf8(name);
    if (isText)
        step.text = data;
    else
        step.number = DWORD(std::wcstoul(data.c_str(), nullptr, 10));
    return step;
}

// The name of a registry type ("REG_EXPAND_SZ"), or its number.
std::string RegistryTypeName(DWORD type)
{
    const char* name = skregistry::TypeName(type);
    return name ? name : "type " + std::to_string(type);
}

}  // namespace

std::string CauseWithCode(int cause, unsigned systemCode)
{
    std::string said = skcontrol::CauseName(cause);
    if (systemCode == 0)
        return said;
    if (!skcontrol::CauseCarriesHresult(cause))
        return said + " (error " + std::to_string(systemCode) + ")";
    char code[16];
    std::snprintf(code, sizeof(code), "0x%08X", systemCode);
    return said + " (" + code + ")";
}

std::string DescribeStored(const StoredValue& value)
{
    if (value.status == ERROR_FILE_NOT_FOUND)
        return "missing";
    if (value.status != ERROR_SUCCESS)
        return "the registry does not give it (error " + std::to_string(value.status) + ")";
    std::string stored = RegistryTypeName(value.type) + " of " + Bytes(value.data.size());
    if (value.type == REG_DWORD && value.data.size() == sizeof(DWORD))
        return stored + ": " + std::to_string(ReadDword(value.data, 0));
    if (!IsTextType(value.type) || value.data.empty())
        return stored;
    const std::wstring units = UnitsOf(value.data);
    const size_t length = std::min(units.find(L'\0'), units.size());
    // A last byte that makes no whole UTF-16 character is no part of any text.
    const std::string odd = value.data.size() % 2 ? ", and 1 byte that is no whole character" : "";
    if (length == units.size())
        return stored + ": a text of " + Characters(length) + " without its zero" + odd;
    if (length + 1 == units.size())
        return stored + ": a text of " + Characters(length) + " and its zero" + odd;
    const std::string after = Bytes(value.data.size() - (length + 1) * sizeof(wchar_t)) + " after that zero";
    // A multi-string holds texts one after another; any other text ends at its first zero.
    if (value.type == REG_MULTI_SZ)
        return stored + ": a first text of " + Characters(length) + ", and " + after;
    return stored + ": a text of " + Characters(length) + " up to its first zero, and " + after +
           ", which are no part of the text";
}

Check JudgeSetting(const std::string& name, bool isText, const StoredValue& value, const LibraryReads& reads,
                   const std::wstring& key, REGSAM view, const std::string& shipped)
{
    Check check;
    check.id = "settings." + name;
    check.found = DescribeStored(value) + "; " + LibrarySaid(reads);
    const LibraryRead& ansi = reads.ansi;
    // The UTF-16 read's cause, when it was made, is the value's own: no code page comes into it.
    const LibraryRead& library = reads.wideMade ? reads.wide : reads.ansi;
    if (ansi.read && library.read)
        return check;
    check.verdict = Verdict::Warning;
    // The value is read by one kind of host: it is kept, and the other kind is told what it can do.
    if (ansi.read || library.read || (library.causeKnown && FixFor(library.cause) == FixOfCause::OtherRead)) {
        const LibraryRead& failed = ansi.read ? library : ansi;
        if (!ansi.read && failed.causeKnown && failed.cause == SKCONTROL_CAUSE_SETTING_CODE_PAGE)
            check.fix = "store a text that the ANSI code page holds, or read the setting in the host with "
                        "SKControlGetParamW, which gives the text exactly";
        else if (!ansi.read && failed.causeKnown && failed.cause == SKCONTROL_CAUSE_SETTING_TOO_LONG)
            check.fix = "store a text of at most " + Bytes(MAX_TEXT_UNITS) + " in the ANSI code page, or read the "
                        "setting in the host with SKControlGetParamW, which reads up to " +
                        Characters(MAX_TEXT_UNITS);
        else
            check.fix = std::string("read the setting in the host with ") + (ansi.read ? ANSI_READ : WIDE_READ) +
                        ", which reads it";
        return check;
    }
    const bool missing = library.causeKnown && library.cause == SKCONTROL_CAUSE_SETTING_MISSING;
    check.verdict = missing ? Verdict::Warning : Verdict::Fail;
    if (!library.causeKnown) {
        check.fix = "use a library that says why it did not read the setting (see library.causes), then run the "
                    "doctor again";
        return check;
    }
    if (FixFor(library.cause) != FixOfCause::StoredForm) {
        const std::string help = skcontrol::CauseHelp(library.cause);
        check.fix = help.empty() ? "the library's cause " + std::to_string(library.cause) +
                                       " is not in skctl's table of causes: use the skctl of the same bundle"
                                 : help;
        return check;
    }
    std::wstring data;
    const bool meant = !missing && MeaningOf(value, isText, data);
    if (!meant && shipped.empty()) {
        // No value is known to store: a person chooses it.
        check.fix = "store " + name + " by hand (regedit) as " + (isText ? "REG_SZ, a text of at most " +
                                                                            Characters(MAX_TEXT_UNITS)
                                                                      : std::string("REG_DWORD, a number")) +
                    ", in " + KeyName(HKEY_LOCAL_MACHINE, key) + " of the " + ViewName(view) +
                    " view; or put the shipped " SKCTL_SETTINGS_FILE " in share\\SKControl\\ beside the programs' "
                    "folder, and the doctor fixes it from there";
        return check;
    }
    if (!meant)
        data = WideFromUtf8(shipped);
    check.steps = {StoreStep(name, isText, data, key, view)};
    return check;
}

}  // namespace skctl
