// SPDX-License-Identifier: MIT
// What the faults of a real line make of the meter's replies: the bytes that
// go out for one reply, when and how fast. Pure: no terminal in sight.
#pragma once

#include "meter_sim.h"

#include <chrono>
#include <random>
#include <string>

// Ten bits a byte (start, 8 data, stop) at 9600 baud.
constexpr auto ByteTimeAt9600 = std::chrono::nanoseconds(1'041'667);

// A reply as the line sends it: after wait, the bytes, each gap after the one before.
struct LineReply {
    std::string bytes; // empty: nothing goes out
    std::chrono::steady_clock::duration wait{};
    std::chrono::steady_clock::duration gap{}; // zero: all at once
};

// Whether the line hangs up on query number query (counted from 1) instead of answering.
bool HangsUp(const SimConfig& config, int query);

// What the line sends in answer to command (without CR), whose reply line
// (with its CR, or empty for a command the meter does not know) is reply,
// under config's fault and pacing.
LineReply FaultedReply(const std::string& command, const std::string& reply, const SimConfig& config);

// The next byte of SimFault::Flood's endless output: any value but CR, so that
// no line ever ends and only the reader's time limit can end a reading. Drawn
// from random, seeded with SimConfig::floodSeed, so that a run repeats.
char FloodByte(std::mt19937& random);
