// SPDX-License-Identifier: MIT
// How the simulator's threads are told to end: each polls the reading end of
// a stop pipe beside its work and returns when it becomes readable.
#pragma once

#include <thread>

// Writes a byte to the stop pipe's writing end and waits for thread to end.
void StopThread(int stopPipeWriteEnd, std::thread& thread);
