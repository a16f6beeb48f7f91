// The numbers of a log: written so that they read back as the same double,
// read as a CSV cell holds them.
#pragma once

#include <string>

// The shortest text that reads back as the same double: "7.02", "-123".
std::string FormatNumber(double value);

// A finite number that fills the whole field; an empty field is no value
// (NaN). False for anything else.
bool ReadNumber(const std::string& field, double& value);
