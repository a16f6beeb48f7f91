// SPDX-License-Identifier: MIT
#include "pause.h"

#include <windows.h>

void PauseFor(std::chrono::steady_clock::duration time) {
    // Rounded up: Sleep never returns before its milliseconds are up, and a part of one is a whole.
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(time).count();
    if (ms > 0)
        ::Sleep(static_cast<DWORD>(ms));
}

void PauseUntil(std::chrono::steady_clock::time_point time) {
    for (auto left = time - std::chrono::steady_clock::now(); left > left.zero();
         left = time - std::chrono::steady_clock::now())
        PauseFor(left);
}
