// SPDX-License-Identifier: MIT
// How samples are shown to people, on a terminal and in a text log. Every
// text is UTF-8.
#pragma once

#include "log_number.h"
#include "sample.h"

#include <string>
#include <vector>

// One line per column, for `read`, the values right-aligned in one column,
// each as the meter sent it: "pH  7.00", "Potential        -123 mV",
// "Temperature  no value"; beside another meter, each name after its port:
// "COM1 Potential".
std::string TextBlock(const std::vector<Column>& columns, const Sample& sample);

// The values on one line, each after its unit: "pH 7.00  mV -123  °C 25",
// "pH --  mV --  °C --" without values; beside another meter, each unit
// after its port: "COM1 pH 7.02".
std::string TextValues(const std::vector<Column>& columns, const Sample& sample);
