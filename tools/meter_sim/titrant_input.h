// SPDX-License-Identifier: MIT
// The simulator's control input in a titration: a FIFO to which each line
// written is the total volume of titrant added so far, in mL ("12.5").
#pragma once

#include <string>
#include <string_view>

// Opens the FIFO at path for reading without ever seeing its end (it holds
// a writing end itself), made first when nothing is there; created says so,
// for the one who removes it. Returns the descriptor, non-blocking, or -1
// with error set.
int OpenTitrantInput(const std::string& path, bool& created, std::string& error);

// Takes bytes read from the input; pending keeps a line not yet ended. Each
// whole line that is a volume (a number of mL, 0 or more) sets volume;
// another is named in problem (the last such line) and skipped.
void TakeTitrantBytes(std::string_view bytes, std::string& pending, double& volume, std::string& problem);
