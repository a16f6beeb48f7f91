// SPDX-License-Identifier: MIT
// Floating-point settings that a calling program may have in force on x86
// (x87 control word and raised flags, SSE control and status register), put
// in force and read back around one call with no arithmetic in between.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct FloatingPointState {
    uint16_t X87Control;
    uint16_t X87Flags; // the six exception flags of the x87 status word
    uint32_t Mxcsr;
    bool operator==(const FloatingPointState&) const = default;
};

// Callers to try: the default, and settings far from those the conversion
// works with (other rounding modes and precisions, flags already raised,
// exceptions unmasked, denormals flushed to zero).
const std::vector<FloatingPointState>& CallerStates();

// Puts the state in force; nothing but the call under test may run before
// LeaveState.
void EnterState(const FloatingPointState& state);

// The state found in force, read before anything can change it; the default
// settings are in force again afterwards.
FloatingPointState LeaveState();

std::string Describe(const FloatingPointState& state);
