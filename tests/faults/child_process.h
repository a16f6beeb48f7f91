// SPDX-License-Identifier: MIT
// A program run beside a test or the soak, spoken to through its standard
// input and output, one line at a time.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

struct ChildProcess {
    pid_t pid = -1;
    int in = -1;  // its standard input
    int out = -1; // its standard output
};

// Starts argv[0] with the arguments that follow, this process's environment,
// pipes for its standard input and output and our standard error. Returns
// false with a message in error when it cannot be started.
bool StartChild(const std::vector<std::string>& argv, ChildProcess& child, std::string& error);

// Writes the line and a newline to its input. False when it takes no input.
bool SendLine(ChildProcess& child, const std::string& line);

// The next line of its output, without the newline. False when no whole line
// comes within the limit or its output ends first.
bool ReceiveLine(ChildProcess& child, std::string& line, std::chrono::milliseconds limit);

// Closes its input, sends it the signal unless that is 0, and waits for its
// end. Returns its exit status, or 128 plus the signal that ended it; -1 for
// a child that never started.
int EndChild(ChildProcess& child, int signal);

// What a program started now finds open, its descriptors as ls -l
// /proc/self/fd lists them ("N -> TARGET" at the end of each line; sockets
// as "socket:[INODE]"); empty when it cannot be run.
std::string DescriptorsOfAProgramStartedNow();
