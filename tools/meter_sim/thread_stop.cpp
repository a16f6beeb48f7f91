// SPDX-License-Identifier: MIT
#include "thread_stop.h"

#include <unistd.h>

#include <cerrno>

// Repeats a write that a signal interrupted, then blocks until the thread returns.
void StopThread(int stopPipeWriteEnd, std::thread& thread) {
    const char stop = 1;
    while (write(stopPipeWriteEnd, &stop, 1) < 0 && errno == EINTR) {
    }
    thread.join();
}
