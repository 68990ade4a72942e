#include "Locations.h"

#include "Architecture.h"
#include "Doctor.h"
#include "MakeCheck.h"
#include "SettingsFile.h"
#include "Text.h"
#include "base/Files.h"

#include "SKControlClient.h"

namespace skctl::doctor {

Locations FindLocations(const DoctorSubject& subject)
{
    Locations locations;
    locations.ownFolder = FolderOf(ModulePathW(nullptr));
    // skctl loads the library from its own folder, whose name only the UTF-16 path holds exactly.
    const std::wstring given = WideFromUtf8(subject.libraryPath);
    locations.library = subject.library ? ModulePathW(subject.library)
                                    : locations.ownFolder + given.substr(given.find_last_of(L"\\/") + 1);
    locations.libraryFolder = FolderOf(locations.library);
    for (const std::wstring& folder : {locations.libraryFolder, locations.ownFolder}) {
        std::wstring candidate = FullPath(folder + L"..\\share\\SKControl\\" SKCTL_SETTINGS_FILE);
        if (locations.settingsFile.empty() && FileExists(candidate))
            locations.settingsFile = candidate;
    }
    return locations;
}

std::string PutLibraryText(const Locations& locations)
{
    const std::string arch = MachineName(ThisMachine());
    return "put the " + arch + " SKControl.dll (bin\\ of the " + arch + " bundle or build) in " +
           Quote(FolderWord(locations.libraryFolder));
}

std::wstring ClientPathW(const Locations& locations) { return locations.libraryFolder + L"" CLIENT_EXE_NAME; }

std::string PutClientText(const Locations& locations)
{
    return "put " CLIENT_EXE_NAME " (the client; the sample one is bin\\" CLIENT_EXE_NAME " of the bundle or build) in " +
           Quote(FolderWord(locations.libraryFolder));
}

}  // namespace skctl::doctor
