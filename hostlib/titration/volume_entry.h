// SPDX-License-Identifier: MIT
// What the user types during a titration: the total volume of titrant added
// ("12.5"), an increment ("+0.5"), Enter for the fixed step, u to take back
// the last reading, or q to end.
#pragma once

#include <string>
#include <vector>

enum class EntryKind { Volume, End, Undo, Refused };

struct VolumeEntry {
    EntryKind kind;
    double volume = 0;   // Volume: the total in mL
    std::string problem; // Refused: why, for the user
};

// The entry of a line, after previous mL in all; stepMl 0: Enter adds
// nothing and is refused. number is the reading the volume would be (from 1).
VolumeEntry ReadVolumeEntry(const std::string& line, double previous, double stepMl, size_t number);

// Why volume wants a second look before it is taken, after the volumes so
// far: past buretteMl (0: not given), or more than ten steps past the last,
// a step being stepMl or else the last one taken (a typo, as 248 for 24.8).
// Empty when it does not.
std::string VolumeDoubt(double volume, const std::vector<double>& volumes, double stepMl, double buretteMl);
