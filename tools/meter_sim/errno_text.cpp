// SPDX-License-Identifier: MIT
#include "errno_text.h"

#include <cerrno>
#include <cstring>

// Reads errno, so call it before anything else can change errno.
std::string SystemError(const std::string& what) { return what + ": " + std::strerror(errno); }
