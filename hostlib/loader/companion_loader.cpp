// SPDX-License-Identifier: MIT
#include "companion_loader.h"

#include "file_name.h"
#include "library_file.h"

#include <filesystem>
#include <map>
#include <string>

namespace {

// Gives a complete companion or an empty one: when either function is missing the library is
// closed again, so a handle that is set means both pointers are too. The cause of a failure is
// dropped.
CompanionLibrary Bind(const std::string& path) {
    CompanionLibrary companion;
    std::string error;
    companion.handle = OpenLibrary(path, error);
    if (companion.handle == nullptr)
        return companion;
    companion.read = reinterpret_cast<decltype(companion.read)>(LibrarySymbol(companion.handle, "acidcom_read"));
    companion.diagnose =
        reinterpret_cast<decltype(companion.diagnose)>(LibrarySymbol(companion.handle, "acidcom_diagnose"));
    if (companion.read == nullptr || companion.diagnose == nullptr) {
        CloseLibrary(companion.handle);
        return CompanionLibrary{};
    }
    return companion;
}

} // namespace

const CompanionLibrary* CompanionBeside(const Driver& driver) {
    // Loaded for the rest of the run: its readings and the drivers' are the process's.
    static std::map<std::string, CompanionLibrary> loaded;
    const std::string path = Utf8Name(FilePath(driver.path).parent_path() / FilePath(CompanionFile));
    auto found = loaded.find(path);
    // A failed load is stored as well, so the same path is not tried again. Entries of a std::map
    // stay where they are, which keeps the returned pointers valid as others are added.
    if (found == loaded.end())
        found = loaded.emplace(path, Bind(path)).first;
    return found->second.handle ? &found->second : nullptr;
}
