// SPDX-License-Identifier: MIT
// The serial unit's side of a dialogue on an open device, in small, for the
// tests of the communications calls: bytes handed over one by one after a
// status check, and bytes taken under a line input's deadline.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

constexpr uint32_t DialogueLimitMs = 1000;

// Hands the bytes over as the serial unit does: a status check, then the
// byte. False when a check or a byte was refused.
bool Send(int16_t id, const std::string& bytes);

struct Received {
    std::string bytes;
    bool lineDown = false;
};

// Takes bytes under a deadline of limitMs until count have come, a CR (with
// untilCr), or the line goes down.
Received Take(int16_t id, size_t count, bool untilCr, uint32_t limitMs = DialogueLimitMs);

// Takes bytes up to and including a CR.
Received ReadUntilCr(int16_t id, uint32_t limitMs = DialogueLimitMs);
