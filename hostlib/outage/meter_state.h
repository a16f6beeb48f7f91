// SPDX-License-Identifier: MIT
// The state of a meter in a sample, as a live view shows it.
#pragma once

#include "sample.h"

#include <string>
#include <vector>

// "answering" when a channel of the meter gave a value; else "unplugged"
// when its device is gone, "silent" when it is there (or is a device
// server). The cause is the one every command tells: for a driver read
// through the companion library, its reading's status; for a library read as
// a host does, a look at the device that never waits.
std::string MeterState(const Driver& driver, const std::vector<Column>& columns, const Sample& sample);
