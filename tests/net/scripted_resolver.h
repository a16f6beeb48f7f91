// SPDX-License-Identifier: MIT
// A resolver scripted by the test, in the system's own calls: a program that
// links this defines getaddrinfo_a, gai_error, gai_suspend and gai_cancel
// over the system's (which they call for every name not scripted), so the
// backend's real lookup code, and a companion library loaded beside, meet
// a name server that answers when and what the test says.
#pragma once

#include <string>
#include <vector>

// From now on the name answers delayMs after each lookup starts, with the
// IPv4 addresses given in their order; with none, the name is not known.
void ScriptName(const std::string& name, std::vector<std::string> addresses, int delayMs);

// Lookups of the name started since it was scripted.
int LookupsOf(const std::string& name);
