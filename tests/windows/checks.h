/* SPDX-License-Identifier: MIT */
/* The checks of the Windows test programs: each prints one line, "ok" or
 * "FAIL" with the details, and CheckSummary prints the count at the end. */
#ifndef CHECKS_H
#define CHECKS_H

#include <windows.h>

#include <stddef.h>

void Check(int ok, const char* what, const char* detailFormat, ...) __attribute__((format(printf, 3, 4)));

/* Prints "N passed, M failed"; returns the program's exit status. */
int CheckSummary(void);

/* The bytes of a text with everything outside printable ASCII escaped; the
 * last two results stay valid. */
const char* Shown(const char* text);

/* Milliseconds on the performance counter, for the timing of a call. */
double MillisecondsNow(void);

/* EAD as the DLL exports it: the callee removes the argument, the double
 * comes back in ST(0). */
typedef double(WINAPI* DoubleFn)(short);

/* Loads the DLL at path into *module (a failure is a check that failed)
 * and binds its EAD; NULL when it did not load. */
DoubleFn LoadReading(const char* path, HMODULE* module);

/* One EAD call and its wall time. */
double TimedReading(DoubleFn ead, short channel, double* elapsedMs);

/* Runs body on count threads at once, thread i on the item at first + i *
 * size, and waits for them all; returns how many started. */
int RunThreads(LPTHREAD_START_ROUTINE body, void* first, size_t size, int count);

#endif
