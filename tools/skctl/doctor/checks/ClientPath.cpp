// client.path: the library's own path, from whose folder SKControlStart launches the client, judged
// by the library's own reading and decision (ReadModulePathForms, shared with SKControlStart).
#include "doctor/checks/Checks.h"
#include "doctor/Doctor.h"
#include "doctor/MakeCheck.h"
#include "doctor/SettingVerdict.h"

#include "Text.h"

#include "SKControlClient.h"
#include "SKControl.h"
#include "internal/SKClientProtocol.h"

#include <windows.h>

namespace skctl::doctor {

namespace {

std::string Count(size_t count, const char* unit) { return std::to_string(count) + " " + unit; }

// The library's path in the ANSI code page as the system gives it whole (best fit included).
std::string FullAnsiPath(HMODULE module)
{
    std::string path(32768, '\0');
    path.resize(GetModuleFileNameA(module, path.data(), DWORD(path.size())));
    return path;
}

}  // namespace

std::optional<Check> ClientPath(const Surroundings& surroundings)
{
    HMODULE library = surroundings.subject.library;
    if (!library)
        return std::nullopt;
    const skclient::ModulePathForms forms = skclient::ReadModulePathForms(library);
    const std::string move =
        "move skctl.exe, SKControl.dll and " CLIENT_EXE_NAME " to a folder of a shorter path, e.g. C:\\Skarlo";
    if (forms.error != ERROR_SUCCESS)
        return Make("client.path", Verdict::Fail,
                    "the library's own path cannot be read, so SKControlStart fails with " +
                        CauseWithCode(SKCONTROL_CAUSE_MODULE_PATH, forms.error),
                    move);
    // What SKControlStart read of each form, against the whole form: a read that filled its buffer
    // was cut short, and so was one that the system ended before the form's end.
    const std::wstring& wide = surroundings.locations.library;
    const std::string ansi = FullAnsiPath(library);
    const bool wideCut = forms.wide.size() >= MAX_PATH || forms.wide != wide;
    const bool ansiCut = forms.ansi.size() >= MAX_PATH || forms.ansi != ansi;
    const std::string codePage = "the ANSI code page " + std::to_string(forms.codePage);
    const std::string lengths = Count(wide.size(), "characters") + " in UTF-16, " + Count(ansi.size(), "bytes") +
                                " in " + codePage;
    const std::string buffer = "MAX_PATH (" + std::to_string(MAX_PATH) + ") ";
    switch (forms.form) {
    case skclient::ClientPathForm::None: {
        const char* unit = wideCut ? "characters" : "bytes";
        return Make("client.path", Verdict::Fail,
                    "the library's path " + Utf8FromWide(wide) + " is " + lengths + "; SKControlStart reads its " +
                        (wideCut ? "UTF-16" : "ANSI") + " form into " + buffer + unit + ", which hold a path of at most " +
                        Count(MAX_PATH - 1, unit) + ", so it fails with " + CauseWithCode(SKCONTROL_CAUSE_MODULE_PATH),
                    move);
    }
    case skclient::ClientPathForm::Wide:
        return Make("client.path", Verdict::Pass,
                    "the library's path is " + lengths + "; SKControlStart launches " CLIENT_EXE_NAME
                    " by its UTF-16 path, as " +
                        (ansiCut ? "its read of the ANSI form into " + buffer + "bytes is cut short"
                                 : "the ANSI form does not name the folder exactly (characters that " + codePage +
                                       " cannot hold)"));
    case skclient::ClientPathForm::Ansi:
        break;
    }
    return Make("client.path", Verdict::Pass,
                "the library's path is " + lengths + "; SKControlStart launches " CLIENT_EXE_NAME " by its ANSI path");
}

}  // namespace skctl::doctor
