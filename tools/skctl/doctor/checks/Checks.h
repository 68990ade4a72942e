#pragma once
// The doctor's checks, each the function of its own file in doctor/checks/ (ClientPath in
// ClientPath.cpp, StoredSetting in Setting.cpp), as the doctor's table of checks (Doctor.cpp) runs
// them. Each gives its verdict, what it found and its fix; none when what it looks at is not there
// (an earlier check says why).
#include "doctor/Scene.h"

#include <optional>

namespace skctl::doctor {

std::optional<Check> Library(const DoctorScene&);
std::optional<Check> LibraryView(const DoctorScene&);
std::optional<Check> LibraryCauses(const DoctorScene&);
std::optional<Check> LibraryVersion(const DoctorScene&);
std::optional<Check> SettingsKey(const DoctorScene&);
// Made once for each of the library's settings.
std::optional<Check> StoredSetting(const DoctorScene&, int setting);
std::optional<Check> ClientPath(const DoctorScene&);
std::optional<Check> ClientFile(const DoctorScene&);
std::optional<Check> ClientProgram(const DoctorScene&);
std::optional<Check> ClientUnheld(const DoctorScene&);
std::optional<Check> ClientEnvironment(const DoctorScene&);
std::optional<Check> SessionWindow(const DoctorScene&);
std::optional<Check> DeviceManagerRegistration(const DoctorScene&);
std::optional<Check> DeviceManagerUser(const DoctorScene&);
std::optional<Check> DeviceManagerFile(const DoctorScene&);
std::optional<Check> DeviceManagerThreading(const DoctorScene&);
std::optional<Check> DeviceManagerEnvironment(const DoctorScene&);
std::optional<Check> DeviceManagerQuery(const DoctorScene&);

}  // namespace skctl::doctor
