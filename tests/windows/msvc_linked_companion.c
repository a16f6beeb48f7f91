/* SPDX-License-Identifier: MIT */
/* A host as MSVC's toolchain builds it, as msvc_linked_host.c, linked against
 * libacidcom.lib: writes the companion library's version, then the status of
 * a reading of COM2's pH and the reply that gave it, one a line. */
#include "freestanding_output.h"
#include "libacidcom.h"

void __stdcall Start(void) {
    acidcom_reading reading;
    WriteText(acidcom_version());
    WriteText("\n");
    WriteNumber(acidcom_read(2, 0, &reading));
    WriteText("\n");
    WriteText(reading.reply);
    ExitProcess(0);
}
