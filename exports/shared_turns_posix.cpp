// SPDX-License-Identifier: MIT
// The companion's turns found through the dynamic loader: dlopen, dlsym and
// dl_iterate_phdr are libc's own, so the deliverables still need nothing
// beyond libc and libm.
#include "shared_turns.h"

#include <dlfcn.h>
#include <link.h>

#include <atomic>
#include <cstring>

namespace {

// The companion's file is its soname, or the soname with the release after it.
constexpr char CompanionName[] = "libacidcom.so.1";

std::atomic<const SharedTurns*> Found{nullptr};

// The path of the companion among the loaded objects: a walk of the loader's
// list in memory, which asks the system nothing.
int NoteCompanion(dl_phdr_info* info, size_t, void* path) {
    const char* slash = std::strrchr(info->dlpi_name, '/');
    const char* file = slash ? slash + 1 : info->dlpi_name;
    const size_t length = sizeof CompanionName - 1;
    if (std::strncmp(file, CompanionName, length) != 0 || (file[length] != '\0' && file[length] != '.'))
        return 0;
    *static_cast<const char**>(path) = info->dlpi_name;
    return 1;
}

} // namespace

const SharedTurns* FindSharedTurns() {
    if (const SharedTurns* turns = Found.load(std::memory_order_acquire))
        return turns;
    const char* path = nullptr;
    if (dl_iterate_phdr(NoteCompanion, &path) == 0)
        return nullptr;
    // Loaded already, so found by its name; held from now on, since a turn of
    // ours may be in its table at any time.
    void* companion = dlopen(path, RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
    if (!companion)
        return nullptr;
    const auto* turns = static_cast<const SharedTurns*>(dlsym(companion, SharedTurnsSymbol));
    dlclose(companion);
    if (!turns || turns->version != SharedTurnsVersion)
        return nullptr;
    Found.store(turns, std::memory_order_release);
    return turns;
}
