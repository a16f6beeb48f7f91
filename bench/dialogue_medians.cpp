// SPDX-License-Identifier: MIT
#include "dialogue_medians.h"

#include <algorithm>
#include <cmath>

// Sorts its own copy and takes the element at size / 2, the upper middle one for an even count: 1,
// 2, 3, 4 gives 3. The other functions here reduce to this one.
double Median(std::vector<double> values) {
    if (values.empty())
        return std::nan("");
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double Median(const std::vector<Dialogue>& dialogues, double Dialogue::*field, std::size_t first, std::size_t count) {
    std::vector<double> values;
    // Comparing i - first avoids first + count, which would overflow with the default count.
    for (std::size_t i = first; i < dialogues.size() && i - first < count; ++i)
        values.push_back(dialogues[i].*field);
    return Median(values);
}

Ratio RotationRatio(const std::vector<Dialogue>& over, const std::vector<Dialogue>& under, double Dialogue::*field) {
    // Rounded down, so leftovers at the end are ignored: 1005 dialogues give ten rotations of 100.
    const std::size_t size = over.size() / Rotations;
    std::vector<double> ratios;
    for (int rotation = 0; rotation < Rotations; ++rotation)
        ratios.push_back(Median(over, field, rotation * size, size) / Median(under, field, rotation * size, size));
    const auto [lowest, highest] = std::minmax_element(ratios.begin(), ratios.end());
    return {Median(ratios), *lowest, *highest};
}
