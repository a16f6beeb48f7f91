// SPDX-License-Identifier: MIT
#include "library_file.h"

#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include <climits>
#include <filesystem>

namespace {

// Empty when /proc cannot be read; LibraryFolders then leaves out the folders relative to the
// program. readlink writes no terminating null, so the string is built from the length it returns.
std::string ExecutableDirectory() {
    char path[PATH_MAX];
    ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0)
        return {};
    return std::filesystem::path(std::string(path, static_cast<size_t>(length))).parent_path();
}

} // namespace

std::string DeliverableFile(int port) { return "ACIDCOM" + std::to_string(port) + ".so"; }

const char* const CompanionFile = "libacidcom.so.1";

void* OpenLibrary(const std::string& path, std::string& error) {
    dlerror();
    // RTLD_NOW makes an unresolved symbol fail here, where it can be reported, and not at a later
    // call. RTLD_LOCAL keeps the library's symbols from resolving those of libraries loaded after
    // it.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        // dlerror clears its message as it returns it, so it is read once and kept.
        const char* cause = dlerror();
        error = "cannot load " + path + ": " + (cause ? cause : "unknown error");
    }
    return handle;
}

void* OpenLibraryBySearch(const std::string& file, std::string& searched) {
    searched = "the dynamic linker's path";
    dlerror();
    return dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
}

void* LibrarySymbol(void* handle, const char* name) {
    dlerror();
    return dlsym(handle, name);
}

void CloseLibrary(void* handle) { dlclose(handle); }

std::string LoadedPath(void* handle, const std::string& fallback) {
    link_map* map = nullptr;
    // The linker map holds an empty name for the main program; the fallback covers that too.
    if (dlinfo(handle, RTLD_DI_LINKMAP, &map) == 0 && map != nullptr && map->l_name != nullptr && *map->l_name)
        return map->l_name;
    return fallback;
}

// Next to acidcom (a build folder), then the installed libraries beside an
// installed acidcom and in the configured prefix.
std::vector<std::string> LibraryFolders() {
    const std::string here = ExecutableDirectory();
    std::vector<std::string> folders{ACIDCOM_LIBDIR};
    if (!here.empty())
        folders.insert(folders.begin(), {here, here + "/../" ACIDCOM_RELATIVE_LIBDIR});
    return folders;
}

// dlopen searches its own path for a name without a slash, hence "ACIDCOM2.so" becomes
// "./ACIDCOM2.so".
std::string LibraryPathOfName(const std::string& name) {
    return name.find('/') == std::string::npos ? "./" + name : name;
}
