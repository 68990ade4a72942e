// client.file: the client is there, in the library's folder.
#include "doctor/checks/Checks.h"
#include "base/Files.h"
#include "doctor/Locations.h"
#include "doctor/MakeCheck.h"
#include "doctor/SettingVerdict.h"

#include "Text.h"

#include "SKControl.h"

namespace skctl::doctor {

std::optional<Check> ClientFile(const Surroundings& surroundings)
{
    const std::wstring clientW = ClientPathW(surroundings.locations);
    // A folder of the client's name is no client: CreateProcess refuses it.
    if (IsFolder(clientW))
        return Make("client.file", Verdict::Fail,
                    Utf8FromWide(clientW) + " is a folder, not the client program: SKControlStart cannot launch it (" +
                        CauseWithCode(SKCONTROL_CAUSE_CLIENT_LAUNCH) + ")",
                    "move the folder " + Shown(clientW) + " out of the way (rename it), then " +
                        PutClientText(surroundings.locations));
    if (!FileExists(clientW))
        return Make("client.file", Verdict::Fail,
                    Utf8FromWide(clientW) + " does not exist: SKControlStart fails (" + CauseWithCode(SKCONTROL_CAUSE_CLIENT_LAUNCH) + ")",
                    PutClientText(surroundings.locations));
    return Make("client.file", Verdict::Pass, Utf8FromWide(clientW));
}

}  // namespace skctl::doctor
