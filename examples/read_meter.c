/* SPDX-License-Identifier: MIT */
/* Reads the meter on COM2 once through ACIDCOM2.DLL, linked by its import
 * library (no LoadLibrary): the title, then each channel's name and value.
 * The texts are Windows-1252; -777 means no value.
 *   cl read_meter.c /I include lib\ACIDCOM2.lib
 *   gcc read_meter.c -Iinclude -Llib -lACIDCOM2
 * Run it in bin\, beside ACIDCOM2.DLL. */
#include <stdio.h>

#include "acidcom.h"

int main(void) {
    int answered = 0;
    printf("%s\n", TITRE());
    for (int16_t channel = 0; channel < 3; ++channel) {
        const double value = EAD(channel);
        if (value == -777.0) {
            printf("%s no value\n", NEAD(channel));
        } else {
            printf("%s %g\n", NEAD(channel), value);
            ++answered;
        }
    }
    return answered == 3 ? 0 : 1;
}
