// SPDX-License-Identifier: MIT
// One reading's dialogue with the meter, run by the unit tests on the fake
// platform and by the pty tests through the termios backend with the
// simulated meter: the same cases on both.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

struct DialogueCase {
    int16_t channel;
    std::string command; // what goes out; nothing for a number that is not a channel
    std::string reply;   // what the meter sends back
    double value;        // what EAD gives
};

extern const std::vector<DialogueCase> DialogueCases;

void PrintTo(const DialogueCase& c, std::ostream* out);
