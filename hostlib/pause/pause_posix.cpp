// SPDX-License-Identifier: MIT
#include "pause.h"

#include <thread>

// Both waits rest on std::this_thread, which blocks only the calling thread.
void PauseFor(std::chrono::steady_clock::duration time) { std::this_thread::sleep_for(time); }

void PauseUntil(std::chrono::steady_clock::time_point time) { std::this_thread::sleep_until(time); }
