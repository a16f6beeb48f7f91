// SPDX-License-Identifier: MIT
// The meter's dialogue as a careful C programmer writes it: a non-blocking
// descriptor, and a loop that sleeps in poll() until input comes or the
// time is up. Two baselines for what a reading costs when the waiting is one
// call with a deadline:
// - the least: open, read the line's settings (set them only when they
//   differ), flush both queues, write, poll, read, close: 7 system calls on a
//   line that is set already;
// - the library's calls: the same dialogue making the calls that the
//   library makes for it (a watch of the device read before the open, the
//   stat, the lock, a look for bytes already coming in before the query,
//   whose finding stands for the flush), so that what remains between the
//   two is the library's own code.
#pragma once

#include <string>

enum class PollKind { Least, LibraryCalls };

// Holds the dialogue of the kind on device: sets it raw at 9600 8N1 unless it
// is so already, empties its queues, writes query and reads until a CR comes
// or limitMs have passed, waiting in poll() for each lot of input; then
// closes. answered is true when the line before the CR equals expected.
// Returns false, with error set, when the device cannot be opened or set up.
bool PollDialogue(PollKind kind, const std::string& device, const std::string& query, const std::string& expected,
                  int limitMs, bool& answered, std::string& error);
