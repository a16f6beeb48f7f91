// SPDX-License-Identifier: MIT
// Which exported function of a loaded library an address is.
#pragma once

#include <string>

// The name under which a loaded library exports the function at entry, or
// empty when no export of a loaded library starts there.
std::string ExportedName(void* entry);
