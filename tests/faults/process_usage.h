// SPDX-License-Identifier: MIT
// What this process holds: its open descriptors and its resident memory.
// Neither count allocates, so that counting does not move what it counts.
#pragma once

// Number of descriptors open in this process, the one that lists them not
// counted; -1 when /proc/self/fd cannot be read.
int OpenDescriptors();

// Resident memory of this process in KiB (VmRSS in /proc/self/status); -1
// when it cannot be read.
long ResidentKiB();
