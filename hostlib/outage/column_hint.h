// SPDX-License-Identifier: MIT
// Why a column's reading gave no value, as every command tells it: for a driver
// that was let go, the companion library's diagnosis of the reading (which
// asks the meter again only when the reading's status does not tell); for a
// library read through as a host does, a look of our own at the device.
#pragma once

#include "no_value.h"
#include "sample.h"

// askMeter false: no query and no watch, the run was interrupted.
NoValueHint ExplainColumn(const Column& column, const acidcom_reading& reading, long long readingMs,
                          long long lastReadingMs, bool askMeter);

// The look in the pause after the column's reading ran out of time.
NoValueHint WatchColumnAfterTimeout(const Column& column, const acidcom_reading& reading, long long readingMs);
