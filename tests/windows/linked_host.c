/* SPDX-License-Identifier: MIT */
/* A Windows host that links the import library of ACIDCOM2.DLL instead of
 * loading it: each call goes through the import table, on 32-bit by the
 * decorated name (_EAD@4) that the import library binds to the export.
 *
 *   linked_host PH MV CELSIUS
 *
 * PH, MV and CELSIUS are what the meter on COM2 reports. Prints one line per
 * check, then "N passed, M failed"; exits non-zero when a check failed.
 */
#include "acidcom.h"
#include "checks.h"
#include "expected_texts.h"

#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static void CheckReading(int16_t channel, double expected) {
    const double got = EAD(channel);
    char what[64];
    snprintf(what, sizeof what, "EAD(%d) reads %s", channel, Shown(NEAD(channel)));
    Check(fabs(got - expected) < 1e-9, what, "%g, not %g", got, expected);
}

int main(int argc, char** argv) {
    if (argc != 4) {
        fprintf(stderr, "usage: linked_host PH MV CELSIUS\n");
        return 2;
    }
    const char* title = TITRE();
    Check(strcmp(title, EXPECTED_TITRE("2")) == 0, "TITRE names COM2", "%s", Shown(title));
    for (int16_t channel = 0; channel < 3; ++channel)
        CheckReading(channel, atof(argv[channel + 1]));
    const int32_t scaled = EA(0);
    Check(scaled == (int32_t)lround(atof(argv[1]) * 100), "EA(0) is pH*100", "%ld", (long)scaled);
    const double out = 1.5;
    const double* answer = PSAD(0, &out);
    Check(answer != NULL && *answer == ACIDCOM_NO_VALUE, "PSAD(0, 1.5) is -777", "%g", answer ? *answer : 0.0);
    Check(WEP(0) == 1, "WEP is 1", "not 1");
    return CheckSummary();
}
