/* The companion library of the PHM210 driver (libacidcom.so.1, pkg-config
 * libacidcom; libacidcom-1.dll on Windows, import libraries libacidcom.dll.a
 * and libacidcom.lib): readings of COM1 to COM4 with their status, why a
 * reading gave no value, pointing a port at a device, and the version.
 *
 * It reads by the very rules of the driver libraries (ACIDCOM2, ACIDCOM1),
 * built from the same code: the same query, line input, time limit, cut of
 * the reply and conversion, the same late-reply rule and the same device map.
 * It holds no port between readings. Every function may be called from any
 * thread: the readings and looks of one process take turns, first come,
 * first served. No function keeps a pointer it was given.
 */
#ifndef LIBACIDCOM_H
#define LIBACIDCOM_H

#include <stddef.h>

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
    ACIDCOM_VALUE_UNENDED,      /* a value from what came by the limit: the meter ended no line */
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
    ACIDCOM_FAILED              /* any other failure of the system */
} acidcom_status;

/* A reading and what it found. */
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
    ACIDCOM_CAUSE_SERVER_REFUSED,      /* the device server refused the connection, or its host is unknown */
    ACIDCOM_CAUSE_SERVER_TIMED_OUT,    /* the device server did not take the connection in time */
    ACIDCOM_CAUSE_LINE_DOWN,           /* the line went down while the meter was asked */
    ACIDCOM_CAUSE_SERVER_TELNET,       /* a socket:// URL at a device server in Telnet (RFC 2217) mode */
    ACIDCOM_CAUSE_SILENT,              /* nothing came from the meter */
    ACIDCOM_CAUSE_UNENDED,             /* the meter sent bytes but no line end: reply */
    ACIDCOM_CAUSE_LATE,                /* the meter answers, after the driver stopped waiting: reply */
    ACIDCOM_CAUSE_TAKEN,               /* the meter answers at once: another program reads it too: holders */
    ACIDCOM_CAUSE_TAKEN_UNSEEN,        /* the same, the other program not seen */
    ACIDCOM_CAUSE_NOT_A_VALUE,         /* the meter answered a line that gives no value: reply */
    ACIDCOM_CAUSE_BAD_NAME             /* the port's device is a URL that cannot be read */
} acidcom_cause;

#define ACIDCOM_HOLDER_LIMIT 4

/* Why a reading gave no value: the cause, its facts and a plain reason (the
 * device and what is wrong with it, in English, UTF-8, without a remedy that
 * names a front end's options). */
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
 * seconds). reading may be NULL (then the meter is asked again). Returns 0,
 * or -1 for a port outside 1 to 4 or a NULL diagnosis. */
LIBACIDCOM_API int LIBACIDCOM_CALL acidcom_diagnose(int port, int channel, const acidcom_reading* reading,
                                                    acidcom_diagnosis* diagnosis);

/* Short names: "value", "no-reply", ...; "silent", "late", ...; NULL for a number that is none. */
LIBACIDCOM_API const char* LIBACIDCOM_CALL acidcom_status_name(acidcom_status status);
LIBACIDCOM_API const char* LIBACIDCOM_CALL acidcom_cause_name(acidcom_cause cause);

/* A settled reading: the last value, and how the wait ended. */
typedef struct acidcom_settled {
    double value;          /* the last reading, or -777.0 */
    acidcom_status status; /* of the last reading */
    int settled;           /* 1 when the readings of the last window spanned no more than delta */
    double drift;          /* how far the readings of the last window spanned (highest - lowest) */
    double elapsed_s;      /* how long the wait took, in seconds */
} acidcom_settled;

/* Reads the channel of the meter on the port again and again (every tenth
 * of a second) until the readings of the last window_s seconds span no more
 * than delta in the channel's unit, or timeout_s went by. A delta or
 * window_s below 0 takes the channel's default: 0.01 pH, 1 mV, 0.1 degrees C,
 * over 5 s. A reading without value restarts the window. Blocks up to
 * timeout_s (and one reading). Returns 0 when settled, 1 when the time ran
 * out, -1 when nothing was waited for: a port or channel that is none, or a
 * first reading without value (its status in result). */
LIBACIDCOM_API int LIBACIDCOM_CALL acidcom_read_settled(int port, int channel, double delta, double window_s,
                                                        double timeout_s, acidcom_settled* result);

/* An equivalence point of a titration curve. */
typedef struct acidcom_equivalence_point {
    double volume; /* mL, where the second derivative of pH against volume crosses zero */
    double ph;     /* the curve's pH there */
    double slope;  /* the steepest dpH/dV there, pH per mL */
} acidcom_equivalence_point;

/* The equivalence points of the curve of count readings (volumes in mL,
 * increasing; their pH), as acidcom titrate finds them: each jump whose
 * slope reaches a fifth of the steepest, two jumps told apart when the slope
 * falls below half the lower one between them. Fills up to capacity points,
 * by volume. Returns how many there are, or -1 with the reason in error
 * (UTF-8, cut to error_size) when the readings are no curve: fewer than 3, a
 * value that is no number, or a volume that does not increase. */
LIBACIDCOM_API int LIBACIDCOM_CALL acidcom_equivalence_points(const double* volumes, const double* ph, size_t count,
                                                              acidcom_equivalence_point* points, size_t capacity,
                                                              char* error, size_t error_size);

#ifdef __cplusplus
}
#endif

#endif
