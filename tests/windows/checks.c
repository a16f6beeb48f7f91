#include "checks.h"

#include <windows.h>

#include <stdarg.h>
#include <stdio.h>

static int Passed;
static int Failed;

void Check(int ok, const char* what, const char* detailFormat, ...) {
    if (ok) {
        ++Passed;
        printf("ok    %s\n", what);
    } else {
        va_list details;
        ++Failed;
        printf("FAIL  %s: ", what);
        va_start(details, detailFormat);
        vprintf(detailFormat, details);
        va_end(details);
        printf("\n");
    }
    fflush(stdout);
}

int CheckSummary(void) {
    printf("%d passed, %d failed\n", Passed, Failed);
    return Failed == 0 ? 0 : 1;
}

const char* Shown(const char* text) {
    static char buffers[2][512];
    static int next;
    char* out = buffers[next++ % 2];
    size_t n = 0;
    if (text == NULL)
        return "(null)";
    for (; *text != '\0' && n + 5 < sizeof buffers[0]; ++text) {
        const unsigned char c = (unsigned char)*text;
        if (c >= 32 && c < 127)
            out[n++] = (char)c;
        else
            n += (size_t)sprintf(out + n, "\\x%02X", c);
    }
    out[n] = '\0';
    return out;
}

double MillisecondsNow(void) {
    LARGE_INTEGER count, frequency;
    QueryPerformanceCounter(&count);
    QueryPerformanceFrequency(&frequency);
    return (double)count.QuadPart * 1000.0 / (double)frequency.QuadPart;
}
