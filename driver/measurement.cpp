// One reading of the meter: open and set the port, empty its queues, send the
// channel's query, read the reply line, take the number out of it, close.
#include "ph_driver.h"
#include "serial_line.h"

#include <cfloat>
#include <cmath>

namespace {

constexpr uint8_t ReplyMaxLength = 10;

// The query of a channel, empty for a channel the meter does not have.
ShortText CommandOf(int16_t channel) {
    switch (channel) {
    case 0:
        return MakeShortText("?RD pH");
    case 1:
        return MakeShortText("?RD mV");
    case 2:
        return MakeShortText("?RD t");
    default:
        return ShortText{};
    }
}

// One reading, for a caller that holds the reading lock.
double Measure(int16_t channel) {
    OpenPort(MeterPort, MeterQueueSize, MeterQueueSize);
    SetPortParams(MeterPort, MeterBaudRate, MeterDataBits, MeterParity, MeterStopBits);
    FlushPort(MeterPort, 'B');
    if (channel >= 0 && channel <= 2)
        SendCommand(MeterPort, CommandOf(channel));
    ShortText line{};
    ReadLine(MeterPort, line, ReplyMaxLength, false);
    double result = NoValue;
    long double value = 0;
    // A value that the extended format holds but a double does not is no reading.
    if (ParseNumber(CutReply(channel, line), value) && std::fabs(value) <= DBL_MAX)
        result = static_cast<double>(value);
    ClosePort(MeterPort);
    return result;
}

} // namespace

void SendCommand(uint8_t port, const ShortText& command) {
    ShortText text = command;
    Append(text, '\r');
    WriteText(port, text);
}

double ACIDCOM_CALL EAD(int16_t channel) {
    EnterReading();
    const double result = Measure(channel);
    LeaveReading();
    return result;
}
