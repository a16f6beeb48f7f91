#include "companion_loader.h"

#include <dlfcn.h>

#include <filesystem>
#include <map>
#include <string>

namespace {

constexpr const char* CompanionFile = "libacidcom.so.1";

CompanionLibrary Bind(const std::string& path) {
    CompanionLibrary companion;
    companion.handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (companion.handle == nullptr)
        return companion;
    companion.read = reinterpret_cast<decltype(companion.read)>(dlsym(companion.handle, "acidcom_read"));
    companion.diagnose = reinterpret_cast<decltype(companion.diagnose)>(dlsym(companion.handle, "acidcom_diagnose"));
    if (companion.read == nullptr || companion.diagnose == nullptr) {
        dlclose(companion.handle);
        return CompanionLibrary{};
    }
    return companion;
}

} // namespace

const CompanionLibrary* CompanionBeside(const Driver& driver) {
    // Loaded for the rest of the run: its readings and the drivers' are the process's.
    static std::map<std::string, CompanionLibrary> loaded;
    const std::string path = (std::filesystem::path(driver.path).parent_path() / CompanionFile).string();
    auto found = loaded.find(path);
    if (found == loaded.end())
        found = loaded.emplace(path, Bind(path)).first;
    return found->second.handle ? &found->second : nullptr;
}
