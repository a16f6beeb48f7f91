// SPDX-License-Identifier: MIT
#include "no_value_lines.h"

#include <algorithm>

#include <fmt/core.h>

namespace {

// The reason of the hint, and the front end's remedy after it.
std::string HintText(const NoValueHint& hint, std::span<const Remedy> remedies) {
    for (const Remedy& remedy : remedies) {
        // The first remedy listed for the cause is used. Its text is a format string known only at
        // run time, so a literal brace in it must be doubled.
        if (remedy.cause == hint.cause)
            return hint.text + fmt::format(fmt::runtime(remedy.text), hint.port);
    }
    return hint.text;
}

} // namespace

std::string NoValueLines(const std::vector<Column>& columns, const Sample& sample, const std::string& command,
                         const NoValueHint& hint, std::span<const Remedy> remedies, const Driver* meter) {
    // True when the columns belong to more than one meter. With no columns the lambda is never
    // called, so columns[0] is not touched.
    const bool meters = std::any_of(columns.begin(), columns.end(),
                                    [&](const Column& column) { return column.driver != columns[0].driver; });
    std::string names;
    for (size_t i = 0; i < columns.size(); ++i) {
        // With pH and mV missing on port 1 this gives "pH, mV" for a lone meter, and "COM1 pH,
        // COM1 mV" beside another.
        if (!HasValue(sample.values[i]) && (meter == nullptr || columns[i].driver == meter))
            names += (names.empty() ? "" : ", ") +
                     (meters ? fmt::format("COM{} {}", columns[i].driver->port, columns[i].name) : columns[i].name);
    }
    return fmt::format("{}: no value for {}: {}\n", command, names, HintText(hint, remedies));
}
