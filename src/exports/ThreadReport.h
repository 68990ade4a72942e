#pragma once
// Each thread's report of its most recent failed call, kept as the system keeps each thread's
// last error: a failure on a thread replaces that thread's report, a success clears it, and calls
// on other threads never touch it. So a host reading the report right after a call gets that
// call's, however many threads call in, and reading it needs no lock and never waits.
#include "common/Result.h"

namespace sk {

// The slot of the reports, taken when the library is loaded; false when the process has no slot
// left (the library then refuses to load rather than lose its reports).
bool OpenThreadReports() noexcept;
// Frees the calling thread's report and the slot, when the library is unloaded. The reports of
// other threads that still run are left behind, as the control object is.
void CloseThreadReports() noexcept;
// Frees the calling thread's report, when the thread ends.
void DropThreadReport() noexcept;

// The calling thread's most recent call succeeded.
void RecordSuccess() noexcept;
// It failed with `failure`. The report's room is taken from the heap at the thread's first failure;
// when none is left the report says OUT_OF_MEMORY without details, and while the process ends it
// takes nothing from the heap (whose lock a thread ended at exit may hold) and says PROCESS_ENDING.
void RecordFailure(const Result& failure) noexcept;
// The calling thread's report; null when its most recent call succeeded or it has made none.
const Result* ThreadFailure() noexcept;

}  // namespace sk
