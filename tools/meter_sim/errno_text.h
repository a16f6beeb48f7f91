// SPDX-License-Identifier: MIT
// The simulator's messages for a failed system call.
#pragma once

#include <string>

// "what: " and the text of errno as the failed call left it.
std::string SystemError(const std::string& what);
