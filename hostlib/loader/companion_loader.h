// SPDX-License-Identifier: MIT
// The companion library (libacidcom.so.1, libacidcom-1.dll), found where the driver's library
// was found, for the readings with their status and the diagnosis.
#pragma once

#include "driver_loader.h"
#include "libacidcom.h"

struct CompanionLibrary {
    void* handle = nullptr;
    decltype(&acidcom_read) read = nullptr;
    decltype(&acidcom_diagnose) diagnose = nullptr;
};

// The companion library in the folder of the driver's library file, loaded
// once for the process; null when there is none there.
const CompanionLibrary* CompanionBeside(const Driver& driver);
