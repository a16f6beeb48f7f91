// SPDX-License-Identifier: MIT
// Who holds the other side of a pseudo-terminal: a link to a terminal that a
// live simulator serves is not to be taken over.
#pragma once

#include <string>

// The process that holds the master side of the pseudo-terminal at path
// ("/dev/pts/4"), as "2425 (meter-sim)"; empty when none does, or path is no
// pseudo-terminal.
std::string PtyMasterHolder(const std::string& path);
