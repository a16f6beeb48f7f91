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

// The device that holds each lane; null: free.
const void* LaneDevices[PortCount];
bool LaneTaken[PortCount];
Waiter* First; // the waiting claims in the order they asked

bool DeviceInTurn(const void* device) {
    for (int lane = 0; lane < PortCount; ++lane)
        if (LaneTaken[lane] && device && LaneDevices[lane] == device)
            return true;
    return false;
}

bool AnyLaneTaken() {
    for (bool taken : LaneTaken)
        if (taken)
            return true;
    return false;
}

// The lane the claim may take now (1 to PortCount), AllLanes, or 0 for none.
int FreeLaneFor(const TurnClaim& claim) {
    if (claim.lane == AllLanes)
        return AnyLaneTaken() ? 0 : AllLanes;
    if (DeviceInTurn(claim.device))
        return 0;
    if (claim.lane != AnyLane)
        return claim.lane >= 1 && claim.lane <= PortCount && !LaneTaken[claim.lane - 1] ? claim.lane : 0;
    // From the last port down: the port calls of a host mostly use the first ones.
    for (int lane = PortCount; lane >= 1; --lane)
        if (!LaneTaken[lane - 1])
            return lane;
    return 0;
}

void Take(TurnClaim& claim, int lane) {
    for (int at = 1; at <= PortCount; ++at) {
        if (lane == AllLanes || at == lane) {
            LaneTaken[at - 1] = true;
            LaneDevices[at - 1] = claim.device;
        }
    }
    claim.lane = lane;
}

// A claim may not pass one that asked before it for the same device, nor
// anything pass a claim of every lane.
bool PassesNoEarlier(const Waiter* waiter) {
    for (const Waiter* earlier = First; earlier != waiter; earlier = earlier->next)
        if (earlier->claim->lane == AllLanes || (waiter->claim->device && earlier->claim->device == waiter->claim->device))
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
    for (int at = 1; at <= PortCount; ++at) {
        if (claim.lane == AllLanes || at == claim.lane) {
            LaneTaken[at - 1] = false;
            LaneDevices[at - 1] = nullptr;
        }
    }
    HandOver();
    UnlockTurns();
}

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
    for (int lane = 0; lane < PortCount; ++lane) {
        LaneTaken[lane] = false;
        LaneDevices[lane] = nullptr;
    }
    First = nullptr;
}
