/*
 * Turns doubles into text and back with to_chars and from_chars, which ignore the locale, so the
 * decimal sign is a point everywhere.
 */
#include "log_number.h"

#include <charconv>
#include <cmath>
#include <limits>

std::string FormatNumber(double value) {
    char text[64];
    const auto result = std::to_chars(text, text + sizeof text, value);
    return std::string(text, result.ptr);
}

bool ReadNumber(const std::string& field, double& value) {
    if (field.empty()) {
        value = std::numeric_limits<double>::quiet_NaN();
        return true;
    }
    const auto [end, status] = std::from_chars(field.data(), field.data() + field.size(), value);
    // from_chars stops at the first foreign character and accepts "inf": the end check refuses
    // "7.02x", isfinite the other.
    return status == std::errc() && end == field.data() + field.size() && std::isfinite(value);
}
