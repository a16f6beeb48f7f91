// SPDX-License-Identifier: MIT
// The numbers of a log: written so that they read back as the same double,
// with the decimals the meter sent them with, and read as a CSV cell holds
// them.
#pragma once

#include <string>

// The value with that many digits after the point, as the meter sent it
// ("7.00", "-123"); decimals below 0 (not known), or a text that would not
// read back as the same double, gives the shortest text that does: "7.02".
std::string FormatNumber(double value, int decimals = -1);

// The digits after the point of a number as a file writes it ("7.10": 2,
// "7": 0); -1 for an empty field or one with an exponent, whose decimals
// are not the meter's.
int WrittenDecimals(const std::string& field);

// A finite number that fills the whole field; an empty field is no value
// (NaN). False for anything else.
bool ReadNumber(const std::string& field, double& value);
