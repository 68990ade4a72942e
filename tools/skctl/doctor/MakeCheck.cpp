#include "MakeCheck.h"

#include "Text.h"

namespace skctl::doctor {

std::string Quote(const std::string& text) { return "\"" + text + "\""; }
std::string Shown(const std::wstring& path) { return Quote(Utf8FromWide(path)); }

std::string FolderWord(const std::wstring& folder)
{
    std::string text = Utf8FromWide(folder);
    while (text.size() > 3 && (text.back() == '\\' || text.back() == '/'))
        text.pop_back();
    return text;
}

Check Make(const std::string& id, Verdict verdict, std::string found, std::string fix)
{
    Check check;
    check.id = id;
    check.verdict = verdict;
    check.found = std::move(found);
    check.fix = std::move(fix);
    return check;
}

Check Make(const std::string& id, Verdict verdict, std::string found, std::vector<FixStep> steps)
{
    Check check = Make(id, verdict, std::move(found));
    check.steps = std::move(steps);
    return check;
}

}  // namespace skctl::doctor
