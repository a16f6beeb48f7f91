// The meter's dialogue as a careful C programmer writes it: a non-blocking
// descriptor, and a loop that sleeps in poll() until input comes or the
// time is up. The baseline for what a reading costs when the waiting is one
// call with a deadline.
#pragma once

#include "dialogue.h"

#include <string>

// Opens device, sets it raw at 9600 8N1, flushes both queues, writes query
// and reads until a CR comes or limitMs have passed, waiting in poll() for
// each lot of input; then closes. answered is true when the line before the
// CR equals expected. Returns false, with error set, when the device cannot
// be opened or set up.
bool PollDialogue(const std::string& device, const std::string& query, const std::string& expected, int limitMs,
                  Dialogue& dialogue, std::string& error);
