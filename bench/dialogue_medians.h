// SPDX-License-Identifier: MIT
// The medians of a series of dialogues, and the ratio of two series held in
// turns, taken rotation by rotation so that a slow spell of the machine falls
// into one rotation of both.
#pragma once

#include "dialogue.h"

#include <cstddef>
#include <cstdint>
#include <vector>

constexpr int Rotations = 10;

// The median of the values; NaN for none.
double Median(std::vector<double> values);

// The median of one clock of count dialogues from first on (all by default).
double Median(const std::vector<Dialogue>& dialogues, double Dialogue::*field, std::size_t first = 0,
              std::size_t count = SIZE_MAX);

// The ratios of over's median to under's, one for each rotation (a tenth of
// the series): their median, lowest and highest.
struct Ratio {
    double median;
    double lowest;
    double highest;
};
Ratio RotationRatio(const std::vector<Dialogue>& over, const std::vector<Dialogue>& under, double Dialogue::*field);
