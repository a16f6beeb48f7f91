/* SPDX-License-Identifier: MIT */
/* A host's threads and the DLL:
 *
 *   host_threads DLL turns silent|prompt VALUE
 *   host_threads DLL names
 *   host_threads DLL exit-reading
 *
 * turns: threads read EAD(1) at once from the meter behind the DLL's port,
 * silent or prompt, and each reading must give VALUE (-777 on a silent
 * meter). The readings take turns in the order asked, so no call waits for
 * more than one reading of each other thread.
 * names: threads read a channel name each, at once; each gets its own.
 * exit-reading: a thread reads a silent meter without end; 100 ms into its
 * first reading the program prints "exiting" and returns from main. The
 * script times the end from that line: the exit must not wait for the reading.
 * Prints one line per check, then "N passed, M failed"; exits non-zero when a
 * check failed.
 */
#include "checks.h"

#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

typedef const char*(WINAPI* NameFn)(short);

/* Readings at once, and the readings alone that set the bound: a silent
 * meter's reading after one that ran out of time first listens for its late
 * reply, up to 1 s more, so the second alone is its longest; a prompt one
 * varies with the machine's load, and its longest of a few is taken. */
static const struct {
    const char* meter;
    int threads, readingsEach, aloneReadings;
} TurnCases[] = {{"silent", 4, 2, 2}, {"prompt", 16, 50, 3}};
enum { MaxThreads = 16 };
/* Room for a loaded machine: a scheduler's delays, not another thread's readings. */
enum { TurnSlackMs = 100 };

enum { NameCalls = 200000 };

/* How far into its reading the thread is when the host exits; the reading
 * thread's start waits at most this long. */
enum { IntoReadingMs = 100, StartWaitMs = 5000 };

typedef struct {
    DoubleFn ead;
    int readings;
    double value;     /* what each reading must give */
    int wrong;        /* readings that gave another value */
    double longestMs; /* the longest call */
} TurnTaker;

static DWORD WINAPI TakeTurns(LPVOID argument) {
    TurnTaker* taker = (TurnTaker*)argument;
    int i;
    for (i = 0; i < taker->readings; ++i) {
        double elapsed;
        taker->wrong += fabs(TimedReading(taker->ead, 1, &elapsed) - taker->value) > 1e-9;
        if (elapsed > taker->longestMs)
            taker->longestMs = elapsed;
    }
    return 0;
}

static void CheckTurns(DoubleFn ead, int caseIndex, double value) {
    const int threads = TurnCases[caseIndex].threads;
    TurnTaker takers[MaxThreads];
    char what[160];
    double aloneMs = 0, longestMs = 0, boundMs;
    int i, started, wrong = 0;
    memset(takers, 0, sizeof takers);
    for (i = 0; i < TurnCases[caseIndex].aloneReadings; ++i) {
        double elapsed;
        wrong += fabs(TimedReading(ead, 1, &elapsed) - value) > 1e-9;
        if (elapsed > aloneMs)
            aloneMs = elapsed;
    }
    boundMs = threads * aloneMs + TurnSlackMs;
    for (i = 0; i < threads; ++i) {
        takers[i].ead = ead;
        takers[i].readings = TurnCases[caseIndex].readingsEach;
        takers[i].value = value;
    }
    started = RunThreads(TakeTurns, takers, sizeof takers[0], threads);
    Check(started == threads, "reading threads started", "%d of %d", started, threads);
    for (i = 0; i < threads; ++i) {
        wrong += takers[i].wrong;
        if (takers[i].longestMs > longestMs)
            longestMs = takers[i].longestMs;
    }
    snprintf(what, sizeof what, "%d threads at once on a %s meter: each of %d readings of EAD(1) gives %g", threads,
             TurnCases[caseIndex].meter, threads * TurnCases[caseIndex].readingsEach, value);
    Check(wrong == 0, what, "%d wrong", wrong);
    snprintf(what, sizeof what,
             "no call waits for more than a turn of each other thread: %.1f ms at most, %d x %.1f ms (a reading "
             "alone) + %d ms allowed",
             longestMs, threads, aloneMs, TurnSlackMs);
    Check(longestMs <= boundMs, what, "over by %.1f ms", longestMs - boundMs);
}

typedef struct {
    NameFn function;
    const char* functionName;
    short channel;
    const char* name;
    int wrong;    /* calls that gave another text */
    char got[32]; /* the last of those texts */
} NameReader;

static DWORD WINAPI ReadNames(LPVOID argument) {
    NameReader* reader = (NameReader*)argument;
    int i;
    for (i = 0; i < NameCalls; ++i) {
        const char* text = reader->function(reader->channel);
        if (strcmp(text, reader->name) != 0) {
            ++reader->wrong;
            snprintf(reader->got, sizeof reader->got, "%s", text);
        }
    }
    return 0;
}

static void CheckNames(HMODULE module) {
    NameReader readers[] = {{NULL, "NEAD", 0, "pH", 0, ""},
                            {NULL, "NEAD", 1, "mV", 0, ""},
                            {NULL, "NEA", 0, "pH*100", 0, ""},
                            {NULL, "NEA", 2,
                             "\xB0"
                             "C*10",
                             0, ""}};
    const int count = (int)(sizeof readers / sizeof readers[0]);
    char what[128];
    int i, started;
    for (i = 0; i < count; ++i)
        readers[i].function = (NameFn)(void (*)(void))GetProcAddress(module, readers[i].functionName);
    started = RunThreads(ReadNames, readers, sizeof readers[0], count);
    Check(started == count, "name threads started", "%d of %d", started, count);
    for (i = 0; i < count; ++i) {
        snprintf(what, sizeof what, "%s(%d), %d calls beside %d other threads, is \"%s\" every time",
                 readers[i].functionName, readers[i].channel, NameCalls, count - 1, Shown(readers[i].name));
        Check(readers[i].wrong == 0, what, "%d calls gave another text, the last %s", readers[i].wrong,
              Shown(readers[i].got));
    }
}

typedef struct {
    DoubleFn ead;
    HANDLE reading; /* set as each reading begins */
    volatile LONG ended;
} EndlessReader;

/* Until the process ends. */
static DWORD WINAPI __attribute__((noreturn)) ReadWithoutEnd(LPVOID argument) {
    EndlessReader* reader = (EndlessReader*)argument;
    for (;;) {
        SetEvent(reader->reading);
        reader->ead(0);
        InterlockedIncrement(&reader->ended);
    }
}

/* Returns from main while the thread is in a reading; the status is that of
 * the checks, and the line "exiting" comes last. */
static int ExitWhileReading(DoubleFn ead) {
    EndlessReader reader = {ead, CreateEventA(NULL, FALSE, FALSE, NULL), 0};
    const HANDLE thread = CreateThread(NULL, 0, ReadWithoutEnd, &reader, 0, NULL);
    char what[96];
    int status;
    Check(thread != NULL && WaitForSingleObject(reader.reading, StartWaitMs) == WAIT_OBJECT_0, "reading thread started",
          "no reading began within %d ms", StartWaitMs);
    Sleep(IntoReadingMs);
    snprintf(what, sizeof what, "%d ms on, the thread is still in its first reading", IntoReadingMs);
    Check(reader.ended == 0, what, "%ld readings ended: the meter is not silent", (long)reader.ended);
    status = CheckSummary();
    printf("exiting\n");
    fflush(stdout);
    return status;
}

static int Usage(void) {
    fprintf(stderr, "usage: host_threads DLL turns silent|prompt VALUE\n"
                    "       host_threads DLL names\n"
                    "       host_threads DLL exit-reading\n");
    return 2;
}

int main(int argc, char** argv) {
    HMODULE module;
    DoubleFn ead;
    int turnCase = -1, i;
    double value = 0;
    if (argc == 5 && strcmp(argv[2], "turns") == 0) {
        char* end;
        for (i = 0; i < (int)(sizeof TurnCases / sizeof TurnCases[0]); ++i)
            if (strcmp(argv[3], TurnCases[i].meter) == 0)
                turnCase = i;
        value = strtod(argv[4], &end);
        if (turnCase < 0 || *argv[4] == '\0' || *end != '\0')
            return Usage();
    } else if (!(argc == 3 && (strcmp(argv[2], "names") == 0 || strcmp(argv[2], "exit-reading") == 0))) {
        return Usage();
    }
    ead = LoadReading(argv[1], &module);
    if (ead == NULL)
        return CheckSummary();
    if (strcmp(argv[2], "exit-reading") == 0)
        return ExitWhileReading(ead);
    if (turnCase >= 0)
        CheckTurns(ead, turnCase, value);
    else
        CheckNames(module);
    Check(FreeLibrary(module) != 0, "unload", "FreeLibrary failed with error %lu", (unsigned long)GetLastError());
    return CheckSummary();
}
