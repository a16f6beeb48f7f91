/* SPDX-License-Identifier: MIT */
#include "checks.h"

#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>

/* Counts and prints check results, and gives test programs helpers for timing, threads and loading
   a DLL. Check adds to one of two counters that CheckSummary turns into the exit status, so the
   summary comes last. The counters and Shown's buffers have no lock: use them from one thread at a
   time. */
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
    /* Flushed per check, so the lines so far survive a crash in the next one. */
    fflush(stdout);
}

int CheckSummary(void) {
    printf("%d passed, %d failed\n", Passed, Failed);
    return Failed == 0 ? 0 : 1;
}

const char* Shown(const char* text) {
    static char buffers[2][512];
    static int next;
    /* The buffers alternate, so one printf can show two texts; a third call overwrites the first. */
    char* out = buffers[next++ % 2];
    size_t n = 0;
    if (text == NULL)
        return "(null)";
    /* Leaves room for a four-character escape and the terminator: n is at most 506 here, so the
       end lies at 510 or below. Longer text is cut. */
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

double TimedReading(DoubleFn ead, short channel, double* elapsedMs) {
    const double start = MillisecondsNow();
    const double value = ead(channel);
    *elapsedMs = MillisecondsNow() - start;
    return value;
}

int RunThreads(LPTHREAD_START_ROUTINE body, void* first, size_t size, int count) {
    HANDLE* threads = (HANDLE*)calloc((size_t)count, sizeof *threads);
    int i, started = 0;
    if (threads == NULL)
        return 0;
    /* Under Wine a thread takes up to 100 ms to start while another waits on
     * a serial port, and holds that wait up: all are made before any runs. */
    for (i = 0; i < count; ++i) {
        /* With a size of 16, thread 2 gets the address first + 32. */
        threads[i] = CreateThread(NULL, 0, body, (char*)first + (size_t)i * size, CREATE_SUSPENDED, NULL);
        started += threads[i] != NULL;
    }
    for (i = 0; i < count; ++i)
        if (threads[i] != NULL)
            ResumeThread(threads[i]);
    for (i = 0; i < count; ++i) {
        if (threads[i] == NULL)
            continue;
        /* Has no time limit, so a body that never returns blocks the caller. */
        WaitForSingleObject(threads[i], INFINITE);
        CloseHandle(threads[i]);
    }
    free(threads);
    return started;
}

DoubleFn LoadReading(const char* path, HMODULE* module) {
    *module = LoadLibraryA(path);
    Check(*module != NULL, "load", "LoadLibrary(%s) failed with error %lu", path, (unsigned long)GetLastError());
    /* NULL can also mean that the loaded DLL exports no EAD. */
    return *module == NULL ? NULL : (DoubleFn)(void (*)(void))GetProcAddress(*module, "EAD");
}
