// SPDX-License-Identifier: MIT
#include "driver_library.h"

#include <dlfcn.h>

namespace {

// Deduces the function type from the pointer it fills, so the cast follows the declaration in
// DriverLibrary. On failure the pointer is left alone and error names the export.
template <typename Function> bool Bind(void* handle, const char* name, Function*& function, std::string& error) {
    void* address = dlsym(handle, name);
    if (!address) {
        error = std::string("no export ") + name;
        return false;
    }
    function = reinterpret_cast<Function*>(address);
    return true;
}

} // namespace

bool LoadDriverLibrary(const std::string& path, DriverLibrary& library, std::string& error) {
    // Overwrites the old handle without closing it, so a library already loaded here must first go
    // through UnloadDriverLibrary.
    library = DriverLibrary{};
    // RTLD_NOW makes unresolved symbols fail here rather than at a later call. RTLD_LOCAL keeps
    // these exports from serving libraries loaded afterwards.
    library.handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library.handle) {
        error = dlerror();
        return false;
    }
    void* h = library.handle;
    // The && chain stops at the first missing export, so error holds that name.
    const bool bound = Bind(h, "DLLFUNCTIONDIRECTORY", library.DLLFUNCTIONDIRECTORY, error) &&
                       Bind(h, "EA", library.EA, error) && Bind(h, "NEA", library.NEA, error) &&
                       Bind(h, "EAD", library.EAD, error) && Bind(h, "NEAD", library.NEAD, error) &&
                       Bind(h, "SA", library.SA, error) && Bind(h, "NSA", library.NSA, error) &&
                       Bind(h, "SAD", library.SAD, error) && Bind(h, "NSAD", library.NSAD, error) &&
                       Bind(h, "EB", library.EB, error) && Bind(h, "NEB", library.NEB, error) &&
                       Bind(h, "SB", library.SB, error) && Bind(h, "NSB", library.NSB, error) &&
                       Bind(h, "DETAIL", library.DETAIL, error) && Bind(h, "TITRE", library.TITRE, error) &&
                       Bind(h, "PEAD", library.PEAD, error) && Bind(h, "PSAD", library.PSAD, error) &&
                       Bind(h, "WEP", library.WEP, error);
    if (!bound)
        UnloadDriverLibrary(library);
    return bound;
}

// Clearing the handle makes a second call harmless, which HostTest::TearDown needs after a test
// that has already unloaded. Texts and cells obtained from the library must not be used
// afterwards.
void UnloadDriverLibrary(DriverLibrary& library) {
    if (library.handle)
        dlclose(library.handle);
    library = DriverLibrary{};
}

bool DriverLibraryMapped(const std::string& path) {
    // RTLD_NOLOAD only looks: it gives a handle if the library is already resident and never loads
    // it.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (!handle)
        return false;
    dlclose(handle); // RTLD_NOLOAD still counted a reference
    return true;
}
