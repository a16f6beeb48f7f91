// SPDX-License-Identifier: MIT
// One reading of the meter: open and set the port, empty its queues, send the
// channel's query, read the reply line, take the number out of it, close; and
// its steps, for a caller that asks several queries in one open.
#include "ph_driver.h"
#include "serial_line.h"

#include <cfloat>
#include <cmath>

int16_t OpenMeterPort(uint8_t port) {
    OpenPort(port, MeterQueueSize, MeterQueueSize);
    // 0 for a port that this call opened or found open.
    const int16_t result = port >= 1 && port <= PortCount && !PortTable[port - 1].Opened ? OpenResults[port - 1] : 0;
    SetPortParams(port, MeterBaudRate, MeterDataBits, MeterParity, MeterStopBits);
    return result;
}

double QueryMeter(uint8_t port, int16_t channel, ReadingReport& report) {
    const bool queried = channel >= 0 && channel <= 2;
    bool droppedLate = false;
    if (queried) {
        // Before a query the line is cleared of whatever may still answer an earlier one.
        droppedLate = FlushForQuery(port);
        SendCommand(port, QueryOf(channel));
    } else {
        FlushPort(port, 'B');
    }
    report.Line = ReadReply(port, report.Reply, ReplyMaxLength, queried);
    report.Line.DiscardedLate = report.Line.DiscardedLate || droppedLate;
    double result = NoValue;
    long double value = 0;
    // A line cut while it still came in is a fragment, and a value that the
    // extended format holds but a double does not is no reading.
    if (report.Line.End != LineEnd::Cut && ParseNumber(CutReply(channel, report.Reply), value) &&
        std::fabs(value) <= DBL_MAX)
        result = static_cast<double>(value);
    return result;
}

double Measure(uint8_t port, int16_t channel, ReadingReport& report) {
    report.OpenResult = OpenMeterPort(port);
    const double result = QueryMeter(port, channel, report);
    ClosePort(port);
    return result;
}

void SendCommand(uint8_t port, const ShortText& command) {
    ShortText text = command;
    Append(text, '\r');
    WriteText(port, text);
}
