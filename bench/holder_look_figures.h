// SPDX-License-Identifier: MIT
// What the look for other holders of a device costs (lock_holders.h): the
// walk through /proc that an open takes only when the watch saw another
// program.
#pragma once

#include <string>

struct HolderLookFigures {
    int processes = 0;     // in /proc
    int descriptors = 0;   // open in them, of those this user may look at
    double lookWallUs = 0; // one whole look (lock files, /proc), median
    double lookCpuUs = 0;  // its CPU time, median
};

// Measures the look on the device.
HolderLookFigures MeasureHolderLook(const std::string& device);
