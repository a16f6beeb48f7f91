// SPDX-License-Identifier: MIT
// The system calls that one reading makes, as strace counts them: this
// program runs a few readings and then many more under `strace -f -c`, and
// the difference, over the number of readings, leaves out its own start,
// the library's start-up, load and unload.
#pragma once

#include <string>

struct CallCount {
    double calls = -1; // per reading; -1 when strace is not there or the readings failed
    double sends = -1; // of them, sendto and sendmsg (the segments a network reading sends)
};

// The readings of `self ARGUMENTS... N`, N readings each, with ACIDCOM_COM2
// at address while they run.
CallCount CountCalls(const std::string& self, const std::string& arguments, const std::string& address);

// The body of `reading_bench --read LIBRARY N`: N readings of channel 0
// through the library (the device from ACIDCOM_COM2). Returns the exit status.
int ReadOnly(int count, const char* library);

// The body of `reading_bench --poll least|library DEVICE N`: N dialogues of a
// C poll loop. Returns the exit status.
int PollOnly(const char* kind, int count, const char* device);
