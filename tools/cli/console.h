// SPDX-License-Identifier: MIT
// The terminal behind a standard stream of the tools, on every platform:
// whether a stream is one, and UTF-8 text written to it.
#pragma once

#include <cstdio>
#include <string_view>

// Opens the null device on each of the standard descriptors 0, 1 and 2 that
// the program was started without ("2>&-"), before anything else takes that
// number: a log file or the meter's serial line opened there would receive
// the program's messages. The first call of a tool's main. Nothing on
// Windows, whose standard handles are no descriptor numbers.
void OpenMissingStandardStreams();

// True when stream goes to or comes from a terminal: on Windows a console
// (the NUL device is none).
bool IsTerminal(std::FILE* stream);

// Writes UTF-8 text to stream: its bytes as they are, except to a Windows
// console, which is given the text's characters so that no code page stands
// between. False, with errno set, when not all of it went out. Never throws.
bool WriteStream(std::FILE* stream, std::string_view text);
