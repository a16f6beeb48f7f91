// SPDX-License-Identifier: MIT
// The readings of the meter's port as the meter wrote them, scaled to
// integers and handed over by address, and the names of the input channels.
#include "ph_driver.h"

#include <cmath>
#include <cstring>

namespace {

constexpr int ChannelTextSize = 16; // a name of up to 15 bytes and its NUL

// Windows-1252: the degree sign is the one byte 0xB0 (octal 260; an octal
// escape ends after three digits, where a hex one would swallow the "C").
constexpr const char* NeaNames[] = {"pH*100", "mV", "\260C*10"}; // fit the integers of EA
constexpr const char* NeadNames[] = {"pH", "mV", "\260C"};       // fit the readings of EAD

// One text and one cell per thread: a threaded host finds its own name or
// reading behind the address, never the one another thread asked for meanwhile.
thread_local char NeaText[ChannelTextSize];
thread_local char NeadText[ChannelTextSize];
thread_local double PeadCell;

const char* CopyName(char (&buffer)[ChannelTextSize], const char* name) {
    std::strncpy(buffer, name, ChannelTextSize - 1);
    buffer[ChannelTextSize - 1] = '\0';
    return buffer;
}

// The name of channels 0 to 2; every other number has the empty name.
const char* NameOf(const char* const (&names)[3], int16_t channel) {
    return channel >= 0 && channel <= 2 ? names[channel] : "";
}

// Rounded by the caller's rounding mode from the extended product, so that a
// reading held just below 7.015 gives 701 and not the 702 of a product rounded
// to double first.
int32_t RoundScaled(long double product) {
    const long double rounded = rintl(product);
    // Not a number or out of range: what the FPU's conversion gives with the
    // invalid operation masked.
    if (!(rounded >= -2147483648.0L && rounded <= 2147483647.0L))
        return INT32_MIN;
    return static_cast<int32_t>(rounded);
}

} // namespace

double ACIDCOM_CALL EAD(int16_t channel) {
    EnterReading();
    ReadingReport report{};
    const double result = Measure(MeterPort, channel, report);
    LeaveReading();
    return result;
}

int32_t ACIDCOM_CALL EA(int16_t channel) {
    // The guard looks at the low byte only: 256 passes it and makes a reading.
    if ((static_cast<uint16_t>(channel) & 0xFF) > 2)
        return NoValue16;
    const long double reading = EAD(channel);
    switch (channel) {
    case 0:
        return RoundScaled(reading * 100.0L);
    case 1:
        return RoundScaled(reading);
    case 2:
        return RoundScaled(reading * 10.0L);
    default:
        return NoValue16;
    }
}

const char* ACIDCOM_CALL NEA(int16_t channel) { return CopyName(NeaText, NameOf(NeaNames, channel)); }

const char* ACIDCOM_CALL NEAD(int16_t channel) { return CopyName(NeadText, NameOf(NeadNames, channel)); }

double* ACIDCOM_CALL PEAD(int16_t channel) {
    PeadCell = EAD(channel);
    return &PeadCell;
}
