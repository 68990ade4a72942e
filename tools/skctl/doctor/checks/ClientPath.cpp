// client.path: the client's path is one the library can launch.
#include "doctor/Scene.h"

#include "Text.h"

#include "SKControlClient.h"

namespace skctl::doctor {

std::optional<Check> ClientPath(const DoctorScene& scene)
{
    const std::wstring clientW = ClientPathW(scene.place);
    const unsigned acp = GetACP();
    const std::string length = std::to_string(clientW.size()) + " characters (below " + std::to_string(MAX_PATH) + ")";
    if (clientW.size() >= MAX_PATH)
        return Make("client.path", Verdict::Problem,
                    Utf8FromWide(clientW) + " is " + std::to_string(clientW.size()) + " characters long, not below " +
                        std::to_string(MAX_PATH) + " (MAX_PATH): the library cannot launch it",
                    "move skctl.exe, SKControl.dll and " CLIENT_EXE_NAME " to a shorter path, e.g. C:\\Skarlo");
    // The library launches such a client by its UTF-16 path, never by the ANSI look-alike.
    if (!FitsCodePage(clientW, acp))
        return Make("client.path", Verdict::Ok,
                    length + "; the folder's name has characters that the ANSI code page " + std::to_string(acp) +
                        " cannot hold, so the library launches " CLIENT_EXE_NAME " by its UTF-16 path");
    return Make("client.path", Verdict::Ok, length + ", all in the ANSI code page " + std::to_string(acp));
}

}  // namespace skctl::doctor
