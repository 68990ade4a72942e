#pragma once
// The doctor's checks, each the function of its own file in doctor/checks/ (ClientPath in
// ClientPath.cpp, StoredSetting in Setting.cpp), as the doctor's table of checks (Doctor.cpp) runs
// them. Each gives its verdict, what it found and its fix; none when what it looks at is not there
// (an earlier check says why).
#include "doctor/Check.h"
#include "doctor/Surroundings.h"

#include <optional>

namespace skctl::doctor {

std::optional<Check> Library(const Surroundings&);
std::optional<Check> LibraryView(const Surroundings&);
std::optional<Check> LibraryCauses(const Surroundings&);
std::optional<Check> LibraryVersion(const Surroundings&);
std::optional<Check> SettingsKey(const Surroundings&);
// Made once for each of the library's settings.
std::optional<Check> StoredSetting(const Surroundings&, int setting);
std::optional<Check> ClientPath(const Surroundings&);
std::optional<Check> ClientFile(const Surroundings&);
std::optional<Check> ClientProgram(const Surroundings&);
std::optional<Check> ClientUnheld(const Surroundings&);
std::optional<Check> ClientEnvironment(const Surroundings&);
std::optional<Check> SessionWindow(const Surroundings&);
std::optional<Check> DeviceManagerRegistration(const Surroundings&);
std::optional<Check> DeviceManagerUser(const Surroundings&);
std::optional<Check> DeviceManagerFile(const Surroundings&);
std::optional<Check> DeviceManagerThreading(const Surroundings&);
std::optional<Check> DeviceManagerEnvironment(const Surroundings&);
std::optional<Check> DeviceManagerQuery(const Surroundings&);

// One check of the doctor: its verdict, what it found and its fix; none when what it looks at is
// not there (an earlier check says why).
using CheckUnit = std::optional<Check> (*)(const Surroundings&);
// A check made once for each of the library's settings.
using SettingCheckUnit = std::optional<Check> (*)(const Surroundings&, int setting);

}  // namespace skctl::doctor
