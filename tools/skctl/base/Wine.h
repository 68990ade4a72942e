#pragma once
// Whether skctl runs under Wine: the one place that decides it.

namespace skctl {

// True when this process runs under Wine (its ntdll exports wine_get_version).
bool RunningUnderWine();

}  // namespace skctl
