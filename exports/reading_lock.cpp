// SPDX-License-Identifier: MIT
// The reading lock of a deliverable: the turn of the whole library, first
// come, first served, and then the turn of its meter's device among the
// readings of every library of the process, which brings the device's
// late-reply state to the meter's port and back.
#include "comm.h"
#include "ph_driver.h"
#include "port_map.h"
#include "shared_turns.h"
#include "turn_queue.h"
#include "turn_signal.h"

#include <algorithm>

namespace {

// The device's turn while the library's is held: the library's turn guards them.
const SharedTurns* Turns;
SharedTurn MeterTurn;

// Takes the meter device's turn within waitMs where a companion library keeps
// the turns of the process; without one the library's turn is the device's.
bool TakeMeterTurn(int64_t waitMs) {
    Turns = FindSharedTurns();
    const char* device = comm::DeviceOfPort(MeterPort);
    if (!Turns || !device) {
        Turns = nullptr;
        return true;
    }
    OwedReply& owed = RepliesOwed[MeterPort - 1];
    MeterTurn = SharedTurn{device, owed.Owed ? 1u : 0u, owed.QueryTick, nullptr, 0};
    if (!Turns->take(&MeterTurn, waitMs)) {
        Turns = nullptr;
        return false;
    }
    owed = OwedReply{MeterTurn.owed != 0, MeterTurn.queryTick};
    return true;
}

void GiveMeterTurn() {
    if (!Turns)
        return;
    const OwedReply& owed = RepliesOwed[MeterPort - 1];
    MeterTurn.owed = owed.Owed ? 1 : 0;
    MeterTurn.queryTick = owed.QueryTick;
    Turns->give(&MeterTurn);
    Turns = nullptr;
}

} // namespace

void EnterReading() {
    TakeWholeLibrary(-1);
    TakeMeterTurn(-1);
}

void LeaveReading() {
    GiveMeterTurn();
    GiveWholeLibrary();
}

bool TryEnterReading() {
    // At process exit, the companion's turns may be gone already: the library's own turn alone.
    return TakeWholeLibrary(0);
}

bool EnterReadingWithin(int64_t waitMs) {
    const int64_t startMs = TurnClockMs();
    if (!TakeWholeLibrary(waitMs))
        return false;
    const int64_t leftMs = waitMs < 0 ? -1 : std::max<int64_t>(0, waitMs - (TurnClockMs() - startMs));
    if (TakeMeterTurn(leftMs))
        return true;
    GiveWholeLibrary();
    return false;
}
