// Why a reading gave no value, found by looking at the device behind the
// driver's port and, when the device is fine, by asking the meter once more.
#pragma once

#include "driver_loader.h"

#include <string>

// A sentence or two for the user: the device, what is wrong with it and what
// to do. Takes up to about a second when it has to ask the meter.
std::string ExplainNoValue(const Driver& driver, int channel);
