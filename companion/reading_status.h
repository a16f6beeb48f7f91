// SPDX-License-Identifier: MIT
// What a reading's status is, from what the reading found: the rule that
// every front end of the companion library shares.
#pragma once

#include "libacidcom.h"
#include "ph_driver.h"

// The status of a reading that gave value (NoValue for none); server: the
// port's device is a network device's URL.
acidcom_status StatusOf(const ReadingReport& report, double value, bool server);
