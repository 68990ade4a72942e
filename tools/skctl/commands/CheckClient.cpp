// check-client [path]: a client program through every clause of the client contract.
#include "CommandFunctions.h"
#include "ShownCheck.h"
#include "Text.h"

#include "SKControlClient.h"

#include <windows.h>

namespace skctl::commands {

namespace {

// The full path of the program `given` names; "" when the path cannot be made.
std::wstring FullPath(const std::string& given)
{
    std::wstring full(32768, L'\0');
    full.resize(GetFullPathNameW(WideFromUtf8(given).c_str(), DWORD(full.size()), full.data(), nullptr));
    return full;
}

// Why the program `given` cannot be checked, "" when it can.
std::string ProgramFileError(const std::string& given)
{
    const std::wstring full = FullPath(given);
    const DWORD attributes = full.empty() ? INVALID_FILE_ATTRIBUTES : GetFileAttributesW(full.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return "no such program file: \"" + given + "\"";
    if (attributes & FILE_ATTRIBUTE_DIRECTORY)
        return "\"" + given + "\" is a folder, not a program file";
    if (full.size() >= MAX_PATH)
        return "cannot check \"" + Utf8FromWide(full) + "\": it is " + std::to_string(full.size()) +
               " characters long, and the library launches its client only from a path shorter than " +
               std::to_string(MAX_PATH);
    return std::string();
}

}  // namespace

std::string CheckClientArgs(const Args& args) { return args.empty() ? std::string() : ProgramFileError(args[0]); }

// cppcheck-suppress constParameter ; the command table gives every command the same signature
void CheckClient(Session& session, Answer& a, const Args& args)
{
    const std::string& library = session.options().libraryPath;
    const std::string given = args.empty() ? FolderOf(library) + CLIENT_EXE_NAME
                                           : args[0];
    // The default client is known only now; a given one was checked with the line.
    if (std::string error = ProgramFileError(given); !error.empty()) {
        a.Fail(ErrorKind::Usage, error);
        return;
    }
    const std::wstring full = FullPath(given);
    const std::string subject = "client " + Utf8FromWide(full);
    ShownCheck shown(session.options(), a.command, subject);
    shown.Told(SampleClientInstructions(), "the sample client ends at once, before any window", a.fields);
    PutReport(skctl::CheckClient(full, &shown), subject, shown, a);
    a.fields.Text("path", Utf8FromWide(full));
}

}  // namespace skctl::commands
