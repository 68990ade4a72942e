/*
 * Turns client processes into text and JSON for the user, each with its stop command from
 * StopCommandFor. UnheldClientsText asks ProcessesOfProgram for the processes outside the
 * session's own list, while ClientsLeftText starts from the ids that LaunchedClients still finds
 * running.
 */
#include "ClientLines.h"

#include "base/StopCommand.h"

#include "SKControlClient.h"

namespace skctl {

std::string UnheldClientsText(const std::wstring& program, const std::vector<DWORD>& held, JsonObject& fields)
{
    // The held ids go in as the exceptions, so a client that this session launched is not listed a
    // second time as a stray one.
    const std::vector<ProgramProcess> unheld = ProcessesOfProgram(program, held);
    std::string ids, items, lines;
    for (const ProgramProcess& process : unheld) {
        const StopCommand stop = StopCommandFor({process.pid});
        lines += "\n  process " + std::to_string(process.pid) + " (" + StarterText(process) + "): " + stop.windows;
        if (!stop.posix.empty())
            lines += "\n    in a POSIX shell: " + stop.posix;
        JsonObject item;
        item.Int("pid", process.pid).Int("starter_pid", process.starterPid).Bool("starter_running", process.starterRunning);
        item.Text("fix", stop.windows);
        // The key is written either way, as null without a POSIX form, so each item has the same
        // set of keys.
        if (stop.posix.empty())
            item.Null("fix_posix");
        else
            item.Text("fix_posix", stop.posix);
        ids += (ids.empty() ? "" : ",") + std::to_string(process.pid);
        items += (items.empty() ? "" : ",") + item.str();
    }
    // Written before the early return, so a reader of the JSON finds both arrays even with no
    // process found, then as [].
    fields.Raw("untracked_pids", "[" + ids + "]").Raw("untracked", "[" + items + "]");
    if (unheld.empty())
        return std::string();
    const std::string count = unheld.size() == 1 ? std::string("1 ") + CLIENT_EXE_NAME + " runs"
                                                 : std::to_string(unheld.size()) + " " + CLIENT_EXE_NAME + " processes run";
    // Starts with "; " because it continues the sentence of an answer; the collected lines follow
    // the colon, each opening with its own line break.
    return "; " + count + " from this library's folder that this session does not hold (the library neither sees " +
           "nor ends " + (unheld.size() == 1 ? "it" : "them") + "; end " + (unheld.size() == 1 ? "it" : "each") +
           " with the command shown):" + lines;
}

std::string ClientsLeftText(const LaunchedClients& clients)
{
    std::string text;
    for (DWORD pid : clients.Running()) {
        const StopCommand stop = StopCommandFor({pid});
        text += "skctl: the client " + std::string(CLIENT_EXE_NAME) + " (process " + std::to_string(pid) +
                ") is still running; stop it with: " + stop.windows + "\n";
        if (!stop.posix.empty())
            text += "  in a POSIX shell: " + stop.posix + "\n";
    }
    return text;
}

}  // namespace skctl
