// SPDX-License-Identifier: MIT
// The query that a reading of each channel sends to the meter.
#include "ph_driver.h"

ShortText QueryOf(int16_t channel) {
    switch (channel) {
    case 0:
        return MakeShortText("?RD pH");
    case 1:
        return MakeShortText("?RD mV");
    case 2:
        return MakeShortText("?RD t");
    default:
        return ShortText{};
    }
}
