// SPDX-License-Identifier: MIT
// The system's own words for a failure, which on Windows the C library's
// texts ("No such file or directory") do not match. One declaration;
// system_text_posix.cpp and system_text_win32.cpp define it.
#pragma once

#include <string>

// The code of the last failed call: errno on POSIX, GetLastError() on
// Windows. Read it before any other call.
int LastSystemError();

// The system's text for such a code, in UTF-8, without a final period or
// line end: strerror on POSIX, FormatMessage on Windows with the code ("The
// system cannot find the file specified (error 2)"); "error N" when the
// system has no text for it.
std::string SystemErrorText(int code);
