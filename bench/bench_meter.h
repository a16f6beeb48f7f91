// SPDX-License-Identifier: MIT
// The meter that the bench reads: meter-sim showing pH 7.02, the dialogue of
// channel 0 with it, and that reading timed through a loaded deliverable.
#pragma once

#include "dialogue.h"
#include "driver_library.h"

constexpr double MeterPh = 7.02;
constexpr const char* MeterPhOption = "7.02"; // meter-sim's --ph
constexpr const char* PhQuery = "?RD pH\r";
constexpr const char* PhReplyLine = "pH  7.02";
// How long a reading waits for the reply line.
constexpr int ReplyLimitMs = 1000;

// One EAD(0) through driver, on the port that ACIDCOM_COM2 names: its
// cost, answered when it gave MeterPh.
Dialogue ThroughDeliverable(const DriverLibrary& driver);
