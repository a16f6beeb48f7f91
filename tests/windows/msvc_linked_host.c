/* SPDX-License-Identifier: MIT */
/* A host as MSVC's toolchain builds it: compiled for the MSVC target without
 * its C runtime (none here), linked by an MSVC-style linker against
 * ACIDCOM2.lib. Writes the title and the three readings scaled by EA (pH*100,
 * mV, degrees C*10), one a line, to standard output. */
#include "acidcom.h"
#include "freestanding_output.h"

void __stdcall Start(void) {
    WriteText(TITRE());
    WriteText("\n");
    for (int16_t channel = 0; channel < 3; ++channel) {
        WriteNumber(EA(channel));
        WriteText("\n");
    }
    ExitProcess(0);
}
