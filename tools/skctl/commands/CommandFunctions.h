#pragma once
// The functions of skctl's commands, each in its own file of commands/ (Init in Init.cpp), as the
// command table (CommandTable.cpp) names them: the command itself, and the check of its arguments
// where their count is not all.
#include "Json.h"
#include "Session.h"

#include <string>

namespace skctl::commands {

// Whether the library terminated the client that a stop of `seconds` ended with `exitCode`. The
// library says nothing of it after a stop that succeeded, but it terminates a client only when the
// client's window stayed while neither shutdown message was answered, each send waited out to
// APP_EXIT_TIMEOUT: a stop that returned sooner ended a client that ended itself, whatever exit
// code it chose (the termination's among them). The margin covers the system's coarser clock.
bool TerminatedByTheLibrary(double seconds, unsigned long exitCode);

void Init(Session&, Answer&, const Args&);
void Start(Session&, Answer&, const Args&);
void Stop(Session&, Answer&, const Args&);
void Status(Session&, Answer&, const Args&);
void Wait(Session&, Answer&, const Args&);
std::string WaitArgs(const Args&);
void Param(Session&, Answer&, const Args&);
std::string ParamArgs(const Args&);
std::string SettingsHelp(JsonObject& fields);  // what `help param` shows besides its help text
void Params(Session&, Answer&, const Args&);
void Device(Session&, Answer&, const Args&);
void Doctor(Session&, Answer&, const Args&);
std::string DoctorArgs(const Args&);
// `--fix` and `--dry-run`: words of the doctor command, not options of skctl.
bool IsDoctorOption(const std::string& word);
void CheckClient(Session&, Answer&, const Args&);
std::string CheckClientArgs(const Args&);
void CheckDeviceManager(Session&, Answer&, const Args&);
void Devices(Session&, Answer&, const Args&);
void Help(Session&, Answer&, const Args&);
std::string HelpArgs(const Args&);
void Version(Session&, Answer&, const Args&);
void Quit(Session&, Answer&, const Args&);  // quit and exit

}  // namespace skctl::commands
