#pragma once
// What the doctor's checks look at, gathered once per run: where the library and skctl are, the
// registry views, whether this is Wine, and (on first need) the settings key and the device
// manager's registration. How the checks read and judge each is in the header of its own:
// RegistryKey.h, Locations.h, StoredSettings.h, Registration.h; MakeCheck.h makes a check.
#include "Locations.h"
#include "RegistryKey.h"

#include <memory>

namespace skctl {
struct DoctorSubject;
}

namespace skctl::doctor {

struct StoredSettings;
struct Registration;

class Surroundings {
public:
    explicit Surroundings(const DoctorSubject& subject);
    ~Surroundings();
    Surroundings(const Surroundings&) = delete;
    Surroundings& operator=(const Surroundings&) = delete;

    const DoctorSubject& subject;
    Locations locations;
    Views views;
    bool underWine;

    const StoredSettings& storedSettings() const;
    const Registration& registration() const;

private:
    mutable std::unique_ptr<StoredSettings> m_storedSettings;
    mutable std::unique_ptr<Registration> m_registration;
};

}  // namespace skctl::doctor
