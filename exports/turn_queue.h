// SPDX-License-Identifier: MIT
// The turns of a library's readings: each reading takes its device's turn
// and one of the serial unit's ports (its lane) for as long as it runs.
// Readings of one device are served in the order they asked; readings of
// different devices never wait for each other while a lane is free. A
// waiting thread sleeps on a signal of its own and is woken only when its
// turn comes, handed to it by the reading that ends.
#pragma once

#include "serial_line.h"

#include <cstdint>

// Lanes are the ports 1 to PortCount of the serial unit.
constexpr int AnyLane = 0;
constexpr int AllLanes = -1; // every lane: no other reading of this library runs meanwhile
// The device's turn and none of the lanes: a reading of another library of
// the process, through a port of its own (shared_turns.h).
constexpr int NoLane = -2;
// How many readings of other libraries may hold their turns at once (each
// library reads one at a time); one more waits its turn.
constexpr int OutsideTurns = 8;

struct TurnClaim {
    const void* device; // what the turn is of; null with AllLanes
    int lane;           // the port wanted, AnyLane, AllLanes or NoLane; the lane taken once Taken
    const void* owner;  // whose calls CancelTurns ends; may be null
};

enum class TurnEnd { Taken, TimedOut, Cancelled };

// Waits for the claim's turn and lane for up to waitMs (below 0: as long as
// it takes; 0: only a turn that is free now). Taken: the caller reads, then
// gives the turn back with GiveTurn.
TurnEnd TakeTurn(TurnClaim& claim, int64_t waitMs);

// Ends a taken turn and hands it to the next waiting reading it frees.
void GiveTurn(const TurnClaim& claim);

// The turn of every lane within waitMs, as TakeTurn: true when taken. No
// other reading of the library runs until GiveWholeLibrary.
bool TakeWholeLibrary(int64_t waitMs);
void GiveWholeLibrary();

// The waiting claims of owner end Cancelled, at once.
void CancelTurns(const void* owner);

// Frees every turn and forgets every waiting claim, without a signal: for a
// child after fork, whose readings stayed in the parent. The caller holds
// the turns' lock.
void ForgetTurns();
