/* SPDX-License-Identifier: MIT */
/* A Windows host of the companion library: loads libacidcom-1.dll as a C
 * host does (cdecl, names as the header spells them), then reads and
 * diagnoses COM1 and COM2 with each port pointed at another meter in turn.
 *
 *   companion_causes DLL CLOSED_PORT
 *
 * The ports as run_companion_tests.sh maps them: COM2 a meter of pH 7.02,
 * COM3 a silent meter, COM4 a late one, COM12 a meter of pH 4.01, COM1
 * /dev/null (no serial line), and no COM200. CLOSED_PORT is a TCP port on 127.0.0.1 where nothing
 * listens. Prints one line per check, then "N passed, M failed"; exits
 * non-zero when a check failed.
 */
#include "checks.h"
#include "libacidcom.h"

#include <windows.h>

#include <math.h>
#include <stdio.h>
#include <string.h>

typedef const char*(LIBACIDCOM_CALL* VersionFn)(void);
typedef int(LIBACIDCOM_CALL* SetDeviceFn)(int, const char*);
typedef int(LIBACIDCOM_CALL* DeviceFn)(int, char*, size_t);
typedef acidcom_status(LIBACIDCOM_CALL* ReadFn)(int, int, acidcom_reading*);
typedef int(LIBACIDCOM_CALL* DiagnoseFn)(int, int, const acidcom_reading*, acidcom_diagnosis*);
typedef const char*(LIBACIDCOM_CALL* StatusNameFn)(acidcom_status);
typedef const char*(LIBACIDCOM_CALL* CauseNameFn)(acidcom_cause);
typedef int32_t(LIBACIDCOM_CALL* TakesDeviceFn)(const char*);

static VersionFn Version;
static SetDeviceFn SetDevice;
static DeviceFn Device;
static ReadFn Read;
static DiagnoseFn Diagnose;
static StatusNameFn StatusName;
static CauseNameFn CauseName;
static TakesDeviceFn TakesDevice;

/* How a case points the port: through acidcom_set_device, or through
 * ACIDCOM_COMn in the environment, as a user sets it. */
typedef enum { Map, SetDeviceCall, Environment } Pointing;

typedef struct {
    const char* what;
    int port;
    Pointing pointing;
    const char* device; /* what the case points the port at; %s: the closed TCP port */
    const char* shown;  /* what acidcom_device says the port opens then */
    acidcom_status status;
    double value;        /* of channel 0 for a status with a value */
    acidcom_cause cause; /* for a status without one */
} Case;

static const Case Cases[] = {
    {"a meter on COM2", 2, Map, NULL, "COM2", ACIDCOM_VALUE, 7.02, 0},
    {"COM1 at no serial line", 1, Map, NULL, "COM1", ACIDCOM_NOT_SERIAL, 0, ACIDCOM_CAUSE_NOT_SERIAL},
    {"ACIDCOM_COM1=COM200, a port that is not there", 1, Environment, "COM200", "COM200", ACIDCOM_NO_DEVICE, 0,
     ACIDCOM_CAUSE_MISSING},
    {"a silent meter", 2, SetDeviceCall, "COM3", "COM3", ACIDCOM_NO_REPLY, 0, ACIDCOM_CAUSE_SILENT},
    {"a late meter", 2, SetDeviceCall, "com4", "com4", ACIDCOM_NO_REPLY, 0, ACIDCOM_CAUSE_LATE},
    {"a device server that refuses", 2, SetDeviceCall, "socket://127.0.0.1:%s", "socket://127.0.0.1:%s",
     ACIDCOM_SERVER_REFUSED, 0, ACIDCOM_CAUSE_SERVER_REFUSED},
    {"ACIDCOM_COM2=COM12", 2, Environment, "COM12", "COM12", ACIDCOM_VALUE, 4.01, 0},
    {"ACIDCOM_COM2=\\\\.\\COM12", 2, Environment, "\\\\.\\COM12", "\\\\.\\COM12", ACIDCOM_VALUE, 4.01, 0},
    {"ACIDCOM_COM2=COM300, which names no port", 2, Environment, "COM300", "COM300", ACIDCOM_BAD_NAME, 0,
     ACIDCOM_CAUSE_MISSING},
    {"ACIDCOM_COM2=/dev/ttyS5, which Windows ignores", 2, Environment, "/dev/ttyS5", "COM2", ACIDCOM_VALUE, 7.02, 0},
};

static int HasValue(acidcom_status status) { return status == ACIDCOM_VALUE || status == ACIDCOM_VALUE_UNENDED; }

/* The untyped function pointer that casts to any function type. */
typedef void (*AnyFn)(void);

static void Bind(HMODULE module) {
    Version = (VersionFn)(AnyFn)GetProcAddress(module, "acidcom_version");
    SetDevice = (SetDeviceFn)(AnyFn)GetProcAddress(module, "acidcom_set_device");
    Device = (DeviceFn)(AnyFn)GetProcAddress(module, "acidcom_device");
    Read = (ReadFn)(AnyFn)GetProcAddress(module, "acidcom_read");
    Diagnose = (DiagnoseFn)(AnyFn)GetProcAddress(module, "acidcom_diagnose");
    StatusName = (StatusNameFn)(AnyFn)GetProcAddress(module, "acidcom_status_name");
    CauseName = (CauseNameFn)(AnyFn)GetProcAddress(module, "acidcom_cause_name");
    TakesDevice = (TakesDeviceFn)(AnyFn)GetProcAddress(module, "acidcom_takes_device");
}

static void RunCase(const Case* c, const char* closedPort) {
    char device[128], shown[128], own[8], variable[] = "ACIDCOM_COMn", opens[256] = "", what[160];
    acidcom_reading reading;
    acidcom_diagnosis diagnosis;
    acidcom_status status;
    variable[11] = (char)('0' + c->port);
    snprintf(device, sizeof device, c->device ? c->device : "", closedPort);
    snprintf(shown, sizeof shown, c->shown, closedPort);
    if (c->pointing == SetDeviceCall) {
        snprintf(what, sizeof what, "%s: acidcom_set_device(%d, %s)", c->what, c->port, device);
        Check(SetDevice(c->port, device) == 0, what, "refused");
        /* The choice is this library's: the ACIDCOM DLLs of the process go on reading the variable. */
        snprintf(what, sizeof what, "%s: acidcom_set_device leaves %s unset", c->what, variable);
        Check(GetEnvironmentVariableA(variable, NULL, 0) == 0, what, "it is set");
    } else if (c->pointing == Environment) {
        SetEnvironmentVariableA(variable, device);
    }
    Device(c->port, opens, sizeof opens);
    snprintf(what, sizeof what, "%s: the port opens %s", c->what, Shown(shown));
    Check(strcmp(opens, shown) == 0, what, "acidcom_device says %s", Shown(opens));

    memset(&reading, 0, sizeof reading);
    status = Read(c->port, 0, &reading);
    snprintf(what, sizeof what, "%s: acidcom_read is %s", c->what, StatusName(c->status));
    Check(status == c->status && reading.status == status &&
              (HasValue(status) ? fabs(reading.value - c->value) < 1e-9 : reading.value == -777.0),
          what, "%s, value %g in %u ms", StatusName(status), reading.value, reading.elapsed_ms);
    if (!HasValue(c->status)) {
        const int diagnosed = Diagnose(c->port, 0, &reading, &diagnosis);
        snprintf(what, sizeof what, "%s: acidcom_diagnose says %s", c->what, CauseName(c->cause));
        Check(diagnosed == 0 && diagnosis.cause == c->cause && diagnosis.port == c->port &&
                  strcmp(diagnosis.device, shown) == 0,
              what, "%s on COM%d at %s: %s", CauseName(diagnosis.cause), diagnosis.port, Shown(diagnosis.device),
              Shown(diagnosis.reason));
    }

    if (c->pointing == SetDeviceCall) {
        SetDevice(c->port, NULL);
        Device(c->port, opens, sizeof opens);
        snprintf(own, sizeof own, "COM%d", c->port);
        snprintf(what, sizeof what, "%s: acidcom_set_device(%d, NULL) gives the port back", c->what, c->port);
        Check(strcmp(opens, own) == 0 && GetEnvironmentVariableA(variable, NULL, 0) == 0, what, "the port opens %s",
              Shown(opens));
    } else if (c->pointing == Environment) {
        SetEnvironmentVariableA(variable, NULL);
    }
}

int main(int argc, char** argv) {
    HMODULE module;
    size_t i;
    if (argc != 3) {
        fprintf(stderr, "usage: companion_causes DLL CLOSED_PORT\n");
        return 2;
    }
    module = LoadLibraryA(argv[1]);
    Check(module != NULL, "libacidcom-1.dll loads", "LoadLibrary fails with %lu", GetLastError());
    if (module == NULL)
        return CheckSummary();
    Bind(module);
    Check(Version && SetDevice && Device && Read && Diagnose && StatusName && CauseName,
          "the functions bind by their own names", "a function is missing");
    if (!Version || !SetDevice || !Device || !Read || !Diagnose || !StatusName || !CauseName)
        return CheckSummary();
    Check(strcmp(Version(), EXPECTED_VERSION) == 0, "acidcom_version is " EXPECTED_VERSION, "it is %s",
          Shown(Version()));
    Check(SetDevice(2, "/dev/ttyS5") == -1 && SetDevice(5, "COM5") == -1,
          "acidcom_set_device refuses what Windows ignores", "it takes /dev/ttyS5 or port 5");
    Check(SetDevice(2, "COM0") == -1 && SetDevice(2, "COM257") == -1 && SetDevice(2, "COM5:") == -1 &&
              SetDevice(2, "COM05") == -1 && SetDevice(2, "\\\\.\\COM12") == 0 && SetDevice(2, NULL) == 0,
          "acidcom_set_device refuses a port's name that names no port", "it takes COM0, COM257, COM5: or COM05");
    Check(TakesDevice && !TakesDevice("/dev/ttyS5") && !TakesDevice("COM0") && !TakesDevice("COM257") &&
              !TakesDevice("COM5:") && !TakesDevice("COM05") && TakesDevice("COM5") && TakesDevice("\\\\.\\COM12") &&
              TakesDevice("com256") && TakesDevice("socket://127.0.0.1:4001") && TakesDevice(""),
          "acidcom_takes_device takes what acidcom_set_device takes", "it differs on a name");

    for (i = 0; i < sizeof Cases / sizeof Cases[0]; ++i)
        RunCase(&Cases[i], argv[2]);

    FreeLibrary(module);
    return CheckSummary();
}
