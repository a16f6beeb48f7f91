// The meter's dialogue in the plainest C: a non-blocking descriptor and a
// loop that spins on read() until the reply's CR, with no sleep and no poll.
// The baseline for what a reading costs when nothing is done to save CPU.
#pragma once

#include "dialogue.h"

#include <string>

// Opens device, sets it raw at 9600 8N1, flushes both queues, writes query
// and spins on read() until a CR comes or limitMs have passed; then closes.
// answered is true when the line before the CR equals expected. Returns
// false, with error set, when the device cannot be opened or set up.
bool BusyDialogue(const std::string& device, const std::string& query, const std::string& expected, int limitMs,
                  Dialogue& dialogue, std::string& error);
