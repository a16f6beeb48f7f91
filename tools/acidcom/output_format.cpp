/*
 * Turns a sample into text: an aligned block or a single line for people, CSV rows and JSON
 * objects for programs. Columns and values are paired by index, so a sample must hold a value for
 * each column in the same order. HasValue decides whether a number is shown, and each form has its
 * own mark for a gap: words, dashes, an empty field or null.
 */
#include "output_format.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include <fmt/core.h>

namespace {

constexpr const char* NoValueText = "no value";
constexpr const char* LateText = "late";
constexpr const char* ShortNoValueText = "--";
constexpr size_t ValueWidth = 8; // "no value", and the widest reading of the meter

// A pH needs no unit after it: its name says what it is.
bool UnitIsName(const Column& column) { return column.name == column.quantity; }

// A UTF-8 continuation byte has the bits 10xxxxxx and is skipped, so "°C" counts as two characters
// although it takes three bytes. Text wider than width is returned whole, not cut.
std::string Padded(const std::string& text, size_t width) {
    size_t shown = 0;
    for (unsigned char c : text)
        shown += (c & 0xC0) != 0x80; // count characters, not UTF-8 bytes
    return text + std::string(shown < width ? width - shown : 0, ' ');
}

} // namespace

// to_chars ignores the locale, so the decimal sign stays a point and cannot clash with the commas
// of CSV. It writes no terminating zero, hence the string is built up to result.ptr.
std::string FormatNumber(double value) {
    char text[64];
    const auto result = std::to_chars(text, text + sizeof text, value);
    return std::string(text, result.ptr);
}

std::string TextBlock(const std::vector<Column>& columns, const Sample& sample) {
    // Two blanks at least between the name and a value as wide as "no value".
    size_t width = 12;
    // "Temperature" has 11 letters, which makes the name column 13 wide; "-123" then gets four
    // more blanks to fill its 8.
    for (const Column& column : columns)
        width = std::max(width, column.quantity.size() + 2);
    std::string out;
    for (size_t i = 0; i < columns.size(); ++i) {
        const double value = sample.values[i];
        const std::string shown = sample.late[i] ? LateText : HasValue(value) ? FormatNumber(value) : NoValueText;
        out += Padded(columns[i].quantity, width);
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
        out += columns[i].name + " " + (HasValue(value) ? FormatNumber(value) : ShortNoValueText);
    }
    return out;
}

// A quote inside the field is doubled: a"b becomes "a""b".
std::string CsvField(const std::string& text) {
    if (text.find_first_of(",\"\r\n") == std::string::npos)
        return text;
    std::string quoted = "\"";
    for (char c : text)
        quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    return quoted + "\"";
}

// The words keep a fixed order, as in "restarted late nodata", and hold no comma or quote, which
// lets CsvRow write the note unquoted.
std::string RowNote(const Sample& sample, bool restarted) {
    std::string note = restarted ? "restarted" : "";
    const auto add = [&note](const char* word) { note += (note.empty() ? "" : " ") + std::string(word); };
    if (AnyLate(sample))
        add("late");
    if (std::none_of(sample.values.begin(), sample.values.end(), HasValue))
        add("nodata");
    return note;
}

std::string CsvHeader(const std::vector<Column>& columns) {
    std::string out = "time";
    for (const Column& column : columns)
        out += "," + CsvField(column.key);
    return out + ",note\n";
}

std::string CsvRow(const Sample& sample, const std::string& note) {
    std::string out = IsoTimestamp(sample.time);
    for (double value : sample.values)
        out += "," + (HasValue(value) ? FormatNumber(value) : std::string());
    return out + "," + note + "\n";
}

std::string JsonString(const std::string& text) {
    std::string out = "\"";
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            out += fmt::format("\\u{:04x}", c);
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

std::string JsonObject(const std::vector<Column>& columns, const Sample& sample, const std::string& note) {
    std::string out = "{\"time\": " + JsonString(IsoTimestamp(sample.time));
    for (size_t i = 0; i < columns.size(); ++i) {
        const double value = sample.values[i];
        out += ", " + JsonString(columns[i].key) + ": ";
        // JSON has no notation for infinity or NaN, so such a value is written as null too.
        out += HasValue(value) && std::isfinite(value) ? FormatNumber(value) : "null";
    }
    return out + ", \"note\": " + JsonString(note) + "}";
}
