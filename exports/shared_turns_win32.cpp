// SPDX-License-Identifier: MIT
// The companion's turns found through the Windows loader.
#include "shared_turns.h"

#include <windows.h>

#include <atomic>

namespace {

constexpr char CompanionName[] = "libacidcom-1.dll";

std::atomic<const SharedTurns*> Found{nullptr};

} // namespace

const SharedTurns* FindSharedTurns() {
    if (const SharedTurns* turns = Found.load(std::memory_order_acquire))
        return turns;
    // Pinned once found, since a turn of ours may be in its table at any time.
    HMODULE companion = nullptr;
    if (!GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_PIN, CompanionName, &companion))
        return nullptr;
    const auto* turns = reinterpret_cast<const SharedTurns*>(GetProcAddress(companion, SharedTurnsSymbol));
    if (!turns || turns->version != SharedTurnsVersion)
        return nullptr;
    Found.store(turns, std::memory_order_release);
    return turns;
}
