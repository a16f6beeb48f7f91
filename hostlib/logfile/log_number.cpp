// SPDX-License-Identifier: MIT
#include "log_number.h"

#include <charconv>
#include <cmath>
#include <limits>

#include <fmt/format.h>

namespace {

// Past these a fixed text stops being how a meter writes a number.
constexpr int MostDecimals = 17;
constexpr double LargestFixed = 1e17;

} // namespace

std::string FormatNumber(double value, int decimals) {
    // NaN and the infinities fail the size test and go to the shortest form.
    if (decimals >= 0 && decimals <= MostDecimals && std::fabs(value) < LargestFixed) {
        const std::string fixed = fmt::format("{:.{}f}", value, decimals);
        double back = 0;
        // 7.02 with 1 decimal becomes "7.0", which reads back as another double, so the shortest
        // text is used instead.
        if (ReadNumber(fixed, back) && back == value)
            return fixed;
    }
    // The shortest text of a double is far below 64 characters, so the conversion cannot run out
    // of room.
    char text[64];
    const auto result = std::to_chars(text, text + sizeof text, value);
    return std::string(text, result.ptr);
}

int WrittenDecimals(const std::string& field) {
    if (field.empty() || field.find_first_of("eE") != std::string::npos)
        return -1;
    const size_t point = field.find('.');
    return point == std::string::npos ? 0 : static_cast<int>(field.size() - point - 1);
}

bool ReadNumber(const std::string& field, double& value) {
    if (field.empty()) {
        value = std::numeric_limits<double>::quiet_NaN();
        return true;
    }
    const auto [end, status] = std::from_chars(field.data(), field.data() + field.size(), value);
    // from_chars stops at the first character it cannot use, so "7.0x" fails on the end test
    // although value is already 7; use value only after true.
    return status == std::errc() && end == field.data() + field.size() && std::isfinite(value);
}
