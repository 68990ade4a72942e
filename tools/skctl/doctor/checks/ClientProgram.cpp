// client.program: the client is a GUI program, which can become input-idle.
#include "doctor/checks/Checks.h"
#include "Architecture.h"
#include "base/Files.h"
#include "doctor/Locations.h"
#include "doctor/MakeCheck.h"
#include "doctor/SettingVerdict.h"

#include "Text.h"

#include "SKControl.h"
#include "SKControlClient.h"
#include "SKControlLoader.h"

namespace skctl::doctor {

std::optional<Check> ClientProgram(const Surroundings& surroundings)
{
    const std::wstring clientW = ClientPathW(surroundings.locations);
    if (!FileExists(clientW))
        return std::nullopt;
    const PeFacts pe = ReadPeFile(clientW);
    if (!pe.valid)
        return Make("client.program", Verdict::Fail, Utf8FromWide(clientW) + " is not a Windows program",
                    PutClientText(surroundings.locations));
    if (pe.dll)
        return Make("client.program", Verdict::Fail,
                    Utf8FromWide(clientW) + " is a DLL (" + MachineName(pe.machine) + "), not a program: " +
                        "SKControlStart cannot launch it (" + CauseWithCode(SKCONTROL_CAUSE_CLIENT_LAUNCH) + ")",
                    PutClientText(surroundings.locations));
    if (pe.subsystem == IMAGE_SUBSYSTEM_WINDOWS_CUI)
        return Make("client.program", Verdict::Fail,
                    "a console program (" + MachineName(pe.machine) +
                        "): it has no message queue, so SKControlStart's wait for it to become input-idle fails "
                        "at once, and SKControlStart terminates it and fails (" +
                        CauseWithCode(SKCONTROL_CAUSE_CLIENT_NOT_IDLE) + "): " + skcontrol::CauseHelp(SKCONTROL_CAUSE_CLIENT_NOT_IDLE),
                    "link " CLIENT_EXE_NAME " as a GUI program (-mwindows, or /SUBSYSTEM:WINDOWS)");
    if (pe.subsystem != IMAGE_SUBSYSTEM_WINDOWS_GUI)
        return Make("client.program", Verdict::Fail,
                    "a program of subsystem " + std::to_string(pe.subsystem) + ", not a GUI program",
                    "link " CLIENT_EXE_NAME " as a GUI program (-mwindows, or /SUBSYSTEM:WINDOWS)");
    return Make("client.program", Verdict::Pass, "a GUI program, " + MachineName(pe.machine));
}

}  // namespace skctl::doctor
