/* SPDX-License-Identifier: MIT */
/* Readings through a DLL on a line that misbehaves (tests/windows/faulty_line.py
 * between the port and the meter):
 *
 *   line_faults DLL backspace-flood PH RELEASE
 *   line_faults DLL hangup
 *
 * backspace-flood: the line sends backspaces without end and reads nothing, so
 * the bell that each one asks for finds no room; the reading must give up on
 * time. Then the file RELEASE is made, the line reads again and relays the
 * meter, whose pH is PH: the next reading gives it.
 * hangup: the line hangs up halfway through the reply; the reading must give
 * no value, and before its time limit.
 * Prints one line per check, then "N passed, M failed"; exits non-zero when a
 * check failed.
 */
#include "checks.h"

#include <windows.h>

#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

enum {
    LimitMs = 1000,
    /* A stalled transmit queue ends the reading at its limit, give or take this. */
    StallBoundMs = 50,
    /* Bytes already coming in when the reading empties the queues are waited
     * out for this long at most before the query. */
    StrayWaitMs = 100,
    ReleaseWaitMs = 5000,
    ReleasePollMs = 10,
};

/* Makes the release file and waits until the line has taken it away. */
static int ReleaseLine(const char* release) {
    int waited;
    const HANDLE file = CreateFileA(release, GENERIC_WRITE, 0, NULL, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, NULL);
    if (file == INVALID_HANDLE_VALUE)
        return 0;
    CloseHandle(file);
    for (waited = 0; waited < ReleaseWaitMs; waited += ReleasePollMs) {
        if (GetFileAttributesA(release) == INVALID_FILE_ATTRIBUTES)
            return 1;
        Sleep(ReleasePollMs);
    }
    return 0;
}

static void CheckBackspaceFlood(DoubleFn ead, double ph, const char* release) {
    char what[128];
    double elapsed;
    double got = TimedReading(ead, 0, &elapsed);
    snprintf(what, sizeof what, "a flood of backspaces that reads no bell gives -777 within %d ms (%.1f ms)",
             LimitMs + StrayWaitMs + StallBoundMs, elapsed);
    Check(got == -777.0 && elapsed <= LimitMs + StrayWaitMs + StallBoundMs, what, "got %.17g", got);

    Check(ReleaseLine(release), "the line reads again", "%s was not taken away within %d ms", release, ReleaseWaitMs);
    got = TimedReading(ead, 0, &elapsed);
    snprintf(what, sizeof what, "then the next reading gives pH %g", ph);
    Check(fabs(got - ph) < 1e-9, what, "got %.17g after %.1f ms", got, elapsed);
}

static void CheckHangUp(DoubleFn ead) {
    char what[128];
    double elapsed;
    const double got = TimedReading(ead, 0, &elapsed);
    snprintf(what, sizeof what, "a hang-up halfway through the reply gives -777 before the limit (%.1f ms)", elapsed);
    Check(got == -777.0 && elapsed < LimitMs, what, "got %.17g", got);
}

static int Usage(void) {
    fprintf(stderr, "usage: line_faults DLL backspace-flood PH RELEASE\n       line_faults DLL hangup\n");
    return 2;
}

int main(int argc, char** argv) {
    HMODULE module;
    DoubleFn ead;
    const int flood = argc == 5 && strcmp(argv[2], "backspace-flood") == 0;
    const int hangup = argc == 3 && strcmp(argv[2], "hangup") == 0;
    double ph = 0;
    if (!flood && !hangup)
        return Usage();
    if (flood) {
        char* end;
        ph = strtod(argv[3], &end);
        if (*argv[3] == '\0' || *end != '\0')
            return Usage();
    }
    ead = LoadReading(argv[1], &module);
    if (ead == NULL)
        return CheckSummary();
    if (flood)
        CheckBackspaceFlood(ead, ph, argv[4]);
    else
        CheckHangUp(ead);
    Check(FreeLibrary(module) != 0, "unload", "FreeLibrary failed with error %lu", (unsigned long)GetLastError());
    return CheckSummary();
}
