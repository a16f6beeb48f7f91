// What the look for other holders of a device costs (lock_holders.h), and
// how many system calls a prompt reading makes, counted by strace, with the
// look at its own pace: the read of the watch at each open, the walk
// through /proc only when the watch saw another program.
#pragma once

#include <string>

struct HolderLookFigures {
    int processes = 0;       // in /proc
    int descriptors = 0;     // open in them, of those this user may look at
    double lookWallUs = 0;   // one whole look (lock files, /proc), median
    double lookCpuUs = 0;    // its CPU time, median
    double callsPerReading = -1; // system calls of one prompt reading; -1: strace is not there
};

// Measures the look on the device, and the calls of readings through the
// library at path (this program run as `reading_bench --read N LIBRARY`,
// with ACIDCOM_COM2 at the device).
HolderLookFigures MeasureHolderLook(const std::string& self, const std::string& library, const std::string& device);

// The body of `reading_bench --read N LIBRARY`: N readings of channel 0.
// Returns the exit status.
int ReadOnly(int count, const char* library);
