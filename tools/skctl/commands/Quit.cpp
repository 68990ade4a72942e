// quit, exit: the end of the session.
#include "Session.h"

namespace skctl::commands {

void Quit(Session& session, Answer&, const Args&) { session.EndSession(); }

}  // namespace skctl::commands
