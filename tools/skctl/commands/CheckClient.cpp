// check-client [path]: a client program through every clause of the client contract.
#include "ShownCheck.h"
#include "Text.h"

#include "SKControlClient.h"

#include <windows.h>

namespace skctl::commands {

void CheckClient(Session& session, Answer& a, const Args& args)
{
    const std::string& library = session.options().libraryPath;
    const std::string given = args.empty() ? library.substr(0, library.find_last_of("\\/") + 1) + CLIENT_EXE_NAME
                                           : args[0];
    std::wstring full(32768, L'\0');
    full.resize(GetFullPathNameW(WideFromUtf8(given).c_str(), DWORD(full.size()), full.data(), nullptr));
    const DWORD attributes = full.empty() ? INVALID_FILE_ATTRIBUTES : GetFileAttributesW(full.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        a.Fail(ErrorKind::Usage, "no such program file: \"" + given + "\"");
        return;
    }
    if (full.size() >= MAX_PATH) {
        a.Fail(ErrorKind::Usage, "cannot check \"" + Utf8FromWide(full) + "\": it is " + std::to_string(full.size()) +
                                     " characters long, and the library launches its client only from a path shorter than " +
                                     std::to_string(MAX_PATH));
        return;
    }
    const std::string subject = "client " + Utf8FromWide(full);
    ShownCheck shown(session.options(), a.command, subject);
    PutReport(skctl::CheckClient(full, &shown), subject, shown, a);
    a.fields.Text("path", Utf8FromWide(full));
}

}  // namespace skctl::commands
