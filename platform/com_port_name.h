// SPDX-License-Identifier: MIT
// The names of the system's own serial ports on Windows, as ACIDCOM_COMn may
// hold one to point a port at another: "COM5", "com12" or "\\.\COM12", that
// is COM1 to COM256. Pure, so that the rule is tested on every platform.
#pragma once

namespace comm {

constexpr int ComNumberLimit = 256;

// The number of the port that text names (1 to ComNumberLimit); 0 when the
// text does not start as a port's name ("COM" or "\\.\"), -1 when it does but
// names no port ("COM0", "COM300", "COM05", "COM5:", "\\.\LPT1").
int ComPortNumber(const char* text);

} // namespace comm
