// quit, exit: the end of the session.
#include "CommandFunctions.h"
#include "Session.h"

namespace skctl::commands {

void Quit(Session& session, Answer&, const Args&) { session.EndSession(); }

}  // namespace skctl::commands
