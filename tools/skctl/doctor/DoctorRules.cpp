#include "DoctorRules.h"

#include "Text.h"

#include "SKControl.h"
#include "SKControlLoader.h"
#include "internal/SKRegistryTypes.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <cwchar>

namespace skctl {

namespace {

WORD ReadWord(const std::vector<unsigned char>& bytes, size_t at)
{
    return static_cast<WORD>(bytes[at] | (bytes[at + 1] << 8));
}

DWORD ReadDword(const std::vector<unsigned char>& bytes, size_t at)
{
    return DWORD(bytes[at]) | DWORD(bytes[at + 1]) << 8 | DWORD(bytes[at + 2]) << 16 | DWORD(bytes[at + 3]) << 24;
}

// REG_SZ-like data as the UTF-16 units it holds (an odd last byte is no unit).
std::wstring UnitsOf(const std::vector<unsigned char>& data)
{
    std::wstring units(data.size() / sizeof(wchar_t), L'\0');
    for (size_t at = 0; at < units.size(); ++at)
        units[at] = wchar_t(data[2 * at] | data[2 * at + 1] << 8);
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
    for (wchar_t c : text)
        if (c < L'0' || c > L'9')
            return false;
    return std::wcstoull(text.c_str(), nullptr, 10) <= 0xFFFFFFFFull;
}

// Quoted for a Windows program's command line: an inner quote escaped, and a closing backslash
// doubled so that it does not escape the closing quote.
std::string WindowsQuoted(const std::string& text)
{
    std::string out = "\"";
    size_t backslashes = 0;
    for (char c : text) {
        if (c == '"') {
            out.append(backslashes + 1, '\\');
            backslashes = 0;
        } else {
            backslashes = c == '\\' ? backslashes + 1 : 0;
        }
        out += c;
    }
    out.append(backslashes, '\\');
    return out + "\"";
}

// cmd at a prompt expands %NAME% of a defined variable also inside quotes. Each % is therefore
// written outside the quotes and followed by a quote ("x"%"TEMP"%"y"): every name that cmd could
// read between two % then begins with a quote, which no variable's name does. The program still
// reads one word, x%TEMP%y.
std::string PercentSafeQuoted(const std::string& word)
{
    std::string out;
    size_t start = 0;
    for (size_t percent = word.find('%'); percent != std::string::npos; percent = word.find('%', start)) {
        out += WindowsQuoted(word.substr(start, percent - start)) + "%";
        start = percent + 1;
    }
    return out + WindowsQuoted(word.substr(start));
}

// A word as cmd passes it on: quoted when it holds a space, a character cmd acts on, or a path.
std::string WindowsWord(const std::string& word)
{
    if (word.find('%') != std::string::npos)
        return PercentSafeQuoted(word);
    return word.empty() || word.find_first_of(" \t\"&|<>^()!,;=\\") != std::string::npos ? WindowsQuoted(word)
                                                                                       : word;
}

// cmd tells its own quotes by counting them, and does not know the program's \" for a quote in a
// word: from a word holding a quote on, cmd may see inside quotes what is outside them and the
// other way round, in that word and in every word after it. A line holding a quote and a character
// that cmd acts on outside quotes (in any word, or the && between commands) then reaches the
// program changed, or runs as another command.
bool CmdActsOn(const std::string& line) { return line.find_first_of("&|<>^%()") != std::string::npos; }

// A control character (a line break, a tab, ...) would split a fix over lines or change it on the
// way: no command line carries it exactly.
bool HoldsControlCharacter(const std::string& word)
{
    for (char c : word)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            return true;
    return false;
}

// A word for a message: each control character as an escape (\n, \t, \xNN), so that the message
// stays on its line.
std::string Printable(const std::string& word)
{
    std::string out;
    for (char c : word) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (c == '\n')
            out += "\\n";
        else if (c == '\r')
            out += "\\r";
        else if (c == '\t')
            out += "\\t";
        else if (u < 0x20 || u == 0x7F) {
            char hex[8];
            std::snprintf(hex, sizeof(hex), "\\x%02X", u);
            out += hex;
        } else
            out += c;
    }
    return out;
}

// Why no line of either shell gives the fix's words exactly; "" when one can.
std::string OneLineLimit(const Check& check)
{
    for (const FixCommand& command : check.commands)
        for (const std::string& word : command.words)
            if (HoldsControlCharacter(word))
                return "no command line carries \"" + Printable(word) +
                       "\" exactly: it holds a control character (a line break, a tab), which would split the "
                       "fix over lines or change it";
    return "";
}

// The Windows form of one command. A line that begins with a quote loses its first and last quote
// to `cmd /c`, so the program, a path that needs no quotes, stands bare.
std::string WindowsCommand(const FixCommand& command)
{
    std::string line;
    for (size_t i = 0; i < command.words.size(); ++i) {
        const std::string& word = command.words[i];
        const bool bare = i == 0 && !word.empty() && word.find_first_of(" \t\"&|<>^()!,;=%") == std::string::npos;
        line += (line.empty() ? "" : " ") + (bare ? word : WindowsWord(word));
    }
    return line;
}

// The commands of the fix as one line for cmd, whatever cmd would make of it.
std::string WindowsLine(const Check& check)
{
    std::string line;
    for (const FixCommand& command : check.commands)
        line += (line.empty() ? "" : " && ") + WindowsCommand(command);
    // A program that needs its quotes would begin the line with one: the line is a group instead.
    return !line.empty() && line[0] == '"' ? "(" + line + ")" : line;
}

bool IsAscii(const std::string& word)
{
    for (char c : word)
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    return true;
}

// A word as a POSIX shell passes it on: in single quotes unless it is plain.
std::string PosixWord(const std::string& word)
{
    static const char PLAIN[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_@%+=:,./-";
    if (!word.empty() && word.find_first_not_of(PLAIN) == std::string::npos)
        return word;
    std::string out = "'";
    for (char c : word)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

std::string JoinWords(const std::vector<std::string>& words, std::string (*quote)(const std::string&))
{
    std::string line;
    for (const std::string& word : words)
        line += (line.empty() ? "" : " ") + quote(word);
    return line;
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
    return library.causeKnown ? ": " + CauseSaid(library.cause, library.systemCode) : ", and gives no cause";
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

// The library's causes that the stored value's own form gives, and a `reg add` mends.
bool FormIsTheCause(const LibraryRead& library)
{
    return library.causeKnown &&
           (library.cause == SKCONTROL_CAUSE_SETTING_MISSING || library.cause == SKCONTROL_CAUSE_SETTING_TYPE ||
            library.cause == SKCONTROL_CAUSE_SETTING_TOO_LONG);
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

// A value's name as a REGEDIT5 file quotes it.
std::wstring RegFileEscaped(const std::wstring& text)
{
    std::wstring out;
    for (wchar_t c : text)
        out += c == L'\\' || c == L'"' ? std::wstring{L'\\', c} : std::wstring(1, c);
    return out;
}

// Writes the fix of `check`, which stores `data` as text setting `name`: a `reg add`, or, for a
// text that no command line carries, the import of a .reg file that `regFile` receives.
void SetTextFix(Check& check, const std::string& name, const std::wstring& data, const std::string& key,
                const std::string& viewSwitch, SettingRegFile* regFile)
{
    if (!NeedsRegFile(data)) {
        check.commands = {RegAddCommand(key, name, "REG_SZ", Utf8FromWide(data), viewSwitch)};
        return;
    }
    if (!regFile || regFile->path.empty()) {
        check.fix = "store the text with regedit: it holds a character that no command line carries";
        return;
    }
    regFile->bytes = RegFileBytes(key, name, data);
    check.found += "; the text holds a character that no command line carries (a line break, a tab), so the fix "
                   "imports it from \"" + regFile->path + "\", which the doctor wrote";
    check.commands = {FixCommand{{"reg", "import", regFile->path, viewSwitch}}};
}

}  // namespace

const char* VerdictName(Verdict verdict)
{
    switch (verdict) {
    case Verdict::Ok: return "ok";
    case Verdict::Warning: return "warning";
    case Verdict::Problem: return "problem";
    }
    return "problem";
}

PeFacts ReadPeFacts(const std::vector<unsigned char>& head)
{
    PeFacts facts;
    if (head.size() < 0x40 || head[0] != 'M' || head[1] != 'Z')
        return facts;
    DWORD pe = ReadDword(head, 0x3C);
    // Signature, file header (20 bytes), then the optional header up to its Subsystem at 68.
    if (pe > head.size() || head.size() - pe < 24 + 70 || std::memcmp(&head[pe], "PE\0\0", 4) != 0)
        return facts;
    facts.machine = ReadWord(head, pe + 4);
    facts.dll = (ReadWord(head, pe + 22) & IMAGE_FILE_DLL) != 0;
    WORD magic = ReadWord(head, pe + 24);
    if (magic != IMAGE_NT_OPTIONAL_HDR32_MAGIC && magic != IMAGE_NT_OPTIONAL_HDR64_MAGIC)
        return facts;
    facts.subsystem = ReadWord(head, pe + 24 + 68);  // the same offset in PE32 and PE32+
    facts.valid = true;
    return facts;
}

std::string MachineName(WORD machine)
{
    switch (machine) {
    case IMAGE_FILE_MACHINE_I386: return "32-bit (x86)";
    case IMAGE_FILE_MACHINE_AMD64: return "64-bit (x64)";
    case 0xAA64: return "64-bit (ARM64)";
    }
    char buf[16];
    std::snprintf(buf, sizeof(buf), "machine 0x%04X", machine);
    return buf;
}

WORD ThisMachine() { return sizeof(void*) == 8 ? IMAGE_FILE_MACHINE_AMD64 : IMAGE_FILE_MACHINE_I386; }

std::string RegistryTypeName(DWORD type)
{
    const char* name = skregistry::TypeName(type);
    return name ? name : "type " + std::to_string(type);
}

FixCommand RegAddCommand(const std::string& key, const std::string& name, const std::string& type,
                         const std::string& data, const std::string& viewSwitch)
{
    return FixCommand{{"reg", "add", key, "/v", name, "/t", type, "/d", data, "/f", viewSwitch}};
}

std::string WindowsFixLimit(const Check& check)
{
    const std::string oneLine = OneLineLimit(check);
    if (!oneLine.empty())
        return oneLine;
    const std::string line = WindowsLine(check);
    for (const FixCommand& command : check.commands)
        for (const std::string& word : command.words)
            if (word.find('"') != std::string::npos && CmdActsOn(line))
                return "no Windows prompt form: cmd cannot take " + word +
                       " literally (a quote in a line that holds a character that cmd acts on)";
    return "";
}

std::string PosixFixLimit(const Check& check) { return OneLineLimit(check); }

std::string PosixFixNote(const Check& check)
{
    for (const FixCommand& command : check.commands)
        for (const std::string& word : command.words)
            if (!IsAscii(word))
                return "the POSIX form names a non-ASCII path or text: run it under a UTF-8 locale (LC_ALL=C.UTF-8), "
                       "without which Wine cannot pass the name";
    return "";
}

std::string WindowsFix(const Check& check)
{
    for (const FixCommand& command : check.commands)
        if (command.runs == FixCommand::Runs::UnixHost)
            return "";
    return WindowsFixLimit(check).empty() ? WindowsLine(check) : "";
}

std::string PosixFix(const Check& check)
{
    if (!PosixFixLimit(check).empty())
        return "";
    std::string line;
    for (const FixCommand& command : check.commands) {
        const char* runner = command.runs == FixCommand::Runs::Program      ? "wine "
                             : command.runs == FixCommand::Runs::CmdBuiltin ? "wine cmd /c "
                                                                            : "";
        line += (line.empty() ? "" : " && ") + std::string(runner) + JoinWords(command.words, PosixWord);
    }
    return line;
}

std::string FixText(const Check& check)
{
    if (check.commands.empty())
        return check.fix;
    std::string windows = WindowsFix(check);
    if (!windows.empty())
        return windows;
    std::string posix = PosixFix(check);
    if (!posix.empty())
        return posix;
    return check.fix.empty() ? "set it by hand (regedit): " + PosixFixLimit(check) : check.fix;
}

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

std::string CauseSaid(int cause, unsigned systemCode)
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
    const std::string stored = RegistryTypeName(value.type) + " of " + Bytes(value.data.size());
    if (value.type == REG_DWORD && value.data.size() == sizeof(DWORD))
        return stored + ": " + std::to_string(ReadDword(value.data, 0));
    if (!IsTextType(value.type) || value.data.empty())
        return stored;
    const std::wstring units = UnitsOf(value.data);
    const size_t length = TextOf(value.data).size();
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

Check JudgeSetting(const std::string& name, bool isText, const StoredValue& value, const LibraryReads& reads,
                   const std::string& key, const std::string& viewSwitch, const std::string& shipped,
                   SettingRegFile* regFile)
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
    if (ansi.read || library.read || (library.causeKnown && library.cause == SKCONTROL_CAUSE_SETTING_CODE_PAGE)) {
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
    check.verdict = missing ? Verdict::Warning : Verdict::Problem;
    if (!FormIsTheCause(library))
        return check;
    std::wstring data;
    const bool meant = !missing && MeaningOf(value, isText, data);
    if (!meant && shipped.empty()) {
        check.commands = {RegAddCommand(key, name, isText ? "REG_SZ" : "REG_DWORD",
                                        isText ? "<text of at most " + Bytes(MAX_TEXT_UNITS) + ">" : "<number>",
                                        viewSwitch)};
        return check;
    }
    if (!meant)
        data = WideFromUtf8(shipped);
    if (isText)
        SetTextFix(check, name, data, key, viewSwitch, regFile);
    else
        check.commands = {RegAddCommand(key, name, "REG_DWORD", Utf8FromWide(data), viewSwitch)};
    return check;
}

}  // namespace skctl
