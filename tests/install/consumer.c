/* SPDX-License-Identifier: MIT */
/* A host program reduced to its link: it prints the title of the driver it
 * was linked with, the names of the three channels and one scaled reading. */
#include <acidcom.h>

#include <stdio.h>

int main(void) {
    int16_t channel;
    printf("%s\n", TITRE());
    for (channel = 0; channel < 3; ++channel)
        printf("%s\n", NEAD(channel));
    printf("%ld\n", (long)EA(0));
    return 0;
}
