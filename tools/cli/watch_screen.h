// SPDX-License-Identifier: MIT
// The screen of `acidcom watch`: what it keeps of the readings, and the frame
// that it draws from them for a terminal of a given size.
#pragma once

#include "live_terminal.h"
#include "sample.h"

#include <chrono>
#include <cmath>
#include <deque>
#include <string>
#include <vector>

// What the view keeps of one channel.
struct Track {
    std::deque<double> recent; // the newest last, as many as the widest trend line; NaN for no value
    double low = INFINITY, high = -INFINITY;
    int decimals = -1; // as the meter sent the newest value, for the minimum and maximum too
};

// A meter as the view names it, and its state, each in a long and a short
// form: where the long ones leave no room, the short ones stand in.
struct MeterLine {
    std::string name;  // "COM2 /dev/ttyUSB0"
    std::string port;  // "COM2"
    std::string state; // "meter answering", "asking the meter…"
    std::string brief; // "answering", "asking…"
};

struct WatchFrame {
    std::vector<MeterLine> meters;
    std::vector<Column> columns;
    std::vector<Track> tracks;  // one per column
    std::vector<double> values; // the last reading's, one per column; empty before the first
    std::vector<int> decimals;  // of those values, as the meter sent them
    std::chrono::system_clock::time_point time;
    long long readings = 0;
};

// The frame of the meters before their first reading, "asking the meter…".
WatchFrame StartFrame(const std::vector<const Driver*>& drivers, std::vector<Column> columns);

// Adds the values of the sample to the tracks.
void KeepSample(std::vector<Track>& tracks, const Sample& sample);

// Keeps the sample in the frame, with the state of each of the drivers, the
// frame's meters; returns its plain line: time (UTC, as the logs), the state
// of each meter, the values.
std::string KeepInFrame(WatchFrame& frame, const std::vector<const Driver*>& drivers, const Sample& sample);

// The frame for a terminal of the size, with the escape sequences that draw
// it in place of the one before: a line per meter, then per channel its
// value in large digits, its minimum and maximum and its trend as wide as
// the terminal leaves room for; where the height leaves no room for large
// digits, a line per channel. The lines of the meters shorten their words
// to fit, and leave out those that still do not: they never cut one. No
// line reaches the last column, and the
// status line (the readings, the local time of the last with its zone, how
// to quit) stays on the last row whatever the height.
std::string DrawFrame(const WatchFrame& frame, TerminalSize size);
