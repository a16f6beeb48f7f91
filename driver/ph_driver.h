// SPDX-License-Identifier: MIT
// The PHM210 driver: the measurement query, the exported channel functions,
// the module texts, the function directory and the start-up of the library.
// The exported functions themselves are declared in the public header.
#pragma once

#include "acidcom.h"
#include "serial_line.h"
#include "short_text.h"

#include <cstdint>

// Per-deliverable settings, defined by the deliverable's settings unit.
extern const uint8_t MeterPort;
extern const char DetailText[]; // description naming the port as "comN:"
extern const char TitreText[];  // title naming the port as "ComN:"

constexpr double NoValue = -777.0;
constexpr int16_t NoValue16 = -777;

// Line and queues of the meter, set at start-up and again at every reading.
constexpr uint16_t MeterQueueSize = 100;
constexpr int32_t MeterBaudRate = 9600;
constexpr uint8_t MeterDataBits = 8;
constexpr char MeterParity = 'n';
constexpr uint8_t MeterStopBits = 1;

// The characters of a reply line that a reading keeps.
constexpr uint8_t ReplyMaxLength = 10;

// The query of a channel without its CR ("?RD pH"); empty for a channel the
// meter does not have.
ShortText QueryOf(int16_t channel);

// One reading at a time per library, and per device among the libraries of
// the process: a second thread's call waits here until the readings asked
// for before it are over, first come, first served; only the thread whose
// turn it is wakes. Defined by the load glue.
void EnterReading();
void LeaveReading();
// Takes the lock only when no reading is under way or waiting; true when it did.
bool TryEnterReading();
// Takes the lock within waitMs; true when it did.
bool EnterReadingWithin(int64_t waitMs);

// How long an unload of the library waits for the readings under way: the
// longest reading (a late reply listened for, then the line's own limit) and
// those queued before the unload.
constexpr int64_t UnloadWaitMs = 5 * OwedForMs;

// What a reading found beside its value.
struct ReadingReport {
    int16_t OpenResult; // 0 when the port opened or was open; else OpenComm's negative cause
    LineResult Line;    // how the line input ended
    ShortText Reply;    // the line as read
};

// One reading of the channel on the port (1 to 4), for a caller that holds
// the reading lock: OpenMeterPort, QueryMeter, close.
double Measure(uint8_t port, int16_t channel, ReadingReport& report);

// Opens the port unless it is open, and sets its line for the meter. Returns
// 0 when the port opened or was open, else OpenComm's negative cause.
int16_t OpenMeterPort(uint8_t port);

// One query on the port as OpenMeterPort left it (a port that did not open
// answers nothing, at once): clears the line of what may answer an earlier
// query, sends the channel's query, reads the reply and converts the
// channel's cut of it. Fills report but its OpenResult; leaves the port open.
// Gives the value or NoValue.
double QueryMeter(uint8_t port, int16_t channel, ReadingReport& report);

// Sends the command followed by a CR (left off when the command is already
// 255 bytes long).
void SendCommand(uint8_t port, const ShortText& command);

// Converts a text such as " 7.02", "-1.5E3" or "1E$A" with a point as the
// decimal separator, whatever the locale. Returns false when the text is no
// number or the value overflows the extended format; value is then untouched.
// Leaves the caller's floating-point environment as it found it.
bool ParseNumber(const ShortText& text, long double& value);

// The decimals with which the text writes its number, as ParseNumber reads
// it: the digits after the point less the exponent, 0 at least (" 7.10": 2,
// "-123": 0, "1.5E-3": 4, "25E1": 0). -1 when the text is no number.
int NumberDecimals(const ShortText& text);

// digits × 10^k (digits: count decimal digits, the first not 0) rounded once
// to the nearest value of the extended format, ties to even. False when that
// value overflows the format; a value below its range gives zero. Runs with
// the settings that ParseNumber chose.
bool DecimalValue(const char* digits, int count, int k, long double& value);

// The part of a reply line that holds the number of the channel.
ShortText CutReply(int16_t channel, const ShortText& line);

// The decimals with which the meter wrote the number of the channel in the
// reply line: NumberDecimals of its cut ("pH  7.10": 2, "mV -123": 0); -1
// when the cut is no number.
int ReplyDecimals(int16_t channel, const ShortText& line);

// The start-up of the library: opens MeterPort with 100-byte queues and sets
// it to 9600 baud, no parity, 8 data bits, 1 stop bit. Looks at no result.
void StartUp();
