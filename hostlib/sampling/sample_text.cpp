// SPDX-License-Identifier: MIT
#include "sample_text.h"

#include <algorithm>

namespace {

constexpr const char* NoValueText = "no value";
constexpr const char* ShortNoValueText = "--";
constexpr size_t ValueWidth = 8; // "no value", and the widest reading of the meter

// A pH needs no unit after it: its name says what it is.
bool UnitIsName(const Column& column) { return column.name == column.quantity; }

std::string Padded(const std::string& text, size_t width) {
    size_t shown = 0;
    for (unsigned char c : text)
        shown += (c & 0xC0) != 0x80; // count characters, not UTF-8 bytes
    return text + std::string(shown < width ? width - shown : 0, ' ');
}

// Beside another meter, a column is named by its port too: "COM1 pH".
std::string Named(const std::vector<Column>& columns, size_t i, const std::string& name) {
    const bool meters = std::any_of(columns.begin(), columns.end(),
                                    [&](const Column& column) { return column.driver != columns[0].driver; });
    return meters ? "COM" + std::to_string(columns[i].driver->port) + " " + name : name;
}

} // namespace

std::string TextBlock(const std::vector<Column>& columns, const Sample& sample) {
    // Two blanks at least between the name and a value as wide as "no value".
    size_t width = 12;
    for (size_t i = 0; i < columns.size(); ++i)
        width = std::max(width, Named(columns, i, columns[i].quantity).size() + 2);
    std::string out;
    for (size_t i = 0; i < columns.size(); ++i) {
        const double value = sample.values[i];
        const std::string shown = HasValue(value) ? FormatNumber(value, DecimalsOf(sample, i)) : NoValueText;
        out += Padded(Named(columns, i, columns[i].quantity), width);
        out += std::string(shown.size() < ValueWidth ? ValueWidth - shown.size() : 0, ' ') + shown;
        if (HasValue(value) && !UnitIsName(columns[i]))
            out += " " + columns[i].name;
        out += "\n";
    }
    return out;
}

std::string TextValues(const std::vector<Column>& columns, const Sample& sample) {
    std::string out;
    for (size_t i = 0; i < columns.size(); ++i) {
        const double value = sample.values[i];
        if (i > 0)
            out += "  ";
        out += Named(columns, i, columns[i].name) + " " +
               (HasValue(value) ? FormatNumber(value, DecimalsOf(sample, i)) : ShortNoValueText);
    }
    return out;
}
