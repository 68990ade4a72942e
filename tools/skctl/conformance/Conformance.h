#pragma once
// The report of a conformance check: one verdict per clause of a contract, with what was measured.
#include "SKControlLoader.h"
#include "Verdict.h"
#include "base/Thrown.h"

#include <string>
#include <utility>
#include <vector>

namespace skctl {

struct Clause {
    Clause() = default;
    explicit Clause(std::string clauseId) : id(std::move(clauseId)) {}

    std::string id;
    Verdict verdict = Verdict::Skipped;
    double ms = -1;  // what was measured, in milliseconds; below 0 when nothing was
    std::string detail;
};

struct CheckReport {
    std::vector<Clause> clauses;
    std::vector<std::string> notes;  // things the check did besides its clauses (a client it terminated)
};

// Told of a check's progress while it runs, for people watching it: each clause as soon as it
// ends, and what a wait that has lasted a second waits for. StillWaiting is called from a thread
// of its own, and returns before the wait's clause ends.
class CheckListener {
public:
    virtual ~CheckListener() = default;
    virtual void ClauseEnded(const Clause&) {}
    virtual void StillWaiting(const std::string& /*what*/) {}
};

bool AnyFailed(const CheckReport& report);
// The clause's line of the report (its verdict in CLAUSE_WORDS), without its line end.
std::string ClauseLine(const Clause& clause);
// The count of the verdicts, then the notes, one per line.
std::string ReportSummary(const CheckReport& report);
// One line per clause, then the summary.
std::string ReportText(const CheckReport& report);
// The JSON array of the clauses, each {"id", "verdict", "ms", "detail"} (texts in UTF-8).
std::string ClausesJson(const CheckReport& report);
// A clause that was not checked because `needed` failed.
Clause SkippedClause(const std::string& id, const std::string& needed);
// Clause `id` failed inside skctl: it stopped on `thrown` (ThrownText).
Clause ThrownClause(const std::string& id, const std::string& thrown);
// The clause that `make` gives; when it throws, clause `id` fails naming what was thrown, and the
// check goes on with its next clause.
template <class Make>
Clause GuardedClause(const char* id, Make&& make)
{
    Clause clause;
    RunGuarded([&clause, &make] { clause = make(); },
               [&clause, id](const std::string& thrown) { clause = ThrownClause(id, thrown); });
    return clause;
}
// The clauses of a check in the order it makes them, after those already in `report`: the first
// fails inside skctl on `thrown`, the others are skipped for it.
void EndWithThrown(CheckReport& report, const std::vector<const char*>& order, const std::string& thrown);

// The client check's idle clause, from the idle wait's result and error as the wait gave them, and
// whether the client had ended when it returned (then with exitCode); ms: how long it took.
Clause IdleClause(DWORD result, DWORD error, bool ended, DWORD exitCode, double ms);

// The client check (gui, idle, answer, exit-message, window-gone, process-exit, close) of the
// program at exePath, a full path.
CheckReport CheckClient(const std::wstring& exePath, CheckListener* listener = nullptr);

// A device that the device manager lists, and its state (active < 0: no answer).
struct ListedDevice {
    std::string name;  // UTF-8
    long index = 0;    // in the list; index 0 is the device of a host that names none
    int active = -1;
};
// The device manager check (registered, create, names-type, names-bounds, get-device,
// device-state, references, repeat), on a thread where COM is initialised.
CheckReport CheckDeviceManager(CheckListener* listener = nullptr);
// The devices the device manager lists, in index order (a null name left out), each with its
// state unless `withStates` is false (active stays -1); false when the list cannot be had, and
// why, as the library reports that step (DEVICE_MANAGER_CREATE, DEVICE_NAMES).
bool ListDevices(std::vector<ListedDevice>& devices, skcontrol::LastFailure& why, bool withStates = true);

}  // namespace skctl
