// SPDX-License-Identifier: MIT
// The turns of the devices, published for the driver libraries of this
// process: a deliverable's reading takes its device's turn here, beside the
// companion's own readings, and the device keeps one late-reply state.
#include "libacidcom.h"
#include "meter_reading.h"
#include "shared_turns.h"
#include "turn_queue.h"

namespace {

bool TakeSharedTurn(SharedTurn* turn, int64_t waitMs) {
    MeterDevice& device = TurnsOf(DeviceNamed(turn->device));
    TurnClaim claim{&device, NoLane, nullptr};
    if (TakeTurn(claim, waitMs) != TurnEnd::Taken)
        return false;
    turn->held = &device;
    turn->slot = claim.lane;
    // What the device owes was learnt since the caller's own reading, or by it.
    if (device.owed.Owed) {
        turn->owed = 1;
        turn->queryTick = device.owed.QueryTick;
    }
    return true;
}

void GiveSharedTurn(SharedTurn* turn) {
    auto* device = static_cast<MeterDevice*>(const_cast<void*>(turn->held));
    device->owed = OwedReply{turn->owed != 0, turn->queryTick};
    GiveTurn(TurnClaim{device, turn->slot, nullptr});
}

} // namespace

// Exported beside the API, under the name that SharedTurnsSymbol gives.
extern "C" LIBACIDCOM_API const SharedTurns acidcom_internal_turns = {SharedTurnsVersion, TakeSharedTurn,
                                                                      GiveSharedTurn};
