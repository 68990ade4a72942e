#include "FixLines.h"

#include "Architecture.h"
#include "TextRules.h"
#include "Text.h"
#include "base/StopCommand.h"
#include "base/WindowsQuoting.h"

#include <algorithm>
#include <cstdio>
#include <iterator>

namespace skctl {

namespace {

// cmd tells its own quotes by counting them, and does not know the program's \" for a quote in a
// word: from a word holding a quote on, cmd may see inside quotes what is outside them and the
// other way round, in that word and in every word after it. A line holding a quote and a character
// that cmd acts on outside quotes (in any word, or the && between commands) then reaches the
// program changed, or runs as another command.
bool CmdActsOn(const std::string& line) { return line.find_first_of("&|<>^%()") != std::string::npos; }

// A character that no command line carries as it is: a control character splits the line or is
// changed on the way.
bool IsControl(wchar_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

bool IsHighSurrogate(wchar_t c) { return c >= 0xD800 && c < 0xDC00; }
bool IsLowSurrogate(wchar_t c) { return c >= 0xDC00 && c < 0xE000; }

// The unit at `at` is half of a surrogate pair without its other half.
bool LoneSurrogateAt(const std::wstring& text, size_t at)
{
    const wchar_t c = text[at];
    if (IsHighSurrogate(c))
        return at + 1 >= text.size() || !IsLowSurrogate(text[at + 1]);
    return IsLowSurrogate(c) && (at == 0 || !IsHighSurrogate(text[at - 1]));
}

std::string CodePoint(unsigned unit)
{
    char text[16];
    std::snprintf(text, sizeof(text), "U+%04X", unit);
    return text;
}

// A text for the report: each control character and each lone half of a surrogate pair as
// <U+XXXX>, so that it stays on its line and says what is stored.
std::string Shown(const std::wstring& text) { return ShowControlCharacters(Utf8FromWide(text), true); }

// Why no command line carries `word` exactly; "" when one does.
std::string WordLimit(const std::wstring& word)
{
    for (size_t at = 0; at < word.size(); ++at) {
        if (LoneSurrogateAt(word, at))
            return "\"" + Shown(word) + "\" holds half of a surrogate pair (" + CodePoint(word[at]) +
                   "), which no command line carries";
        if (IsControl(word[at]))
            return "\"" + Shown(word) + "\" holds a control character (" + CodePoint(word[at]) +
                   "), which no command line carries as it is";
        if (word[at] == L'!')
            return "\"" + Shown(word) + "\" holds a !, which cmd expands under delayed expansion (cmd /v:on)";
    }
    return "";
}

// The Windows form of one step's command.
std::string StepCommand(const FixStep& step)
{
    const std::vector<std::wstring> wide = StepWords(step);
    std::vector<std::string> words;
    std::transform(wide.begin(), wide.end(), std::back_inserter(words),
                   [](const std::wstring& word) { return Utf8FromWide(word); });
    return WindowsCommand(words);
}

std::string WindowsLine(const Check& check)
{
    std::string line;
    for (const FixStep& step : check.steps)
        line += (line.empty() ? "" : " && ") + StepCommand(step);
    // A program that needs its quotes would begin the line with one: the line is a group instead.
    return !line.empty() && line[0] == '"' ? "(" + line + ")" : line;
}

std::wstring RootName(const HKEY__* root) { return root == HKEY_CURRENT_USER ? L"HKCU\\" : L"HKLM\\"; }

std::wstring SystemProgram(const wchar_t* name)
{
    wchar_t folder[MAX_PATH] = {};
    const UINT length = !THIS_IS_64_BIT && Is64BitWindows() ? GetSystemWow64DirectoryW(folder, MAX_PATH)
                                                            : GetSystemDirectoryW(folder, MAX_PATH);
    return (length > 0 && length < MAX_PATH ? std::wstring(folder) + L"\\" : std::wstring()) + name;
}

std::string ViewText(REGSAM view) { return view == 0 ? "" : " (" + ViewName(view) + " view)"; }

}  // namespace

std::wstring Regsvr32() { return SystemProgram(L"regsvr32.exe"); }

std::string ViewSwitch(REGSAM view)
{
    return view == KEY_WOW64_64KEY ? "/reg:64" : view == KEY_WOW64_32KEY ? "/reg:32" : "";
}

std::string ViewName(REGSAM view) { return BitnessName(view == KEY_WOW64_64KEY); }

std::string KeyName(HKEY root, const std::wstring& key) { return Utf8FromWide(RootName(root) + key); }

std::vector<std::wstring> StepWords(const FixStep& step)
{
    std::vector<std::wstring> words;
    const std::wstring key = RootName(step.root) + step.key;
    switch (step.does) {
    case FixStep::Does::SetText:
        words = {L"reg", L"add", key, L"/v", step.name, L"/t", L"REG_SZ", L"/d", step.text, L"/f"};
        break;
    case FixStep::Does::SetNumber:
        words = {L"reg", L"add", key, L"/v", step.name, L"/t", L"REG_DWORD", L"/d", std::to_wstring(step.number), L"/f"};
        break;
    case FixStep::Does::DeleteKey: words = {L"reg", L"delete", key, L"/f"}; break;
    case FixStep::Does::CopyKey: return words;
    case FixStep::Does::ImportFile: words = {L"reg", L"import", step.file}; break;
    case FixStep::Does::Register: return {Regsvr32(), L"/s", step.file};
    case FixStep::Does::EndProcesses: {
        const std::vector<std::string> stop = StopWords(step.pids);
        std::transform(stop.begin(), stop.end(), std::back_inserter(words),
                       [](const std::string& word) { return WideFromUtf8(word); });
        return words;
    }
    }
    if (step.view != 0)
        words.push_back(WideFromUtf8(ViewSwitch(step.view)));
    return words;
}

std::string WindowsFixLimit(const Check& check)
{
    const std::string line = WindowsLine(check);
    for (const FixStep& step : check.steps) {
        if (step.does == FixStep::Does::CopyKey)
            return "reg copies no key from one registry view into the other";
        for (const std::wstring& word : StepWords(step)) {
            if (std::string limit = WordLimit(word); !limit.empty())
                return limit;
            if (word.find(L'"') != std::wstring::npos && CmdActsOn(line))
                return "\"" + Shown(word) + "\" holds a quote in a line that holds a character that cmd acts on, "
                       "and cmd, which counts quotes, would change the rest of the line";
        }
    }
    return "";
}

std::string WindowsFix(const Check& check) { return WindowsFixLimit(check).empty() ? WindowsLine(check) : ""; }

std::string FixText(const Check& check)
{
    if (check.steps.empty())
        return check.fix;
    const std::string then = check.fix.empty() ? "" : "; then " + check.fix;
    const std::string line = WindowsFix(check);
    if (!line.empty())
        return line + then;
    bool elevated = false;
    for (const FixStep& step : check.steps)
        elevated = elevated || NeedsElevation(step);
    return "run skctl doctor --fix" + std::string(elevated ? " at an elevated prompt" : "") +
           ", which makes it through the Windows API; no line typed at a Windows prompt gives it exactly: " +
           WindowsFixLimit(check) + then;
}

std::string StepText(const FixStep& step)
{
    const std::string key = KeyName(step.root, step.key);
    switch (step.does) {
    case FixStep::Does::SetText:
        return "set " + key + " " + Utf8FromWide(step.name) + ViewText(step.view) + " to the REG_SZ text \"" +
               Shown(step.text) + "\"";
    case FixStep::Does::SetNumber:
        return "set " + key + " " + Utf8FromWide(step.name) + ViewText(step.view) + " to the REG_DWORD " +
               std::to_string(step.number);
    case FixStep::Does::DeleteKey: return "delete " + key + ViewText(step.view) + " and everything below it";
    case FixStep::Does::CopyKey:
        return "copy " + key + " from the " + ViewName(step.view == KEY_WOW64_64KEY ? KEY_WOW64_32KEY : KEY_WOW64_64KEY) +
               " view into the " + ViewName(step.view) + " view";
    case FixStep::Does::ImportFile:
        return "import \"" + Shown(step.file) + "\" into the " + ViewName(step.view) + " view (reg import)";
    case FixStep::Does::Register:
        return "register \"" + Shown(step.file) + "\" (" + Utf8FromWide(Regsvr32()) + " /s)";
    case FixStep::Does::EndProcesses: {
        std::string pids;
        for (unsigned long pid : step.pids)
            pids += (pids.empty() ? "" : ", ") + std::to_string(pid);
        return "end process" + std::string(step.pids.size() == 1 ? " " : "es ") + pids;
    }
    }
    return "";
}

bool NeedsElevation(const FixStep& step)
{
    switch (step.does) {
    case FixStep::Does::SetText:
    case FixStep::Does::SetNumber:
    case FixStep::Does::DeleteKey:
        return step.root == HKEY_LOCAL_MACHINE;
    case FixStep::Does::CopyKey:
    case FixStep::Does::ImportFile:
    case FixStep::Does::Register: return true;
    case FixStep::Does::EndProcesses: return false;
    }
    return true;
}

}  // namespace skctl
