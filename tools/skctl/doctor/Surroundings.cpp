#include "Surroundings.h"

#include "Registration.h"
#include "StoredSettings.h"
#include "base/Wine.h"

namespace skctl::doctor {

Surroundings::Surroundings(const DoctorSubject& doctorSubject)
    : subject(doctorSubject), locations(FindLocations(doctorSubject)), underWine(RunningUnderWine())
{
}

// Here, where the parts made on first need are whole types.
Surroundings::~Surroundings() = default;

const StoredSettings& Surroundings::storedSettings() const
{
    if (!m_storedSettings)
        m_storedSettings = std::make_unique<StoredSettings>(locations);
    return *m_storedSettings;
}

const Registration& Surroundings::registration() const
{
    if (!m_registration)
        m_registration = std::make_unique<Registration>(views, locations);
    return *m_registration;
}

}  // namespace skctl::doctor
