// SPDX-License-Identifier: MIT
// Checks and conversions of option values that the tools share. Each message
// says what the option takes, after the option's name that CLI11 puts first:
// "--port: takes 1 or 2, not '3'".
#pragma once

#include <CLI/CLI.hpp>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// A check whose message is "takes WHAT, not 'VALUE'". accept may replace the
// value by the text that the option stores.
CLI::Validator Takes(const std::string& what, std::function<bool(std::string&)> accept);

// One of the names, stored as the value paired with it ("csv" as "1").
CLI::Validator OneOf(const std::vector<std::pair<std::string, std::string>>& names);

// A whole number of low or more.
CLI::Validator WholeNumber(long long low);

// A number with a point for its decimals whatever the locale: "-12.5".
CLI::Validator DecimalNumber();

// Anything but the empty text; what says what it is ("a file name").
CLI::Validator NotEmpty(const std::string& what);

// A time such as "0.5", "500ms", "2s", "10m", "1h" or "1h30m" (terms from
// the largest unit down), stored in milliseconds; a bare number is seconds.
// Only times of 1 ms or more are taken.
CLI::Validator TimeInMs();

// The milliseconds of such a time; nothing when the text is none.
std::optional<long long> ParseDurationMs(std::string_view text);
