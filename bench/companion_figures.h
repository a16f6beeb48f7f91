// SPDX-License-Identifier: MIT
// What a reading through the companion library costs beside one through a
// deliverable (both in this process, in turns, each on a prompt meter of its
// own: an open of a device by the other library makes the next open look
// for other holders), the same two on one device, and what the CPU per
// reading becomes when 64 threads read one device at once, each waiting for
// its turn, against one thread alone.
#pragma once

#include "driver_library.h"

#include <string>

struct CompanionFigures {
    int rounds = 0;               // of the two in turns, one reading each
    double deliverableWallUs = 0; // a prompt reading through EAD, median
    double deliverableCpuUs = 0;
    double companionWallUs = 0; // through acidcom_meter_read, median
    double companionCpuUs = 0;
    double wallRatio = 0; // companion / deliverable, median of the rotations' ratios
    double cpuRatio = 0;
    double sharedWallUs = 0; // the two in turns on one device, median of both
    double sharedCpuUs = 0;
    int threads = 0;           // of the crowd
    double oneThreadCpuUs = 0; // this process's CPU per reading, one thread reading
    double crowdCpuUs = 0;     // the same, the crowd reading the one device
};

// Measures through the loaded deliverable, whose port ACIDCOM_COM2 points at
// the prompt meter at ownDevice, and the companion library on its twin at
// twinDevice.
CompanionFigures MeasureCompanion(const DriverLibrary& driver, const std::string& ownDevice,
                                  const std::string& twinDevice);
