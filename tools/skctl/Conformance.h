#pragma once
// The report of a conformance check: one verdict per clause of a contract, with what was measured.
#include "SKControlLoader.h"

#include <string>
#include <utility>
#include <vector>

namespace skctl {

enum class ClauseVerdict {
    Pass,
    Warning,  // the contract allows it, but a host suffers
    Fail,
    Skipped,  // an earlier clause it needs failed
};

struct Clause {
    Clause() = default;
    explicit Clause(std::string clauseId) : id(std::move(clauseId)) {}

    std::string id;
    ClauseVerdict verdict = ClauseVerdict::Skipped;
    double ms = -1;  // what was measured, in milliseconds; below 0 when nothing was
    std::string detail;
};

struct CheckReport {
    std::vector<Clause> clauses;
    std::vector<std::string> notes;  // things the check did besides its clauses (a client it terminated)
};

const char* VerdictName(ClauseVerdict verdict);
bool AnyFailed(const CheckReport& report);
// One line per clause, then a count of the verdicts and the notes.
std::string ReportText(const CheckReport& report);
// The JSON array of the clauses, each {"id", "verdict", "ms", "detail"} (texts in UTF-8).
std::string ClausesJson(const CheckReport& report);
// A clause that was not checked because `needed` failed.
Clause SkippedClause(const std::string& id, const std::string& needed);

// The client check (gui, idle, answer, exit-message, window-gone, process-exit, close) of the
// program at exePath, a full path.
CheckReport CheckClient(const std::string& exePath);

// A device that the device manager lists, and its state (active < 0: no answer).
struct ListedDevice {
    std::string name;  // UTF-8
    int active = -1;
};
// The device manager check (registered, create, names-type, names-bounds, get-device,
// device-state, references, repeat), on a thread where COM is initialised.
CheckReport CheckDeviceManager();
// The devices the device manager lists, each with its state; false when the list cannot be had,
// and why, with the library's cause for that step (DEVICE_MANAGER_CREATE, DEVICE_NAMES).
bool ListDevices(std::vector<ListedDevice>& devices, skcontrol::LastFailure& why);

}  // namespace skctl
