// One reading of the meter: open and set the port, empty its queues, send the
// channel's query, read the reply line, take the number out of it, close.
#include "ph_driver.h"
#include "serial_line.h"

#include <cfloat>
#include <cmath>

namespace {

// One reading, for a caller that holds the reading lock.
double Measure(int16_t channel) {
    OpenPort(MeterPort, MeterQueueSize, MeterQueueSize);
    SetPortParams(MeterPort, MeterBaudRate, MeterDataBits, MeterParity, MeterStopBits);
    FlushPort(MeterPort, 'B');
    if (channel >= 0 && channel <= 2)
        SendCommand(MeterPort, QueryOf(channel));
    ShortText line{};
    ReadReply(MeterPort, line, ReplyMaxLength);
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
