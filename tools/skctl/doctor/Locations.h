#pragma once
// Where skctl and its library are, the files shipped with them, and how the checks name those
// places in a fix.
#include <string>

namespace skctl {
struct DoctorSubject;
}

namespace skctl::doctor {

// Where skctl and its library are, and the files shipped with them.
struct Locations {
    std::wstring library;        // the library's path, loaded or not
    std::wstring libraryFolder;  // with its closing backslash
    std::wstring ownFolder;      // skctl's
    // The shipped settings file, where the bundle (and the build) put it: share\SKControl\ beside
    // the folder of the programs; "" when it is not there.
    std::wstring settingsFile;
};

Locations FindLocations(const DoctorSubject& subject);

// "put the 32-bit (x86) SKControl.dll (bin\ of the ... bundle or build) in "<folder>"".
std::string PutLibraryText(const Locations& locations);
// The client the library launches: the one in its own folder.
std::wstring ClientPathW(const Locations& locations);
std::string PutClientText(const Locations& locations);

}  // namespace skctl::doctor
