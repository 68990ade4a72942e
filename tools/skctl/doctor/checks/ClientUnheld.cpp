// client.unheld: no client of the library's folder runs that this session does not hold.
#include "doctor/checks/Checks.h"
#include "doctor/Doctor.h"
#include "doctor/Locations.h"
#include "doctor/MakeCheck.h"

#include "Clients.h"
#include "Text.h"

#include "SKControlClient.h"

namespace skctl::doctor {

// A client that no control object holds (its host was killed, or its window never answered) stays
// unseen: IsDone says no client runs, Start launches one more, and the device is asked again.
std::optional<Check> ClientUnheld(const Surroundings& surroundings)
{
    const std::wstring clientW = ClientPathW(surroundings.locations);
    const std::vector<ProgramProcess> unheld = ProcessesOfProgram(clientW, surroundings.subject.heldClients);
    if (unheld.empty())
        return Make("client.unheld", Verdict::Pass,
                    "no " CLIENT_EXE_NAME " of " + Shown(surroundings.locations.libraryFolder) +
                        " runs that this session does not hold");
    std::string processes;
    std::vector<unsigned long> pids;
    for (size_t i = 0; i < unheld.size(); ++i) {
        processes += (i == 0 ? "" : i + 1 == unheld.size() ? " and " : ", ") + std::to_string(unheld[i].pid) + " (" +
                     StarterText(unheld[i]) + ")";
        pids.push_back(unheld[i].pid);
    }
    FixStep end;
    end.does = FixStep::Does::EndProcesses;
    end.pids = pids;
    return Make("client.unheld", Verdict::Warning,
                Utf8FromWide(clientW) + " runs as process" + (unheld.size() == 1 ? " " : "es ") + processes +
                    ", which this session does not hold: the library neither sees nor ends " +
                    (unheld.size() == 1 ? "it" : "them") +
                    " (SKControlIsDone gives 1, SKControlStart launches one more, and the device is asked while " +
                    (unheld.size() == 1 ? "it runs" : "they run") + ")",
                {end});
}

}  // namespace skctl::doctor
