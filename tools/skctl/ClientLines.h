#pragma once
// The clients as a session tells of them: those it launched and leaves running at its end, and the
// processes of the library's client program that it does not hold, each with the command that
// ends it.
#include "Clients.h"
#include "Json.h"

#include <windows.h>

#include <string>
#include <vector>

namespace skctl {

// The clients that a session launched and that still run, as lines for stderr.
std::string ClientsLeftText(const LaunchedClients& clients);

// The processes of the client program `program` that the session does not hold (all but `held`),
// each with the command that ends it, as lines to follow an answer ("" when there are none), and
// in `fields`.
std::string UnheldClientsText(const std::wstring& program, const std::vector<DWORD>& held, JsonObject& fields);

}  // namespace skctl
