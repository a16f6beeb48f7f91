/* SPDX-License-Identifier: MIT */
/* Driver for the PHM210 pH meter on a serial port.
 *
 * A host program loads ACIDCOM2 (meter on COM2) or ACIDCOM1 (meter on COM1)
 * and calls these functions. Channels 0, 1 and 2 are pH, electrode potential
 * in mV and temperature in degrees Celsius. -777 means "no value". Every text
 * is null-terminated Windows-1252 (the degree sign is the byte 0xB0) and
 * belongs to the library: never free or keep writing to it.
 *
 * Only the readings (EA, EAD, PEAD) touch the serial port; each blocks for
 * at most about one second (about two over the network: connecting, then
 * the reply), and one second more right after a reading that ran out of
 * time. The start-up holds the port from the load of the library to its
 * first reading. A channel other than 0, 1 and 2 sends no query and waits
 * out the whole limit. The readings of one process take turns in the order
 * they were asked for: a thread waits for the readings asked before its own.
 *
 * A value is the meter's answer to the query just sent. After a reading that
 * ran out of time, the next one first listens, without a query, until the
 * late reply comes (it is dropped) or two seconds have passed since the
 * query; so a meter up to two seconds late gives -777, never another query's
 * value. A reply later than that is taken as lost: it may be read as the
 * reply to a later query, cut as that query's channel cuts it. A reply still
 * coming in when the limit passes is no value; one that came without its CR
 * and fell quiet is converted as it came.
 *
 * The texts of NEA and NEAD and the cells of PEAD and PSAD belong to the
 * calling thread: each keeps its contents until that thread's next call of
 * the same function. The other texts never change.
 */
#ifndef ACIDCOM_H
#define ACIDCOM_H

#include <stdint.h>

#if defined(_WIN32)
#define ACIDCOM_CALL __stdcall
#define ACIDCOM_EXPORT
#else
#define ACIDCOM_CALL
#define ACIDCOM_EXPORT __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

#define ACIDCOM_NO_VALUE (-777)

/* One entry of the function directory; the table ends with an entry whose
 * two fields are null. */
typedef struct {
    char* Signature; /* e.g. "PURE PASCAL double EAD(int)" */
    void* Entry;     /* address of the function that the text describes */
} DirectoryEntry;

/* Directory of the fourteen channel functions; the argument is not used. */
ACIDCOM_EXPORT DirectoryEntry* ACIDCOM_CALL DLLFUNCTIONDIRECTORY(int16_t unused);

/* Reading scaled to an integer: pH*100, mV, degrees C*10. No value is
 * scaled too: -77700, -777, -7770. A genuine -777 mV cannot be told from no
 * value. */
ACIDCOM_EXPORT int32_t ACIDCOM_CALL EA(int16_t channel);
/* Reading as the meter wrote it: pH, mV, degrees C; -777.0 when none. */
ACIDCOM_EXPORT double ACIDCOM_CALL EAD(int16_t channel);
/* Names of the input channels: "pH*100", "mV", "\xB0" "C*10" and "pH", "mV", "\xB0" "C". */
ACIDCOM_EXPORT const char* ACIDCOM_CALL NEA(int16_t channel);
ACIDCOM_EXPORT const char* ACIDCOM_CALL NEAD(int16_t channel);

/* Outputs and binary channels: the meter has none; -777 and empty names. */
ACIDCOM_EXPORT int16_t ACIDCOM_CALL SA(int16_t channel, int16_t value);
ACIDCOM_EXPORT const char* ACIDCOM_CALL NSA(int16_t channel);
ACIDCOM_EXPORT double ACIDCOM_CALL SAD(int16_t channel, double value);
ACIDCOM_EXPORT const char* ACIDCOM_CALL NSAD(int16_t channel);
ACIDCOM_EXPORT int16_t ACIDCOM_CALL EB(int16_t channel);
ACIDCOM_EXPORT const char* ACIDCOM_CALL NEB(int16_t channel);
ACIDCOM_EXPORT int16_t ACIDCOM_CALL SB(int16_t channel, int16_t value);
ACIDCOM_EXPORT const char* ACIDCOM_CALL NSB(int16_t channel);

/* Description and title of the module, naming the meter and its port. */
ACIDCOM_EXPORT const char* ACIDCOM_CALL DETAIL(void);
ACIDCOM_EXPORT const char* ACIDCOM_CALL TITRE(void);

/* EAD and SAD with their value handed over by address; the cell belongs to
 * the library, each thread has its own, and it keeps its value until the
 * calling thread's next call of the same function. */
ACIDCOM_EXPORT double* ACIDCOM_CALL PEAD(int16_t channel);
ACIDCOM_EXPORT double* ACIDCOM_CALL PSAD(int16_t channel, const double* value);

/* Unload step; the loader calls it. Always 1. */
ACIDCOM_EXPORT int16_t ACIDCOM_CALL WEP(int16_t reason);

#ifdef __cplusplus
}
#endif

#endif
