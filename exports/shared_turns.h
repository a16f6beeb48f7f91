// SPDX-License-Identifier: MIT
// The turns of the devices that every library of one process takes: the
// companion library keeps them, with each device's late-reply state, and
// publishes them as acidcom_internal_turns, an export meant only for the
// driver libraries of this project in the same process (no API). A
// deliverable looks for it at each turn: a deliverable reads one device, and
// while no companion is loaded its own turn is that device's. The layout is
// fixed: a deliverable of one release meets the companion of another.
#pragma once

#include <cstdint>

extern "C" {

// One library's turn of one device.
struct SharedTurn {
    const char* device; // set by the caller: the device's name, as the port map gives it
    uint32_t owed;      // the late-reply state (OwedReply) that the caller knows at the take, the
    uint32_t queryTick; //   device's while the turn is held, the reading's at the give
    const void* held;   // set by the take: the turn taken, for the give
    int32_t slot;       // the same
};

struct SharedTurns {
    uint32_t version; // SharedTurnsVersion
    // Waits for the device's turn for up to waitMs (below 0: as long as it
    // takes), first come, first served with every reading of the device in
    // the process. True when taken: the caller reads, then gives it back.
    // The device's late-reply state replaces the caller's when the device
    // owes a reply.
    bool (*take)(SharedTurn* turn, int64_t waitMs);
    // Ends the turn and keeps the late-reply state of the turn's reading.
    void (*give)(SharedTurn* turn);
};

} // extern "C"

constexpr uint32_t SharedTurnsVersion = 1;
constexpr const char* SharedTurnsSymbol = "acidcom_internal_turns";

// The companion's turns when the companion library is loaded into this
// process, else null. Once found they stay: the look keeps the companion
// loaded until the process ends. Makes no system call while none is loaded.
const SharedTurns* FindSharedTurns();
