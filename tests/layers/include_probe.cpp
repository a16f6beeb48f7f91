// SPDX-License-Identifier: MIT
// Compiled with the include path of one layer: does PROBE_HEADER resolve?
#include PROBE_HEADER
