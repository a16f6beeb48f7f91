/* SPDX-License-Identifier: MIT */
/* A Windows host of the driver: loads one DLL, binds every function by ordinal
 * and by name, and checks what the host sees, readings through the meter's COM
 * port included.
 *
 *   host_test DLL PORT PH MV CELSIUS
 *   host_test DLL PORT absent
 *
 * PORT is the digit of the DLL's port; PH, MV and CELSIUS are the values that
 * the meter on that port reports; "absent" says that no device is behind the
 * port. Prints one line per check, then "N passed, M failed"; exits non-zero
 * when a check failed.
 */
#include "checks.h"
#include "expected_texts.h"

#include <windows.h>

#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

typedef struct {
    char* Signature;
    void* Entry;
} DirectoryEntry;

/* The DLL's convention: the callee removes the arguments, a double comes back
 * in ST(0). */
typedef DirectoryEntry*(WINAPI* DirectoryFn)(int16_t);
typedef int32_t(WINAPI* Int32Fn)(int16_t);
typedef int16_t(WINAPI* Int16Fn)(int16_t);
typedef int16_t(WINAPI* Int16PairFn)(int16_t, int16_t);
typedef double(WINAPI* DoubleOutFn)(int16_t, double);
typedef const char*(WINAPI* NameFn)(int16_t);
typedef const char*(WINAPI* TextFn)(void);
typedef double*(WINAPI* CellFn)(int16_t);
typedef double*(WINAPI* CellOutFn)(int16_t, const double*);

enum { ExportCount = 18, DirectoryCount = EXPECTED_DIRECTORY_SIZE };

/* A silent line ends this long after its limit at the latest, in one of a few
 * readings: well inside the 16 ms step of the system's tick count, which a
 * deadline on it would miss by, while Wine's serial timeouts on a busy
 * machine end 2 to 3 ms late (the whole-millisecond slices of the wait are
 * pinned by the deadline wait's own table tests). A line on the network waits
 * in select(), whose timer under Wine runs a few ms later still: it gets the
 * larger bound. */
enum { SilentLateMs = 5, NetworkSilentLateMs = 10, SilentAttempts = 3 };
static int SilentLateBoundMs = SilentLateMs;

/* Readers at once, and readings each, of the threaded check. */
enum { ReaderCount = 4, ReadingsPerReader = 15 };

/* Names in ordinal order, from ordinal 1. */
static const char* const ExportNames[ExportCount] = {"DLLFUNCTIONDIRECTORY",
                                                     "EA",
                                                     "NEA",
                                                     "EAD",
                                                     "NEAD",
                                                     "SA",
                                                     "NSA",
                                                     "SAD",
                                                     "NSAD",
                                                     "EB",
                                                     "NEB",
                                                     "SB",
                                                     "NSB",
                                                     "DETAIL",
                                                     "TITRE",
                                                     "PEAD",
                                                     "PSAD",
                                                     "WEP"};

static const double* PeadCell; /* the cell that PEAD handed out */

static int SameText(const char* got, const char* expected) { return got != NULL && strcmp(got, expected) == 0; }

/* The untyped function pointer that casts to any function type. */
typedef void (*AnyFn)(void);

static AnyFn Bind(HMODULE module, const char* name) { return (AnyFn)GetProcAddress(module, name); }
static AnyFn BindOrdinal(HMODULE module, int ordinal) {
    return (AnyFn)GetProcAddress(module, MAKEINTRESOURCEA(ordinal));
}
/* A function's address as the directory holds it. */
static void* AddressOf(AnyFn function) { return (void*)(uintptr_t)function; }

static void CheckExports(HMODULE module) {
    char what[96];
    int ordinal;
    for (ordinal = 1; ordinal <= ExportCount; ++ordinal) {
        const AnyFn byOrdinal = BindOrdinal(module, ordinal);
        const AnyFn byName = Bind(module, ExportNames[ordinal - 1]);
        snprintf(what, sizeof what, "ordinal %d is %s", ordinal, ExportNames[ordinal - 1]);
        Check(byOrdinal != NULL && byOrdinal == byName, what, "by ordinal %p, by name %p", AddressOf(byOrdinal),
              AddressOf(byName));
    }
    Check(BindOrdinal(module, ExportCount + 1) == NULL, "no ordinal 19", "ordinal 19 binds");
    Check(Bind(module, "EAD@4") == NULL && Bind(module, "_EAD@4") == NULL && Bind(module, "ead") == NULL,
          "no decorated or lower-case names", "a decorated or lower-case name binds");
}

/* The export directory of the loaded image: module name and ordinal range. */
static void CheckExportDirectory(HMODULE module, char port) {
    const BYTE* base = (const BYTE*)module;
    const IMAGE_NT_HEADERS* nt = (const IMAGE_NT_HEADERS*)(base + ((const IMAGE_DOS_HEADER*)base)->e_lfanew);
    const IMAGE_DATA_DIRECTORY* entry = &nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
    const IMAGE_EXPORT_DIRECTORY* exports = (const IMAGE_EXPORT_DIRECTORY*)(base + entry->VirtualAddress);
    const char* name = (const char*)(base + exports->Name);
    char expected[] = "ACIDCOMn.DLL";
    expected[7] = port;
    Check(_stricmp(name, expected) == 0 && strncmp(name, expected, 8) == 0, "module name", "export directory names %s",
          Shown(name));
    Check(exports->Base == 1 && exports->NumberOfFunctions == ExportCount && exports->NumberOfNames == ExportCount,
          "export directory holds ordinals 1 to 18, all named", "base %lu, %lu functions, %lu names",
          (unsigned long)exports->Base, (unsigned long)exports->NumberOfFunctions,
          (unsigned long)exports->NumberOfNames);
    /* The image is of this program's width (PE32 or PE32+, as the header was compiled). */
    Check(nt->OptionalHeader.Magic == IMAGE_NT_OPTIONAL_HDR_MAGIC, "image of the host's width",
          "optional header magic %#x", (unsigned)nt->OptionalHeader.Magic);
    /* Above 4 GiB, a directory entry cut to 32 bits could not match its export. */
    if (sizeof(void*) == 8)
        Check((uintptr_t)module > 0xFFFFFFFFu, "64-bit DLL loaded above 4 GiB", "loaded at %p", (void*)module);
}

static void CheckDescription(const char* path, char port) {
    char expected[] = "ACIDCOMn.DLL";
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeA(path, &ignored);
    void* info = size != 0 ? malloc(size) : NULL;
    char* text = NULL;
    UINT length = 0;
    expected[7] = port;
    if (info != NULL && GetFileVersionInfoA(path, 0, size, info))
        VerQueryValueA(info, "\\StringFileInfo\\040C04E4\\FileDescription", (void**)&text, &length);
    Check(SameText(text, expected), "module description", "FileDescription is %s", Shown(text));
    free(info);
}

static void CheckDirectory(HMODULE module) {
    const DirectoryFn directory = (DirectoryFn)Bind(module, "DLLFUNCTIONDIRECTORY");
    DirectoryEntry* table = directory(0);
    char what[96];
    int i;
    Check(table != NULL && directory(1) == table && directory(-1) == table, "directory address ignores the argument",
          "addresses differ");
    if (table == NULL)
        return;
    for (i = 0; i < DirectoryCount; ++i) {
        const AnyFn bound = Bind(module, ExpectedDirectory[i].exportName);
        snprintf(what, sizeof what, "directory entry %d: %s", i + 1, ExpectedDirectory[i].signature);
        Check(SameText(table[i].Signature, ExpectedDirectory[i].signature) && table[i].Entry == AddressOf(bound), what,
              "text %s, entry %p, export %p", Shown(table[i].Signature), table[i].Entry, AddressOf(bound));
    }
    Check(table[DirectoryCount].Signature == NULL && table[DirectoryCount].Entry == NULL,
          "directory ends with a null entry", "entry 15 is %p, %p", (void*)table[DirectoryCount].Signature,
          table[DirectoryCount].Entry);

    memcpy(table[0].Signature, "XXXX", 4);
    table[1].Entry = NULL;
    directory(0);
    Check(SameText(table[0].Signature, ExpectedDirectory[0].signature) &&
              table[1].Entry == AddressOf(Bind(module, "NEA")),
          "directory restored by the next call", "text %s, entry %p", Shown(table[0].Signature), table[1].Entry);
}

static void CheckTexts(HMODULE module, char port) {
    char detail[] = EXPECTED_DETAIL("#");
    char title[] = EXPECTED_TITRE("#");
    const TextFn detailFn = (TextFn)Bind(module, "DETAIL");
    const TextFn titleFn = (TextFn)Bind(module, "TITRE");
    const NameFn nea = (NameFn)Bind(module, "NEA");
    const NameFn nead = (NameFn)Bind(module, "NEAD");
    static const struct {
        int nead;
        int16_t channel;
        const char* name;
    } Names[8] = {{0, 0, "pH*100"},
                  {0, 1, "mV"},
                  {0, 2,
                   "\xB0"
                   "C*10"},
                  {0, 3, ""},
                  {1, 0, "pH"},
                  {1, 1, "mV"},
                  {1, 2,
                   "\xB0"
                   "C"},
                  {1, 256, ""}};
    char what[96];
    const char* text;
    int i;
    *strchr(detail, '#') = port;
    *strchr(title, '#') = port;

    text = detailFn();
    Check(text != NULL && memcmp(text, detail, sizeof detail) == 0 && detailFn() == text, "DETAIL text", "got %s",
          Shown(text));
    text = titleFn();
    Check(text != NULL && memcmp(text, title, sizeof title) == 0 && titleFn() == text, "TITRE text", "got %s",
          Shown(text));

    for (i = 0; i < 8; ++i) {
        const NameFn function = Names[i].nead ? nead : nea;
        text = function(Names[i].channel);
        snprintf(what, sizeof what, "%s(%d) is \"%s\"", Names[i].nead ? "NEAD" : "NEA", Names[i].channel,
                 Shown(Names[i].name));
        Check(SameText(text, Names[i].name), what, "got %s", Shown(text));
    }
    /* Each name function has a buffer of its own. */
    text = nea(0);
    nead(2);
    Check(SameText(text, "pH*100") && nea(1) == text && SameText(text, "mV"), "NEA keeps its text until its next call",
          "got %s", Shown(text));
}

static void CheckInactiveChannels(HMODULE module) {
    const Int16PairFn sa = (Int16PairFn)Bind(module, "SA");
    const Int16PairFn sb = (Int16PairFn)Bind(module, "SB");
    const Int16Fn eb = (Int16Fn)Bind(module, "EB");
    const DoubleOutFn sad = (DoubleOutFn)Bind(module, "SAD");
    const CellOutFn psad = (CellOutFn)Bind(module, "PSAD");
    const char* const names[] = {"NSA", "NSAD", "NEB", "NSB"};
    const char* texts[4];
    const double value = 3.25;
    const double* cell;
    int i;

    Check(sa(0, 5) == -777 && sa(-1, 32767) == -777 && eb(0) == -777 && sb(1, 1) == -777, "SA, EB, SB give -777",
          "SA %d, EB %d, SB %d", sa(0, 5), eb(0), sb(1, 1));
    Check(sad(0, 1.5) == -777.0 && sad(9, -777.0) == -777.0, "SAD gives -777.0", "got %g", sad(0, 1.5));
    cell = psad(0, &value);
    Check(cell != NULL && cell != &value && *cell == -777.0 && value == 3.25 && cell != PeadCell,
          "PSAD hands -777.0 over in its own cell", "cell %p holds %g", (const void*)cell, cell ? *cell : 0.0);

    for (i = 0; i < 4; ++i) {
        const NameFn name = (NameFn)Bind(module, names[i]);
        texts[i] = name(0);
        Check(texts[i] != NULL && texts[i][0] == '\0' && name(1000) == texts[i], names[i], "gives %s", Shown(texts[i]));
    }
    Check(texts[0] != texts[1] && texts[0] != texts[2] && texts[0] != texts[3] && texts[1] != texts[2] &&
              texts[1] != texts[3] && texts[2] != texts[3],
          "empty names at four addresses", "two share storage");
}

typedef struct {
    DoubleFn ead;
    Int32Fn ea;
    int first;             /* the channel of the first reading; the next ones take turns */
    const double* value;   /* what EAD gives for each channel */
    const int32_t* scaled; /* what EA gives for each channel */
    int wrong;             /* readings that gave another value */
    char lastWrong[64];    /* the last of them */
} Reader;

static DWORD WINAPI ReadInTurns(LPVOID argument) {
    Reader* reader = (Reader*)argument;
    int i;
    for (i = 0; i < ReadingsPerReader; ++i) {
        const int16_t channel = (int16_t)((reader->first + i) % 3);
        /* Every third reading goes through EA. */
        if (i % 3 == 2) {
            const int32_t got = reader->ea(channel);
            if (got == reader->scaled[channel])
                continue;
            snprintf(reader->lastWrong, sizeof reader->lastWrong, "EA(%d) gave %ld", channel, (long)got);
        } else {
            const double got = reader->ead(channel);
            if (fabs(got - reader->value[channel]) < 1e-9)
                continue;
            snprintf(reader->lastWrong, sizeof reader->lastWrong, "EAD(%d) gave %.17g", channel, got);
        }
        ++reader->wrong;
    }
    return 0;
}

/* Readers on threads of their own, all at once, each taking the channels in
 * turn from a different one: every reading gives its own channel's value. */
static void CheckThreadedReadings(HMODULE module, const double* value, const int32_t* scaled) {
    Reader readers[ReaderCount];
    char what[96];
    int i, started, wrong = 0;
    memset(readers, 0, sizeof readers);
    for (i = 0; i < ReaderCount; ++i) {
        readers[i].ead = (DoubleFn)Bind(module, "EAD");
        readers[i].ea = (Int32Fn)Bind(module, "EA");
        readers[i].first = i % 3;
        readers[i].value = value;
        readers[i].scaled = scaled;
    }
    started = RunThreads(ReadInTurns, readers, sizeof readers[0], ReaderCount);
    Check(started == ReaderCount, "reader threads started", "%d of %d", started, ReaderCount);
    for (i = 0; i < ReaderCount; ++i) {
        wrong += readers[i].wrong;
        if (readers[i].wrong != 0)
            printf("      thread %d: %d wrong, the last: %s\n", i, readers[i].wrong, readers[i].lastWrong);
    }
    snprintf(what, sizeof what, "%d threads at once read %d values, each its channel's", ReaderCount,
             ReaderCount * ReadingsPerReader);
    Check(wrong == 0, what, "%d wrong", wrong);
}

static double CpuSeconds(void) {
    FILETIME created, exited, kernel, user;
    ULARGE_INTEGER k, u;
    GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user);
    k.LowPart = kernel.dwLowDateTime;
    k.HighPart = kernel.dwHighDateTime;
    u.LowPart = user.dwLowDateTime;
    u.HighPart = user.dwHighDateTime;
    return (double)(k.QuadPart + u.QuadPart) / 1e7;
}

/* Floating-point control: x87 control word, and MXCSR without its flags. A
 * caller's choice: 53-bit precision and rounding up, all exceptions masked. */
enum { DefaultX87 = 0x037F, CallerX87 = 0x0A7F, DefaultSse = 0x1F80, CallerSse = 0x5F80 };

static unsigned int X87Control(void) {
    unsigned short word;
    __asm__ volatile("fnstcw %0" : "=m"(word));
    return word;
}

static unsigned int SseControl(void) {
    unsigned int word;
    __asm__ volatile("stmxcsr %0" : "=m"(word));
    return word & ~0x3Fu;
}

static void SetControl(unsigned int x87, unsigned int sse) {
    const unsigned short word = (unsigned short)x87;
    __asm__ volatile("fldcw %0" : : "m"(word));
    __asm__ volatile("ldmxcsr %0" : : "m"(sse));
}

/* What EA must give for a reading: the reading times the scale, rounded to the
 * nearest integer, a value halfway between two going to the even one. A
 * double's 53-bit significand times 100 or 10 fits the 64-bit significand of
 * the extended format, so the product that EA forms is exact, and this rounds
 * the exact product in integers. */
static int32_t ExpectedScaled(double reading, unsigned scale) {
    int exponent;
    const double fraction = frexp(fabs(reading), &exponent);
    const uint64_t product = (uint64_t)ldexp(fraction, 53) * scale; /* the value times 2^(53 - exponent) */
    const int shift = 53 - exponent;
    uint64_t whole = 0;
    if (shift <= 0) {
        whole = product << -shift;
    } else if (shift < 63) {
        const uint64_t rest = product & ((UINT64_C(1) << shift) - 1), half = UINT64_C(1) << (shift - 1);
        whole = product >> shift;
        whole += rest > half || (rest == half && (whole & 1));
    }
    return reading < 0 ? -(int32_t)whole : (int32_t)whole;
}

/* The rule on the readings that the meter's formatted replies cannot carry:
 * halfway products, and products that double precision would make halfway. */
static void CheckExpectedScaled(void) {
    static const struct {
        double reading;
        unsigned scale;
        int32_t scaled;
    } cases[] = {{12.5, 1, 12},    {13.5, 1, 14},      {-12.5, 1, -12},     {-0.5, 1, 0},      {0.5, 1, 0},
                 {2.5, 10, 25},    {0.25, 10, 2},      {-0.35, 10, -3},     {7.015, 100, 701}, {7.025, 100, 703},
                 {7.01, 100, 701}, {-0.125, 100, -12}, {-777, 100, -77700}, {14, 100, 1400}};
    char what[96];
    size_t i;
    for (i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
        const int32_t got = ExpectedScaled(cases[i].reading, cases[i].scale);
        snprintf(what, sizeof what, "expected EA of %.17g at scale %u is %ld", cases[i].reading, cases[i].scale,
                 (long)cases[i].scaled);
        Check(got == cases[i].scaled, what, "the rule gives %ld", (long)got);
    }
}

/* Whether ACIDCOM_COMn maps the port to a network device's URL, as the DLL reads it. */
static int OnTheNetwork(char port) {
    char variable[] = "ACIDCOM_COMn";
    const char* url;
    variable[11] = port;
    url = getenv(variable);
    return url != NULL && strstr(url, "://") != NULL;
}

/* No command goes out for channel 3, so the meter stays silent and the line
 * runs to its limit. Every reading must give -777 and none may end before the
 * limit; a loaded machine can delay any one wake-up, but a line that aims late
 * ends late every time, so one of a few readings must end on time. */
static void CheckSilentLine(DoubleFn ead) {
    char what[96], times[64] = "";
    int attempt = 0, early = 0, wrong = 0, onTime = 0;
    double cpu = CpuSeconds();
    while (attempt < SilentAttempts && !onTime) {
        const double start = MillisecondsNow();
        const double got = ead(3);
        const double elapsed = MillisecondsNow() - start;
        early += elapsed < 1000;
        wrong += got != -777.0;
        onTime = elapsed <= 1000 + SilentLateBoundMs;
        snprintf(times + strlen(times), sizeof times - strlen(times), "%s%.2f", attempt++ ? ", " : "", elapsed);
    }
    cpu = (CpuSeconds() - cpu) / attempt;
    snprintf(what, sizeof what, "EAD(3) gives -777, never before the 1000 ms limit (%s ms)", times);
    Check(wrong == 0 && early == 0, what, "%d wrong, %d early", wrong, early);
    snprintf(what, sizeof what, "a silent line ends at most %d ms after its limit", SilentLateBoundMs);
    Check(onTime, what, "%d readings took %s ms", attempt, times);
    snprintf(what, sizeof what, "a silent wait leaves the processor idle (%.3f s of processor time)", cpu);
    Check(cpu < 0.5, what, "more than 0.5 s");
}

static void CheckReadings(HMODULE module, double ph, double mv, double celsius) {
    const DoubleFn ead = (DoubleFn)Bind(module, "EAD");
    const Int32Fn ea = (Int32Fn)Bind(module, "EA");
    const CellFn pead = (CellFn)Bind(module, "PEAD");
    const double expected[3] = {ph, mv, celsius};
    const int32_t scaled[3] = {ExpectedScaled(ph, 100), ExpectedScaled(mv, 1), ExpectedScaled(celsius, 10)};
    const char* const labels[3] = {"pH", "mV", "deg C"};
    char what[96];
    DWORD start;
    double got;
    const double* cell;
    unsigned int x87, sse;
    int channel;

    /* The first reading runs on the port that the start-up left open. */
    for (channel = 0; channel < 3; ++channel) {
        got = ead((int16_t)channel);
        snprintf(what, sizeof what, "EAD(%d) reads %g %s", channel, expected[channel], labels[channel]);
        Check(fabs(got - expected[channel]) < 1e-9, what, "got %.17g", got);
    }
    for (channel = 0; channel < 3; ++channel) {
        const int32_t value = ea((int16_t)channel);
        snprintf(what, sizeof what, "EA(%d) reads %ld", channel, (long)scaled[channel]);
        Check(value == scaled[channel], what, "got %ld", (long)value);
    }
    cell = pead(0);
    PeadCell = cell;
    Check(cell != NULL && fabs(*cell - ph) < 1e-9 && pead(1) == cell && fabs(*cell - mv) < 1e-9,
          "PEAD hands the reading over in its cell", "cell %p holds %g", (const void*)cell, cell ? *cell : 0.0);

    CheckThreadedReadings(module, expected, scaled);

    start = GetTickCount();
    Check(ea(3) == -777 && GetTickCount() - start < 100, "EA(3) answers at once", "took %lu ms",
          (unsigned long)(GetTickCount() - start));

    CheckSilentLine(ead);

    /* The conversion runs with settings of its own and must hand the caller's
     * back, on the x87 and on SSE, where a host's doubles may live. */
    SetControl(CallerX87, CallerSse);
    got = ead(0);
    x87 = X87Control();
    sse = SseControl();
    SetControl(DefaultX87, DefaultSse);
    Check(fabs(got - ph) < 1e-9 && x87 == CallerX87 && sse == CallerSse,
          "a reading leaves the caller's floating-point settings as they were",
          "got %.17g; x87 control %#x, was %#x; SSE control %#x, was %#x", got, x87, CallerX87, sse, CallerSse);
}

/* No device behind the port: every reading fails at once. */
static void CheckAbsentMeter(HMODULE module) {
    const DoubleFn ead = (DoubleFn)Bind(module, "EAD");
    const Int32Fn ea = (Int32Fn)Bind(module, "EA");
    const CellFn pead = (CellFn)Bind(module, "PEAD");
    const DWORD start = GetTickCount();
    const double ph = ead(0), mv = ead(1), celsius = ead(2);
    const int32_t scaled[3] = {ea(0), ea(1), ea(2)};
    const DWORD elapsed = GetTickCount() - start;
    char what[96];

    Check(ph == -777.0 && mv == -777.0 && celsius == -777.0, "EAD gives -777 without a meter", "got %g, %g, %g", ph, mv,
          celsius);
    Check(scaled[0] == -77700 && scaled[1] == -777 && scaled[2] == -7770, "EA scales -777 without a meter",
          "got %ld, %ld, %ld", (long)scaled[0], (long)scaled[1], (long)scaled[2]);
    snprintf(what, sizeof what, "six readings without a device take no time (%lu ms)", (unsigned long)elapsed);
    Check(elapsed < 100, what, "more than 100 ms");
    PeadCell = pead(0);
    Check(PeadCell != NULL && *PeadCell == -777.0, "PEAD hands -777.0 over without a meter", "got %g",
          PeadCell ? *PeadCell : 0.0);
}

static void CheckReload(const char* path, double ph) {
    HMODULE module = LoadLibraryA(path);
    double got = 0;
    if (module != NULL)
        got = ((DoubleFn)Bind(module, "EAD"))(0);
    Check(module != NULL && fabs(got - ph) < 1e-9, "reading after unload and reload", "module %p, got %.17g",
          (void*)module, got);
    Check(module != NULL && ((Int16Fn)Bind(module, "WEP"))(0) == 1 && FreeLibrary(module), "WEP gives 1, unload",
          "failed");
}

static int ParseValue(const char* text, double* value) {
    char* end;
    *value = strtod(text, &end);
    return *text != '\0' && *end == '\0';
}

int main(int argc, char** argv) {
    HMODULE module;
    char port;
    const int absent = argc == 4 && strcmp(argv[3], "absent") == 0;
    double values[3] = {-777.0, -777.0, -777.0};
    int i;
    if ((argc != 6 && !absent) || strlen(argv[2]) != 1 || argv[2][0] < '1' || argv[2][0] > '4') {
        fprintf(stderr, "usage: host_test DLL PORT PH MV CELSIUS\n       host_test DLL PORT absent\n");
        return 2;
    }
    for (i = 0; !absent && i < 3; ++i) {
        if (!ParseValue(argv[3 + i], &values[i])) {
            fprintf(stderr, "host_test: %s is not a number\n", argv[3 + i]);
            return 2;
        }
    }
    port = argv[2][0];
    SilentLateBoundMs = OnTheNetwork(port) ? NetworkSilentLateMs : SilentLateMs;
    CheckExpectedScaled();

    module = LoadLibraryA(argv[1]);
    Check(module != NULL, "load", "LoadLibrary(%s) failed with error %lu", argv[1], (unsigned long)GetLastError());
    if (module != NULL) {
        CheckExports(module);
        CheckExportDirectory(module, port);
        CheckDescription(argv[1], port);
        if (absent)
            CheckAbsentMeter(module);
        else
            CheckReadings(module, values[0], values[1], values[2]);
        CheckDirectory(module);
        CheckTexts(module, port);
        CheckInactiveChannels(module);
        Check(FreeLibrary(module) != 0, "unload", "FreeLibrary failed with error %lu", (unsigned long)GetLastError());
        CheckReload(argv[1], values[0]);
    }
    return CheckSummary();
}
