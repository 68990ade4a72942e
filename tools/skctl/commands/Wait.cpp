// wait [seconds]: until the client ends, or the time runs out; the wait lies on the client's process.
#include "CommandFunctions.h"
#include "Session.h"
#include "Timing.h"

#include "internal/SKUniqueResource.h"

#include <windows.h>

#include <algorithm>

namespace skctl::commands {

// Gives the complaint about a bad argument, or "" when there is none. The parsed number is thrown
// away, as Wait parses it again.
std::string WaitArgs(const Args& args)
{
    double unused = 0;
    if (args.empty() || ParseSeconds(args[0], unused))
        return std::string();
    return "bad argument \"" + args[0] + "\": wait [seconds], a decimal number from 0 to " +
           Format("%.0f", MAX_WAIT_SECONDS);
}

void Wait(Session& session, Answer& a, const Args& args)
{
    double limit = 60;
    if (!args.empty())
        ParseSeconds(args[0], limit);
    if (!session.NeedControl(a))
        return;
    ControlObject& control = session.control();
    const Clock::time_point startTick = Clock::now();
    int done = control.Done();
    if (done < 0) {
        FailWith(a, session.library().LastFailure(), "no answer");
        return;
    }
    if (done == 1) {
        a.text = "no client is running";
        a.fields.Bool("running", false).Seconds("elapsed_s", 0);
        return;
    }
    const Clock::time_point deadline = startTick + std::chrono::duration_cast<Clock::duration>(
                                                       std::chrono::duration<double>(limit));
    auto msLeft = [&deadline] {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count() + 1;
        return static_cast<DWORD>(std::clamp<long long>(left, 0, INFINITE - 1));
    };
    {
        Progress progress(session.options().progress,
                          "wait: waiting up to " + Format("%g", limit) + " s for " + control.ClientName() + " to end");
        // The client's process handle wakes the wait at its end. A library older than the export
        // gives none: then the window is looked at every 100 ms, as also after a process end that
        // the library has not seen yet.
        void* given = nullptr;
        const skcontrol::Exports& lib = session.library().exports();
        if (lib.GetClientProcess && lib.GetClientProcess(&given) == 0) {
            const sk::UniqueHandle process(given);
            ::WaitForSingleObject(process.get(), msLeft());
            done = control.Done();
        }
        for (Clock::time_point now = Clock::now(); done == 0 && now < deadline; now = Clock::now()) {
            Sleep(std::min<DWORD>(100, msLeft()));
            done = control.Done();
        }
    }
    Failure why = done < 0 ? session.library().LastFailure() : Failure();
    double seconds = SecondsSince(startTick);
    a.fields.Bool("running", done != 1).Seconds("elapsed_s", seconds);
    if (done == 1)
        a.text = "client done after " + Format("%.1f s", seconds);
    else if (done < 0)
        FailWith(a, why, "no answer");
    else
        a.Fail(ErrorKind::Failed, "timed out after " + Format("%.1f s", seconds) + "; client still running");
}

}  // namespace skctl::commands
