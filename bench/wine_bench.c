/* SPDX-License-Identifier: MIT */
/* Timing of readings through a Windows DLL, run under Wine against the
 * meter simulator on the DLL's port:
 *
 *   wine_bench DLL PIDFILE
 *
 * PIDFILE holds the Unix process id of this very program, which the script
 * that starts it writes: the processor time of the reading thread comes from
 * its /proc/PID/task/TID/schedstat (nanoseconds), as Wine's GetThreadTimes
 * counts in 10 ms steps. Prints a table and the targets; exits non-zero only when a
 * reading gives a wrong value, a silent one ends before its limit, or the bench
 * cannot be set up. Run by hand (bench/run_wine_bench.sh), not a pass/fail of CI.
 */
#include <windows.h>

#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

typedef double(WINAPI* DoubleFn)(short);

enum { Rounds = 1000, SilentRounds = 5, LimitMs = 1000, PidWaitMs = 5000 };
static const double Ph = 7.02;
static const double ReadingTargetMs = 0.6, SilentCpuTargetMs = 1.0, LineEndTargetMs = 2.0;

static double MillisecondsNow(void) {
    LARGE_INTEGER count, frequency;
    QueryPerformanceCounter(&count);
    QueryPerformanceFrequency(&frequency);
    return (double)count.QuadPart * 1000.0 / (double)frequency.QuadPart;
}

static HANDLE SchedStat = INVALID_HANDLE_VALUE;

/* Processor time so far of the thread whose schedstat file is open, in ms;
 * read again from the start of the file, so that a sample costs one read. */
static double ThreadCpuMs(HANDLE file) {
    char text[128];
    DWORD length = 0;
    OVERLAPPED start;
    memset(&start, 0, sizeof start);
    if (!ReadFile(file, text, sizeof text - 1, &length, &start))
        return NAN;
    text[length] = '\0';
    return strtod(text, NULL) / 1e6;
}

static double CpuMs(void) { return ThreadCpuMs(SchedStat); }

/* The Unix process id that the script wrote into pidFile, or 0. */
static unsigned long ReadPid(const char* pidFile) {
    char pid[32] = {0};
    DWORD length = 0;
    int waited;
    HANDLE file = INVALID_HANDLE_VALUE;
    for (waited = 0; file == INVALID_HANDLE_VALUE && waited < PidWaitMs; waited += 10) {
        file = CreateFileA(pidFile, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL, OPEN_EXISTING, 0, NULL);
        if (file == INVALID_HANDLE_VALUE)
            Sleep(10);
    }
    if (file == INVALID_HANDLE_VALUE)
        return 0;
    ReadFile(file, pid, sizeof pid - 1, &length, NULL);
    CloseHandle(file);
    return strtoul(pid, NULL, 10);
}

/* Opens the schedstat file of this thread: of the process's Unix threads
 * (which one runs the Windows main thread differs between Wine's widths),
 * the one that gains the time of a short busy loop. */
static int OpenSchedStat(const char* pidFile) {
    enum { MaxThreads = 64 };
    HANDLE files[MaxThreads];
    double before[MaxThreads], gained = 0;
    char path[MAX_PATH];
    WIN32_FIND_DATAA found;
    HANDLE search;
    int count = 0, i;
    const unsigned long pid = ReadPid(pidFile);
    snprintf(path, sizeof path, "Z:\\proc\\%lu\\task\\*", pid);
    search = pid != 0 ? FindFirstFileA(path, &found) : INVALID_HANDLE_VALUE;
    if (search == INVALID_HANDLE_VALUE)
        return 0;
    do {
        if (found.cFileName[0] == '.' || count == MaxThreads)
            continue;
        snprintf(path, sizeof path, "Z:\\proc\\%lu\\task\\%s\\schedstat", pid, found.cFileName);
        files[count] = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, 0, NULL);
        if (files[count] != INVALID_HANDLE_VALUE)
            before[count] = ThreadCpuMs(files[count]), ++count;
    } while (FindNextFileA(search, &found));
    FindClose(search);
    {
        const double until = MillisecondsNow() + 20;
        while (MillisecondsNow() < until) {
        }
    }
    for (i = 0; i < count; ++i) {
        const double gain = ThreadCpuMs(files[i]) - before[i];
        if (gain > gained) {
            if (SchedStat != INVALID_HANDLE_VALUE)
                CloseHandle(SchedStat);
            SchedStat = files[i];
            gained = gain;
        } else {
            CloseHandle(files[i]);
        }
    }
    return gained > 10;
}

static int Ascending(const void* a, const void* b) {
    const double x = *(const double*)a, y = *(const double*)b;
    return x < y ? -1 : x > y;
}

static double Median(double* values, int count) {
    qsort(values, (size_t)count, sizeof *values, Ascending);
    return count % 2 ? values[count / 2] : (values[count / 2 - 1] + values[count / 2]) / 2;
}

static double Largest(const double* values, int count) {
    double largest = values[0];
    int i;
    for (i = 1; i < count; ++i)
        largest = values[i] > largest ? values[i] : largest;
    return largest;
}

static double Smallest(const double* values, int count) {
    double smallest = values[0];
    int i;
    for (i = 1; i < count; ++i)
        smallest = values[i] < smallest ? values[i] : smallest;
    return smallest;
}

/* One reading: its value, wall time and processor time. */
static double Reading(DoubleFn ead, short channel, double* wallMs, double* cpuMs) {
    const double cpu = CpuMs(), start = MillisecondsNow();
    const double value = ead(channel);
    *wallMs = MillisecondsNow() - start;
    *cpuMs = CpuMs() - cpu;
    return value;
}

static void Target(const char* what, double value, const char* relation, double bound, int met, int* missed) {
    printf("  %-44s %8.3f ms  %s %-5g %s\n", what, value, relation, bound, met ? "ok" : "MISSED");
    *missed += !met;
}

int main(int argc, char** argv) {
    static double wall[Rounds], cpu[Rounds];
    double silentEnd[SilentRounds], silentCpu[SilentRounds], probe[Rounds];
    double value, sampleCost;
    HMODULE module;
    DoubleFn ead;
    int i, missed = 0;
    if (argc != 3) {
        fprintf(stderr, "usage: wine_bench DLL PIDFILE\n");
        return 2;
    }
    if (!OpenSchedStat(argv[2])) {
        fprintf(stderr, "wine_bench: cannot read the thread's processor time (pid in %s)\n", argv[2]);
        return 1;
    }
    module = LoadLibraryA(argv[1]);
    ead = module ? (DoubleFn)(void (*)(void))GetProcAddress(module, "EAD") : NULL;
    if (ead == NULL) {
        fprintf(stderr, "wine_bench: cannot load %s (error %lu)\n", argv[1], (unsigned long)GetLastError());
        return 1;
    }
    for (i = 0; i < Rounds; ++i) {
        const double before = CpuMs();
        probe[i] = CpuMs() - before;
    }
    sampleCost = Median(probe, Rounds);

    /* The first reading runs on the port that the start-up left open: not counted. */
    value = ead(0);
    for (i = 0; i < Rounds && fabs(value - Ph) < 1e-9; ++i)
        value = Reading(ead, 0, &wall[i], &cpu[i]);
    if (fabs(value - Ph) >= 1e-9) {
        fprintf(stderr, "wine_bench: a reading gave %.17g, not %g\n", value, Ph);
        return 1;
    }
    for (i = 0; i < SilentRounds; ++i) {
        /* No query goes out for channel 3: the meter stays silent and the line runs to its limit. */
        double wallMs;
        value = Reading(ead, 3, &wallMs, &silentCpu[i]);
        silentEnd[i] = wallMs - LimitMs;
        if (value != -777.0 || silentEnd[i] < 0) {
            fprintf(stderr, "wine_bench: a silent reading gave %g after %.3f ms\n", value, wallMs);
            return 1;
        }
    }
    FreeLibrary(module);

    printf("Readings of channel 0 (pH) through %s against meter-sim, under Wine.\n", argv[1]);
    printf("Rounds: %d prompt, %d silent. Processor time from schedstat; one sample costs %.3f ms (not taken off).\n\n",
           Rounds, SilentRounds, sampleCost);
    printf("silent readings, line end / CPU          ms ");
    for (i = 0; i < SilentRounds; ++i)
        printf(" %.3f/%.3f", silentEnd[i], silentCpu[i]);
    printf("\n");
    printf("reading: wall, median                    ms  %8.3f\n", Median(wall, Rounds));
    printf("reading: CPU, median                     ms  %8.3f\n", Median(cpu, Rounds));
    printf("silent: wait, CPU, median / worst        ms  %8.3f %8.3f\n", Median(silentCpu, SilentRounds),
           Largest(silentCpu, SilentRounds));
    printf("silent: line end after 1000 ms, best     ms  %8.3f\n", Smallest(silentEnd, SilentRounds));
    printf("silent: line end after 1000 ms, worst    ms  %8.3f\n", Largest(silentEnd, SilentRounds));
    printf("\n");
    printf("Targets\n");
    Target("reading, median", Median(wall, Rounds), "<=", ReadingTargetMs, Median(wall, Rounds) <= ReadingTargetMs,
           &missed);
    Target("silent wait CPU, worst", Largest(silentCpu, SilentRounds), "<=", SilentCpuTargetMs,
           Largest(silentCpu, SilentRounds) <= SilentCpuTargetMs, &missed);
    Target("line end after the limit, worst", Largest(silentEnd, SilentRounds), "<=", LineEndTargetMs,
           Largest(silentEnd, SilentRounds) <= LineEndTargetMs, &missed);
    printf(missed ? "\n%d target(s) missed.\n" : "\nAll targets met.\n", missed);
    return 0;
}
