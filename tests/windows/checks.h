/* The checks of the Windows test programs: each prints one line, "ok" or
 * "FAIL" with the details, and CheckSummary prints the count at the end. */
#ifndef CHECKS_H
#define CHECKS_H

void Check(int ok, const char* what, const char* detailFormat, ...) __attribute__((format(printf, 3, 4)));

/* Prints "N passed, M failed"; returns the program's exit status. */
int CheckSummary(void);

/* The bytes of a text with everything outside printable ASCII escaped; the
 * last two results stay valid. */
const char* Shown(const char* text);

/* Milliseconds on the performance counter, for the timing of a call. */
double MillisecondsNow(void);

#endif
