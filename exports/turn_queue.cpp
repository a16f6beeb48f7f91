// SPDX-License-Identifier: MIT
#include "turn_queue.h"

#include "turn_signal.h"

namespace {

struct Waiter {
    TurnClaim* claim;
    TurnSignal signal;
    TurnEnd end;
    bool done;
    Waiter* next;
};

// The device that holds each lane, then each turn of another library; null: free.
constexpr int SlotCount = PortCount + OutsideTurns;
const void* SlotDevices[SlotCount];
bool SlotTaken[SlotCount];
Waiter* First; // the waiting claims in the order they asked

bool DeviceInTurn(const void* device) {
    for (int slot = 0; slot < SlotCount; ++slot)
        if (SlotTaken[slot] && device && SlotDevices[slot] == device)
            return true;
    return false;
}

bool AnyLaneTaken() {
    for (int lane = 0; lane < PortCount; ++lane)
        if (SlotTaken[lane])
            return true;
    return false;
}

// The free slot numbered first to last (from 1), counting down; 0 for none.
int FreeSlot(int first, int last) {
    for (int slot = last; slot >= first; --slot)
        if (!SlotTaken[slot - 1])
            return slot;
    return 0;
}

// The slot the claim may take now (a lane from 1 to PortCount, a turn of
// another library above them), AllLanes, or 0 for none.
int FreeLaneFor(const TurnClaim& claim) {
    if (claim.lane == AllLanes)
        return AnyLaneTaken() ? 0 : AllLanes;
    if (DeviceInTurn(claim.device))
        return 0;
    if (claim.lane == NoLane)
        return FreeSlot(PortCount + 1, SlotCount);
    if (claim.lane != AnyLane)
        return claim.lane >= 1 && claim.lane <= PortCount && !SlotTaken[claim.lane - 1] ? claim.lane : 0;
    // From the last port down: the port calls of a host mostly use the first ones.
    return FreeSlot(1, PortCount);
}

// Sets the slots of the claim's lane (every lane for AllLanes) to taken, on device.
void MarkSlots(int lane, bool taken, const void* device) {
    for (int slot = 1; slot <= SlotCount; ++slot) {
        if ((lane == AllLanes && slot <= PortCount) || slot == lane) {
            SlotTaken[slot - 1] = taken;
            SlotDevices[slot - 1] = device;
        }
    }
}

void Take(TurnClaim& claim, int lane) {
    MarkSlots(lane, true, claim.device);
    claim.lane = lane;
}

// A claim may not pass one that asked before it for the same device, nor
// anything pass a claim of every lane.
bool PassesNoEarlier(const Waiter* waiter) {
    for (const Waiter* earlier = First; earlier != waiter; earlier = earlier->next)
        if (earlier->claim->lane == AllLanes ||
            (waiter->claim->device && earlier->claim->device == waiter->claim->device))
            return false;
    return true;
}

void Unlink(Waiter* waiter) {
    for (Waiter** link = &First; *link; link = &(*link)->next) {
        if (*link == waiter) {
            *link = waiter->next;
            return;
        }
    }
}

// Hands the free lanes to the waiting claims they serve, in order.
void HandOver() {
    for (Waiter* waiter = First; waiter;) {
        Waiter* const next = waiter->next;
        const int lane = FreeLaneFor(*waiter->claim);
        if (lane != 0 && PassesNoEarlier(waiter)) {
            Take(*waiter->claim, lane);
            Unlink(waiter);
            waiter->end = TurnEnd::Taken;
            waiter->done = true;
            RaiseTurnSignal(waiter->signal);
        } else if (waiter->claim->lane == AllLanes) {
            return;
        }
        waiter = next;
    }
}

} // namespace

TurnEnd TakeTurn(TurnClaim& claim, int64_t waitMs) {
    LockTurns();
    Waiter self{&claim, {}, TurnEnd::TimedOut, false, nullptr};
    Waiter** last = &First;
    while (*last)
        last = &(*last)->next;
    *last = &self;
    const int lane = FreeLaneFor(claim);
    if (lane != 0 && PassesNoEarlier(&self)) {
        Unlink(&self);
        Take(claim, lane);
        UnlockTurns();
        return TurnEnd::Taken;
    }
    if (waitMs == 0) {
        Unlink(&self);
        UnlockTurns();
        return TurnEnd::TimedOut;
    }
    InitTurnSignal(self.signal);
    const int64_t untilMs = waitMs < 0 ? -1 : TurnClockMs() + waitMs;
    while (!self.done && (untilMs < 0 || TurnClockMs() < untilMs))
        AwaitTurnSignal(self.signal, untilMs);
    if (!self.done) {
        Unlink(&self);
        // Claims behind this one may be served now.
        HandOver();
    }
    DestroyTurnSignal(self.signal);
    UnlockTurns();
    return self.end;
}

void GiveTurn(const TurnClaim& claim) {
    LockTurns();
    MarkSlots(claim.lane, false, nullptr);
    HandOver();
    UnlockTurns();
}

bool TakeWholeLibrary(int64_t waitMs) {
    TurnClaim claim{nullptr, AllLanes, nullptr};
    return TakeTurn(claim, waitMs) == TurnEnd::Taken;
}

void GiveWholeLibrary() { GiveTurn({nullptr, AllLanes, nullptr}); }

void CancelTurns(const void* owner) {
    LockTurns();
    for (Waiter* waiter = First; waiter;) {
        Waiter* const next = waiter->next;
        if (owner && waiter->claim->owner == owner) {
            Unlink(waiter);
            waiter->end = TurnEnd::Cancelled;
            waiter->done = true;
            RaiseTurnSignal(waiter->signal);
        }
        waiter = next;
    }
    HandOver();
    UnlockTurns();
}

void ForgetTurns() {
    for (int slot = 0; slot < SlotCount; ++slot) {
        SlotTaken[slot] = false;
        SlotDevices[slot] = nullptr;
    }
    First = nullptr;
}
