// SPDX-License-Identifier: MIT
// A driver library loaded with dlopen and bound by name, the way a host
// program uses it; the test executable never links the driver itself.
#pragma once

#include "acidcom.h"

#include <string>

struct DriverLibrary {
    void* handle = nullptr;
    decltype(&::DLLFUNCTIONDIRECTORY) DLLFUNCTIONDIRECTORY = nullptr;
    decltype(&::EA) EA = nullptr;
    decltype(&::NEA) NEA = nullptr;
    decltype(&::EAD) EAD = nullptr;
    decltype(&::NEAD) NEAD = nullptr;
    decltype(&::SA) SA = nullptr;
    decltype(&::NSA) NSA = nullptr;
    decltype(&::SAD) SAD = nullptr;
    decltype(&::NSAD) NSAD = nullptr;
    decltype(&::EB) EB = nullptr;
    decltype(&::NEB) NEB = nullptr;
    decltype(&::SB) SB = nullptr;
    decltype(&::NSB) NSB = nullptr;
    decltype(&::DETAIL) DETAIL = nullptr;
    decltype(&::TITRE) TITRE = nullptr;
    decltype(&::PEAD) PEAD = nullptr;
    decltype(&::PSAD) PSAD = nullptr;
    decltype(&::WEP) WEP = nullptr;
};

// Loads the library at path (running its start-up) and binds the 18 exports.
// Returns false with a message in error when the load or a binding fails; the
// library is then unloaded again.
bool LoadDriverLibrary(const std::string& path, DriverLibrary& library, std::string& error);

// Unloads the library (running its unload step) and clears library.
void UnloadDriverLibrary(DriverLibrary& library);

// True when the library at path is still mapped into this process.
bool DriverLibraryMapped(const std::string& path);
