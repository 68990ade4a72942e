// version (and the option --version): skctl's version, the header's it was built with, and the
// loaded library's; a library that does not load, or is older than SKControlGetVersion, is said to be.
#include "CommandFunctions.h"
#include "Session.h"
#include "Text.h"

#include "SKControl.h"

namespace skctl::commands {

void Version(Session& session, Answer& a, const Args&)
{
    const std::string& path = session.options().libraryPath;
    a.fields.Text("skctl", SKCONTROL_VERSION).Text("library_path", path);
    std::string library;
    std::string error;
    unsigned version = 0;
    if (!session.library().Load(error)) {
        library = "SKControl.dll not loaded: " + error;
        a.fields.Null("library").Text("library_error", error);
    } else if (!skcontrol::ReadVersion(session.library().exports(), version)) {
        library = "SKControl.dll of a release older than SKControlGetVersion, which does not tell its version (" +
                  path + ")";
        a.fields.Null("library");
    } else {
        const bool same = version == SKCONTROL_VERSION_NUMBER(SKCONTROL_VERSION_MAJOR, SKCONTROL_VERSION_MINOR,
                                                              SKCONTROL_VERSION_PATCH);
        library = "SKControl.dll " + VersionText(version) + " (" + path + ")" +
                  (same ? "" : ", not skctl's version (skctl doctor: library.version)");
        a.fields.Text("library", VersionText(version));
    }
    a.text = std::string("skctl ") + SKCONTROL_VERSION + "; " + library;
}

}  // namespace skctl::commands
