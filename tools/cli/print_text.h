// SPDX-License-Identifier: MIT
// Output that never ends the program: a stream that cannot take the text
// (a full disk, /dev/full, a closed pipe) makes a write fail, to be told and
// given an exit status, never an exception or a signal.
#pragma once

#include <fmt/core.h>

#include <cstdio>
#include <string>
#include <string_view>
#include <utility>

// Writes text to stream; false when not all of it went out. A failure on
// stdout is kept for FinishOutput to tell. Never throws.
bool PrintText(std::FILE* stream, std::string_view text);

// Formats the text, then writes it as PrintText does.
template <typename... Args> bool Print(std::FILE* stream, fmt::format_string<Args...> format, Args&&... args) {
    return PrintText(stream, fmt::format(format, std::forward<Args>(args)...));
}

// Writes text to stdout and flushes it. False when that failed.
bool WriteOutput(std::string_view text);

// Checks at the end of a command that everything it wrote to stdout went
// out; reports "<command>: cannot write the output: <cause>" on stderr and
// gives 1 when not, else status.
int FinishOutput(const std::string& command, int status);
