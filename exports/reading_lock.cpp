// The reading lock of a library: the turn of every lane at once, so that no
// reading of the library runs while it is held; first come, first served.
#include "ph_driver.h"
#include "turn_queue.h"

namespace {

TurnClaim WholeLibrary() { return {nullptr, AllLanes, nullptr}; }

} // namespace

void EnterReading() {
    TurnClaim claim = WholeLibrary();
    TakeTurn(claim, -1);
}

void LeaveReading() { GiveTurn(WholeLibrary()); }

bool TryEnterReading() {
    TurnClaim claim = WholeLibrary();
    return TakeTurn(claim, 0) == TurnEnd::Taken;
}

bool EnterReadingWithin(int64_t waitMs) {
    TurnClaim claim = WholeLibrary();
    return TakeTurn(claim, waitMs) == TurnEnd::Taken;
}
