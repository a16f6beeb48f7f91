/* SPDX-License-Identifier: MIT */
/* The companion library of the PHM210 driver (libacidcom.so.1, pkg-config
 * libacidcom; libacidcom-1.dll on Windows, import libraries libacidcom.dll.a
 * and libacidcom.lib): readings of a meter with their status, why a reading
 * gave no value, a settled reading, and the version.
 *
 * It reads by the very rules of the driver libraries (ACIDCOM2, ACIDCOM1),
 * built from the same code: the same query, line input, time limit, cut of
 * the reply and conversion, the same late-reply rule and the same device map.
 * It holds no device between readings. Every function may be called from any
 * thread. The readings of one device take turns, first come, first served;
 * readings of different devices do not wait for each other (while at most
 * four of them run at once). No function keeps a pointer it was given.
 *
 * Two sets of calls:
 * - the meter handle (since 1.1): acidcom_open gives a handle of one device
 *   (a path, COMn or a URL), any number of them; its calls take a timeout and
 *   can be cancelled. Its structs carry their size in their first field,
 *   which the caller sets (ACIDCOM_INIT); a newer library fills only what the
 *   caller's size holds, so a host built against this header goes on working
 *   with every later 1.x library. They have the same size and layout on Linux
 *   x86-64, Win32 and Win64.
 * - the port calls of 1.0 (acidcom_set_device, acidcom_read, acidcom_diagnose,
 *   acidcom_read_settled with ports 1 to 4): kept as they were, structs and
 *   all, as thin wrappers over the handle's readings. New code uses the handle.
 *
 * A value is the meter's number as a double, the same as EAD gives. To show
 * or write it as the meter sent it (pH 7.00, not 7), a reading tells its
 * decimals (since 1.2): acidcom_meter_reading.decimals, and for the reply of
 * a port call acidcom_reply_decimals.
 *
 * Versions: the soname is libacidcom.so.1 (libacidcom-1.dll) for every 1.x.
 * A minor version adds calls, statuses and causes at the end of their enums,
 * and fields at the end of the sized structs; it never changes or removes
 * what a release had. Only a new major version, with a new soname, may.
 * ACIDCOM_VERSION_NUMBER is the header's version, acidcom_version_number()
 * the library's: a host may ask for the calls of a minor version it needs.
 */
#ifndef LIBACIDCOM_H
#define LIBACIDCOM_H

#include <stddef.h>
#include <stdint.h>
#ifdef __cplusplus
#include <type_traits>
#endif

#define ACIDCOM_VERSION_MAJOR 1
#define ACIDCOM_VERSION_MINOR 3
#define ACIDCOM_VERSION_PATCH 0
/* 0x00MMmmpp: 0x00010200 for 1.2.0; compare with >= for a minor version's calls. */
#define ACIDCOM_VERSION_NUMBER ((ACIDCOM_VERSION_MAJOR << 16) | (ACIDCOM_VERSION_MINOR << 8) | ACIDCOM_VERSION_PATCH)

/* A plain C API: cdecl on Windows whatever the host's default convention. */
#if defined(_WIN32)
#define LIBACIDCOM_API
#define LIBACIDCOM_CALL __cdecl
#else
#define LIBACIDCOM_API __attribute__((visibility("default")))
#define LIBACIDCOM_CALL
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* How a reading ended. ACIDCOM_VALUE and ACIDCOM_VALUE_UNENDED give a value;
 * every other status gives -777.0. */
typedef enum acidcom_status {
    ACIDCOM_VALUE = 0,          /* a value, from a whole reply line */
    ACIDCOM_VALUE_UNENDED,      /* a value from a whole line that came without its CR, after which the meter fell quiet */
    ACIDCOM_NO_REPLY,           /* nothing came within the limit */
    ACIDCOM_UNENDED,            /* bytes came, but no line end by the limit, and they give no value */
    ACIDCOM_LATE_DROPPED,       /* a late reply to an earlier query was dropped, and nothing more came */
    ACIDCOM_NOT_A_NUMBER,       /* a reply line that gives no value for the channel */
    ACIDCOM_BUSY,               /* another program holds the port */
    ACIDCOM_NO_DEVICE,          /* no such device */
    ACIDCOM_NO_PERMISSION,      /* this user may not open the device */
    ACIDCOM_NOT_SERIAL,         /* the device is not a serial line */
    ACIDCOM_BAD_NAME,           /* the port's device is no name or URL that can be opened */
    ACIDCOM_SERVER_REFUSED,     /* the device server refused the connection, or its host is unknown */
    ACIDCOM_SERVER_UNREACHABLE, /* the device server did not take the connection within the limit */
    ACIDCOM_SERVER_TELNET,      /* a socket:// URL at a device server that speaks Telnet: use rfc2217:// */
    ACIDCOM_LINE_DOWN,          /* the line went down (hung up, vanished, closed) during the reading */
    ACIDCOM_BAD_PORT,           /* the port is not 1 to 4: nothing was read */
    ACIDCOM_BAD_CHANNEL,        /* the channel is not 0, 1 or 2: nothing was read */
    ACIDCOM_FAILED,             /* any other failure of the system */
    ACIDCOM_CUT_OFF,            /* the reply was still coming in at the limit: a line cut short is no value */
    ACIDCOM_TIMED_OUT,          /* 1.1: the call's timeout passed while it waited for the device's turn */
    ACIDCOM_CANCELLED,          /* 1.1: acidcom_cancel ended the call before the meter was asked */
    ACIDCOM_BAD_ARGUMENT        /* 1.1: no handle, or a struct whose size field is too small */
} acidcom_status;

/* 1.0: a reading and what it found, for acidcom_read (its layout differs
 * between platforms; the handle's acidcom_meter_reading does not). */
typedef struct acidcom_reading {
    double value; /* the reading, or -777.0 */
    acidcom_status status;
    char reply[11];      /* the reply line as the driver read it (printable bytes), NUL-terminated */
    int late_dropped;    /* 1 when a late reply to an earlier query was dropped first */
    long holder;         /* ACIDCOM_BUSY: the process holding the port (its lock, a lock file, an open
                            descriptor) where it can be seen, else 0 */
    unsigned elapsed_ms; /* how long the reading took */
} acidcom_reading;

/* Why a reading gave no value: one cause for every front end. */
typedef enum acidcom_cause {
    ACIDCOM_CAUSE_PORT_UNKNOWN = 0,    /* the port's device cannot be told */
    ACIDCOM_CAUSE_MISSING,             /* no such device */
    ACIDCOM_CAUSE_DANGLING_LINK,       /* a link to a device that is gone (an adapter unplugged) */
    ACIDCOM_CAUSE_NO_PERMISSION,       /* this user may not open the device */
    ACIDCOM_CAUSE_BUSY,                /* another program holds the device: the holders */
    ACIDCOM_CAUSE_BUSY_HOLDER_UNSEEN,  /* another program holds it; which one cannot be seen */
    ACIDCOM_CAUSE_NOT_SERIAL,          /* not a serial device */
    ACIDCOM_CAUSE_NO_HARDWARE,         /* the device node is there, nothing behind it */
    ACIDCOM_CAUSE_OPEN_FAILED,         /* any other failure to open it */
    ACIDCOM_CAUSE_NOT_ASKED_AGAIN,     /* the device opens; the meter was not asked again */
    ACIDCOM_CAUSE_OPENS_WITHOUT_VALUE, /* the device opens now, yet the reading had nothing it could use */
    ACIDCOM_CAUSE_SERVER_REFUSED,      /* the device server refused the connection (1.0: or its host is unknown) */
    ACIDCOM_CAUSE_SERVER_TIMED_OUT,    /* the device server did not take the connection in time */
    ACIDCOM_CAUSE_LINE_DOWN,           /* the line went down while the meter was asked */
    ACIDCOM_CAUSE_SERVER_TELNET,       /* a socket:// URL at a device server in Telnet (RFC 2217) mode */
    ACIDCOM_CAUSE_SILENT,              /* nothing came from the meter */
    ACIDCOM_CAUSE_UNENDED,             /* the meter sent bytes but no line end: reply */
    ACIDCOM_CAUSE_LATE,                /* the meter answers, after the driver stopped waiting: reply */
    ACIDCOM_CAUSE_TAKEN,               /* the meter answers at once: another program reads it too: holders */
    ACIDCOM_CAUSE_TAKEN_UNSEEN,        /* the same, the other program not seen */
    ACIDCOM_CAUSE_NOT_A_VALUE,         /* the meter answered a line that gives no value: reply */
    ACIDCOM_CAUSE_BAD_NAME,            /* the port's device is a URL that cannot be read */
    ACIDCOM_CAUSE_NAME_LOOKUP_SLOW,    /* the device server's host name was not looked up within the limit */
    ACIDCOM_CAUSE_FINE,                /* 1.2: the meter answers its query at once with a value: reply */
    ACIDCOM_CAUSE_BAD_CHANNEL,         /* 1.2: the meter has no such channel (nothing was looked at) */
    ACIDCOM_CAUSE_UNKNOWN_HOST,        /* 1.2: the device server's host name is not known */
    ACIDCOM_CAUSE_SERVER_RAW           /* 1.2: an rfc2217:// URL at a device server's raw port: use socket:// */
} acidcom_cause;

#define ACIDCOM_HOLDER_LIMIT 4

/* 1.0: why a reading gave no value: the cause, its facts and a plain reason
 * (the device and what is wrong with it, in English, UTF-8, without a remedy
 * that names a front end's options). For acidcom_diagnose. */
typedef struct acidcom_diagnosis {
    acidcom_cause cause;
    int port;                           /* 1 to 4 */
    char device[256];                   /* the path or URL that the port opens */
    char reply[64];                     /* the first bytes of the reply that decided, as received */
    size_t reply_bytes;                 /* all the bytes of that reply */
    int late;                           /* the meter answers, but after the driver stopped waiting */
    int holder_count;                   /* processes seen holding the device, at most ACIDCOM_HOLDER_LIMIT */
    long holders[ACIDCOM_HOLDER_LIMIT]; /* their process ids */
    char holder_names[ACIDCOM_HOLDER_LIMIT][64];
    char reason[768];
} acidcom_diagnosis;

/* The library's version, "MAJOR.MINOR.PATCH". */
LIBACIDCOM_API const char* LIBACIDCOM_CALL acidcom_version(void);

/* 1.1: the library's version as ACIDCOM_VERSION_NUMBER gives the header's. */
LIBACIDCOM_API uint32_t LIBACIDCOM_CALL acidcom_version_number(void);

/* ---- 1.0: the port calls (ports 1 to 4), thin wrappers of the handle's ---- */

/* Points the port (1 to 4) at a device for this process: a path or a URL
 * (socket://HOST:PORT, rfc2217://HOST:PORT), in place of the
 * environment's device map; NULL or "" gives the port back to the map.
 * Returns 0, or -1 for a port outside 1 to 4 or a name of 256 bytes or more.
 * On Windows the device is a URL or a port's name (COM1 to COM256, or
 * \\.\COM12; else -1). Only this library's readings take it: the ACIDCOM
 * DLLs follow ACIDCOM_COMn. */
LIBACIDCOM_API int LIBACIDCOM_CALL acidcom_set_device(int port, const char* device);

/* Copies the device that the port opens now (NUL-terminated, cut to size)
 * into buffer. Returns its length, or -1 for a port outside 1 to 4. */
LIBACIDCOM_API int LIBACIDCOM_CALL acidcom_device(int port, char* buffer, size_t size);

/* Reads the channel (0 pH, 1 mV, 2 degrees C) of the meter on the port, as
 * EAD does: at most about one second (two over the network). A port or
 * channel that is none is answered at once. Fills reading when not NULL.
 * Returns the status. */
LIBACIDCOM_API acidcom_status LIBACIDCOM_CALL acidcom_read(int port, int channel, acidcom_reading* reading);

/* Says why the reading of the channel on the port gave no value: from the
 * reading's status where that tells, else from a look at the device and, when
 * the device is fine, one more query of the meter (at most about three
 * seconds). reading may be NULL, or one that gave a value: then the meter is
 * asked, and ACIDCOM_CAUSE_FINE says that it answers at once with a value
 * (1.2; before, taken-unseen). A channel that is none is answered at once
 * (1.2: ACIDCOM_CAUSE_BAD_CHANNEL). Returns 0, or -1 for a port outside 1 to
 * 4 or a NULL diagnosis. */
LIBACIDCOM_API int LIBACIDCOM_CALL acidcom_diagnose(int port, int channel, const acidcom_reading* reading,
                                                    acidcom_diagnosis* diagnosis);

/* 1.2: the digits after the point with which the meter wrote the value of
 * the channel (0 pH, 1 mV, 2 degrees C) in a reply line as acidcom_reading
 * holds it: "pH  7.10" gives 2, "mV -123" 0, by the same part of the line
 * that gave the value. -1 when that part is no number, for a channel that is
 * none, or a NULL reply. */
LIBACIDCOM_API int32_t LIBACIDCOM_CALL acidcom_reply_decimals(int32_t channel, const char* reply);

/* Short names: "value", "no-reply", ...; "silent", "late", ...; NULL for a number that is none. */
LIBACIDCOM_API const char* LIBACIDCOM_CALL acidcom_status_name(acidcom_status status);
LIBACIDCOM_API const char* LIBACIDCOM_CALL acidcom_cause_name(acidcom_cause cause);

/* 1.0: a settled reading: its value, and how the wait ended. */
typedef struct acidcom_settled {
    double value;          /* the settled value (the regression line's at the last reading, to the meter's step),
                              else the last reading, or -777.0 */
    acidcom_status status; /* of the last reading */
    int settled;           /* 1 when the readings of the last window drifted no more than delta per minute */
    double drift;          /* the drift of the last window, in the channel's unit per minute (its size) */
    double elapsed_s;      /* how long the wait took, in seconds, its first reading included */
} acidcom_settled;

/* Reads the channel of the meter on the port again and again (every tenth
 * of a second) until it has settled as a bench meter judges it: the readings
 * cover window_s seconds (the least wait), and the slope of a regression
 * line over the last window_s drifts no more than delta in the channel's unit
 * per minute (never finer than one display step per window: a meter that
 * shows whole degrees settles while it flickers between two); or until
 * timeout_s went by. A delta or window_s below 0 takes the channel's
 * default: 0.02 pH, 1 mV, 0.5 degrees C per minute, over 30 s. A reading
 * without value restarts the window. Blocks up to timeout_s (and one
 * reading). Returns 0 when settled, 1 when the time ran out, -1 when nothing
 * was waited for: a delta, window_s or timeout_s that is no finite number, a
 * window longer than timeout_s, a port or channel that is none, or a first
 * reading without value (its status in result). */
LIBACIDCOM_API int LIBACIDCOM_CALL acidcom_read_settled(int port, int channel, double delta, double window_s,
                                                        double timeout_s, acidcom_settled* result);

/* Why acidcom_read_settled would refuse these arguments (a sentence, static
 * storage), or NULL when it takes them. */
LIBACIDCOM_API const char* LIBACIDCOM_CALL acidcom_settle_problem(int channel, double delta, double window_s,
                                                                  double timeout_s);

/* An equivalence point of a titration curve. */
typedef struct acidcom_equivalence_point {
    double volume; /* mL, where the second derivative of pH against volume crosses zero, inside its jump */
    double ph;     /* the curve's pH there */
    double slope;  /* the steepest dpH/dV there, pH per mL (negative on a falling curve) */
} acidcom_equivalence_point;

/* How an equivalence point was judged. */
typedef struct acidcom_jump {
    double rise;        /* how far the pH changes across the jump's steep part, beyond the slope around it */
    double uncertainty; /* mL: half the step of titrant in which the point lies (more on a noisy flat jump) */
    int weak;           /* 1 when the jump rises less than the least jump asked for */
    char reason[96];    /* why it is weak (UTF-8), else "" */
} acidcom_jump;

/* The equivalence points of the curve of count readings (volumes in mL,
 * increasing; their pH), as acidcom titrate finds them: each jump of the
 * curve in its own direction (rising or falling) whose slope rises to a peak
 * and falls to half of it on both sides, judged by how far the pH changes
 * across it against the noise of the readings and the meter's display step;
 * one that changes it by less than min_jump_ph (below 0: the default, 0.4 pH)
 * is a point flagged weak, with its reason. Fills up to capacity points and
 * jumps (either may be NULL), by volume. Returns how many there are, or -1
 * with the reason in error (UTF-8, cut to error_size) when the readings are
 * no curve: fewer than 3, a value that is no number, or a volume that does
 * not increase; or min_jump_ph is 0 or no number. */
LIBACIDCOM_API int LIBACIDCOM_CALL acidcom_equivalence_points_judged(const double* volumes, const double* ph,
                                                                     size_t count, double min_jump_ph,
                                                                     acidcom_equivalence_point* points,
                                                                     acidcom_jump* jumps, size_t capacity, char* error,
                                                                     size_t error_size);

/* acidcom_equivalence_points_judged with the default least jump and no jumps. */
LIBACIDCOM_API int LIBACIDCOM_CALL acidcom_equivalence_points(const double* volumes, const double* ph, size_t count,
                                                              acidcom_equivalence_point* points, size_t capacity,
                                                              char* error, size_t error_size);

/* ---- 1.1: the meter handle ---- */

/* Sets the size field of a sized struct, every other field zero:
 * acidcom_meter_reading r = ACIDCOM_INIT(r); in C++ a value-initialized
 * struct with its size set, so that -Wextra finds no field left out. */
#ifdef __cplusplus
#define ACIDCOM_INIT(value)                                                                                          \
    ([] {                                                                                                            \
        std::remove_reference<decltype(value)>::type sized = {};                                                     \
        sized.size = (uint32_t)sizeof sized;                                                                         \
        return sized;                                                                                                \
    }())
#else
#define ACIDCOM_INIT(value) {(uint32_t)sizeof(value)}
#endif

/* A reading of a meter handle and what it found. */
typedef struct acidcom_meter_reading {
    uint32_t size;         /* set by the caller: sizeof(acidcom_meter_reading) */
    int32_t status;        /* acidcom_status */
    double value;          /* the reading, or -777.0 */
    int64_t holder;        /* ACIDCOM_BUSY: the process holding the device's lock where it can be seen, else 0 */
    uint32_t elapsed_ms;   /* how long the reading took, its wait for the turn included */
    int32_t late_dropped;  /* 1 when a late reply to an earlier query was dropped first */
    int32_t channel;       /* the channel read */
    char reply[12];        /* the reply line as the driver read it (printable bytes), NUL-terminated */
    int32_t decimals;      /* 1.2: the digits after the point with which the meter wrote the value (pH 7.10: 2,
                              -123 mV: 0), to show it as sent; -1 without value. A 1.1 library leaves it as the
                              caller set it (ACIDCOM_INIT: 0) */
} acidcom_meter_reading;

/* Why a reading of a meter handle gave no value: as acidcom_diagnosis. */
typedef struct acidcom_meter_diagnosis {
    uint32_t size;           /* set by the caller: sizeof(acidcom_meter_diagnosis) */
    int32_t cause;           /* acidcom_cause */
    int32_t channel;         /* the channel looked at */
    int32_t late;            /* the meter answers, but after the driver stopped waiting */
    uint64_t reply_bytes;    /* all the bytes of the reply that decided */
    int32_t holder_count;    /* processes seen holding the device, at most ACIDCOM_HOLDER_LIMIT */
    int32_t status;          /* acidcom_status of the call: ACIDCOM_VALUE when it looked, else why not */
    int64_t holders[ACIDCOM_HOLDER_LIMIT]; /* their process ids */
    char device[256];        /* the path or URL that the handle opens */
    char reply[64];          /* the first bytes of that reply, as received */
    char holder_names[ACIDCOM_HOLDER_LIMIT][64];
    char reason[768];        /* the plain reason, UTF-8 */
} acidcom_meter_diagnosis;

/* A meter: one device, opened for each reading and closed after it. Opaque. */
typedef struct acidcom_meter acidcom_meter;

/* Gives a handle of the device: a path (/dev/ttyUSB0, a by-id link), COM1
 * to COM4 (the device that port stands for in the device map; on Windows any
 * COMn or \\.\COMn), or socket://HOST:PORT or rfc2217://HOST:PORT. Opens
 * nothing: a device that cannot be read says so in its readings. Returns NULL
 * for NULL, "" or a name of 256 bytes or more (or no memory). */
LIBACIDCOM_API acidcom_meter* LIBACIDCOM_CALL acidcom_open(const char* device);

/* Ends the handle: cancels its calls that wait, waits for those under way
 * (a reading ends within its limit), then frees it. NULL does nothing. No
 * call may take the handle after this one began. */
LIBACIDCOM_API void LIBACIDCOM_CALL acidcom_close(acidcom_meter* meter);

/* Copies the device that the handle opens (NUL-terminated, cut to size)
 * into buffer. Returns its length, or -1 for no handle. */
LIBACIDCOM_API int32_t LIBACIDCOM_CALL acidcom_meter_device(const acidcom_meter* meter, char* buffer, size_t size);

/* Reads the channel (0 pH, 1 mV, 2 degrees C) as EAD does. The reading
 * itself keeps the meter's time limit (about one second, two over the
 * network; a device that another reader holds is waited for within it);
 * timeout_ms bounds only the wait for the device's turn behind readings of
 * other threads (below 0: no bound; 0: only a free device). Fills reading
 * when not NULL (its size set). Returns the status: ACIDCOM_TIMED_OUT,
 * ACIDCOM_CANCELLED or ACIDCOM_BAD_ARGUMENT when nothing was read. */
LIBACIDCOM_API acidcom_status LIBACIDCOM_CALL acidcom_meter_read(acidcom_meter* meter, int32_t channel,
                                                                 int32_t timeout_ms, acidcom_meter_reading* reading);

/* Reads the three channels, 0 to 2, in one turn of the device: no reading
 * of another thread comes between them. readings holds three structs, each
 * with its size set. Returns the status of the first that gave no value, or
 * ACIDCOM_VALUE. */
LIBACIDCOM_API acidcom_status LIBACIDCOM_CALL acidcom_meter_read_all(acidcom_meter* meter, int32_t timeout_ms,
                                                                     acidcom_meter_reading readings[3]);

/* Says why the reading of the channel gave no value, as acidcom_diagnose
 * (at most about three seconds once the turn is taken); reading may be NULL,
 * or one with a value (then ACIDCOM_CAUSE_FINE for a meter that is well).
 * timeout_ms bounds the wait for the turn and, with what that wait left of
 * it, the look's watch of the meter's line (a meter later than that is told
 * as silent; below 0: no bound). Returns the call's status (also
 * in diagnosis->status): ACIDCOM_VALUE when it looked. */
LIBACIDCOM_API acidcom_status LIBACIDCOM_CALL acidcom_meter_diagnose(acidcom_meter* meter, int32_t channel,
                                                                     const acidcom_meter_reading* reading,
                                                                     int32_t timeout_ms,
                                                                     acidcom_meter_diagnosis* diagnosis);

/* 1.2: a settled reading of a meter handle: its value, and how the wait ended. */
typedef struct acidcom_meter_settled {
    uint32_t size;    /* set by the caller: sizeof(acidcom_meter_settled) */
    int32_t status;   /* acidcom_status of the last reading; ACIDCOM_CANCELLED when acidcom_cancel ended the wait */
    int32_t settled;  /* 1 when the readings of the last window drifted no more than delta per minute */
    int32_t result;   /* what the call returned */
    double value;     /* as acidcom_settled's */
    double drift;     /* the drift of the last window, in the channel's unit per minute */
    double elapsed_s; /* how long the wait took, in seconds, its first reading included */
} acidcom_meter_settled;

/* acidcom_read_settled on the handle's device: each reading waits for the
 * device's turn (timeout_ms bounds that wait, as for acidcom_meter_read).
 * acidcom_cancel ends the wait between two readings (status
 * ACIDCOM_CANCELLED, result -1). Fills result when not NULL (its size set).
 * Returns 0 when settled, 1 when timeout_s ran out, -1 when nothing was
 * waited for (as acidcom_read_settled), the wait was cancelled, or no handle. */
LIBACIDCOM_API int32_t LIBACIDCOM_CALL acidcom_meter_read_settled(acidcom_meter* meter, int32_t channel, double delta,
                                                                  double window_s, double timeout_s,
                                                                  int32_t timeout_ms, acidcom_meter_settled* result);

/* Ends the calls of the handle that wait for the device's turn now, or are
 * between the readings of acidcom_meter_read_all or of a settled wait: they return
 * ACIDCOM_CANCELLED. A reading already on the line ends within its limit.
 * Calls made after it are not affected. For any thread. */
LIBACIDCOM_API void LIBACIDCOM_CALL acidcom_cancel(acidcom_meter* meter);

/* ---- 1.2: the serial ports of this machine ---- */

/* A serial device of this machine, as acidcom ports lists it. */
typedef struct acidcom_port {
    uint32_t size;           /* set by the caller: sizeof(acidcom_port) */
    int32_t cause;           /* ACIDCOM_CAUSE_FINE when it can be opened now, else why not (missing, busy, ...) */
    int32_t com_port;        /* 1 to 4 when this process's ACIDCOM_COMn points port n at it; 0: the system's own */
    int32_t adapter;         /* 1 when the adapter behind it was found (ACIDCOM_PORTS_ADAPTERS) */
    char device[256];        /* the path (a /dev/serial/by-id link too), or COMn on Windows */
    char target[256];        /* where a link leads, else "" */
    char state[256];         /* "can be opened", "busy: held by 4242 (minicom)", ... (UTF-8) */
    char description[128];   /* the adapter's product; on Windows its name in the Device Manager */
    char manufacturer[64];   /* the adapter's maker, where the system says */
    char vendor_id[8];       /* USB VID, "0403" */
    char product_id[8];      /* USB PID, "6001" */
    char serial_number[64];  /* "" when the adapter has none */
    char system_device[64];  /* Windows: its device in HARDWARE\DEVICEMAP\SERIALCOMM ("\Device\Serial0") */
} acidcom_port;

#define ACIDCOM_PORTS_ALL 1u      /* also the /dev/ttyS* that have no hardware behind them */
#define ACIDCOM_PORTS_ADAPTERS 2u /* look up the adapter behind each (its description, VID:PID, serial number) */

/* Lists the serial devices of this machine and whether each opens now: on
 * Linux the links of /dev/serial/by-id, then /dev/ttyS*, /dev/ttyUSB* and
 * /dev/ttyACM*; on Windows the ports of the system's device map and any
 * other COMn that opens; then the devices that ACIDCOM_COM1 to ACIDCOM_COM4
 * point at. Fills up to capacity entries of ports, an array of structs of
 * ports[0].size bytes each (the library sets every entry's size field as the
 * first's). ports may be NULL with capacity 0. hidden, when not NULL, gets
 * how many devices were left out (those without hardware, without
 * ACIDCOM_PORTS_ALL). Returns how many there are (more than capacity, when
 * they did not fit), or -1 for ports NULL with capacity above 0, or a size
 * field too small. Opens each device briefly, never writes to one. */
LIBACIDCOM_API int32_t LIBACIDCOM_CALL acidcom_list_ports(uint32_t flags, acidcom_port* ports, int32_t capacity,
                                                          int32_t* hidden);

/* ---- 1.3: the host side's rules, for a binding in another language ---- */

/* The channel that a word names, in any case: its log key ("ph", "mv",
 * "celsius"), its unit ("pH", "mV", "\xC2\xB0""C" as UTF-8 bytes), its number
 * ("0" to "2") or "t" for the temperature; -1 for any other word, or NULL. */
LIBACIDCOM_API int32_t LIBACIDCOM_CALL acidcom_channel_of_word(const char* word);

/* The key of channel 0 to 2 in a log and its readings: "ph", "mv",
 * "celsius"; NULL for any other channel. */
LIBACIDCOM_API const char* LIBACIDCOM_CALL acidcom_channel_key(int32_t channel);

/* The time limit of a reading's reply, in ms: a reading without value that
 * took this long ran out of time, and the meter's reply may still come. */
LIBACIDCOM_API int32_t LIBACIDCOM_CALL acidcom_read_limit_ms(void);

/* How long after its query a late reply may still come, in ms; later it is
 * lost. A host that reads through another library after a reading that ran
 * out of time waits this long from that reading's start, so that the late
 * reply is in and the next reading's flush drops it. */
LIBACIDCOM_API int32_t LIBACIDCOM_CALL acidcom_late_reply_ms(void);

/* The port 1 to 4 that a deliverable's file name names ("ACIDCOM2.so",
 * "acidcom1.dll": any case), as acidcom takes it; 0 when it names none. */
LIBACIDCOM_API int32_t LIBACIDCOM_CALL acidcom_port_of_library(const char* file_name);

/* 1 when acidcom_set_device takes the device: on Windows one of the
 * system's COM ports (COM1 to COM256, \\.\COMn) or a device server's URL,
 * elsewhere any path or URL, always under 256 bytes; or "", which gives the
 * port back to the map. 0 for any other, or NULL. */
LIBACIDCOM_API int32_t LIBACIDCOM_CALL acidcom_takes_device(const char* device);

/* Receives the text of acidcom_read_log, once, NUL-terminated. */
typedef void(LIBACIDCOM_CALL* acidcom_text_fn)(void* context, const char* text);

/* Reads a log that acidcom wrote (CSV of either locale, "#" lines, the
 * sidecar LOG.meta, JSON lines), as acidcom plot reads it, and gives it to
 * receive as JSON lines (UTF-8): first an object {"columns": [...],
 * "metadata": {...}, "warnings": [...]}, then one array per row, [time as
 * written, a number or null per column, note]. A column is named by the key
 * of this version ("ph", "com2_celsius"; "pH" of an old log is "ph"); a
 * damaged line is left out with a warning ("run.csv:7: skipped: ..."), the
 * values of a row marked late are null, and a last line without its line
 * end is dropped. Returns 0 for a log; 1 for a text that is no log, with
 * {"error": "..."} alone; the errno of a file that does not open (nothing
 * received). */
LIBACIDCOM_API int32_t LIBACIDCOM_CALL acidcom_read_log(const char* path, acidcom_text_fn receive, void* context);

/* ---- internal: the turns of the devices ---- */

/* The library also exports acidcom_internal_turns, which is no part of this
 * API: the driver libraries of this project loaded into the same process
 * find it there, so that their readings and the companion's take one turn
 * per device. Hosts neither declare nor use it. */

#ifdef __cplusplus
}
#endif

#endif
