// SPDX-License-Identifier: MIT
#include "system_text.h"

#include <cerrno>
#include <cstring>

// Passes errno out as the code and words it with strerror.
int LastSystemError() { return errno; }

std::string SystemErrorText(int code) { return std::strerror(code); }
