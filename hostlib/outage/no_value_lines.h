// SPDX-License-Identifier: MIT
// The lines that say why columns of a sample have no value: the columns
// named, the reason of the hint, and what the front end adds to it.
#pragma once

#include "no_value.h"
#include "sample.h"

#include <span>
#include <string>
#include <vector>

// What a front end adds to the plain reason of a cause: its commands and
// options that help there. {} in text is the port.
struct Remedy {
    NoValueCause cause;
    const char* text;
};

// "acidcom read: no value for pH, mV: <reason><remedy>\n", naming the columns
// of meter (of every meter, when null) without a value; beside another
// meter, each column after its port ("COM1 pH").
std::string NoValueLines(const std::vector<Column>& columns, const Sample& sample, const std::string& command,
                         const NoValueHint& hint, std::span<const Remedy> remedies, const Driver* meter = nullptr);
