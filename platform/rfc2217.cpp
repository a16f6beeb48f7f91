// SPDX-License-Identifier: MIT
// Telnet and COM-port control encoding and splitting.
#include "rfc2217.h"

namespace comm {

namespace {

using namespace telnet;

enum Phase : uint8_t {
    InData,    // plain data
    AfterIac,  // an IAC came: a command or a doubled 255 follows
    AfterVerb, // WILL, WONT, DO or DONT came: its option byte follows
    InSub,     // inside a sub-negotiation, dropped
    InSubAfterIac,
};

// Writes byte, doubled when it is 255; returns the bytes written.
size_t PutEscaped(uint8_t byte, uint8_t* out) {
    out[0] = byte;
    if (byte != Iac)
        return 1;
    out[1] = Iac;
    return 2;
}

size_t PutComPortCommand(uint8_t command, const uint8_t* value, size_t size, uint8_t* out) {
    size_t at = 0;
    out[at++] = Iac;
    out[at++] = Sb;
    out[at++] = ComPort;
    out[at++] = command;
    for (size_t i = 0; i < size; ++i)
        at += PutEscaped(value[i], out + at);
    out[at++] = Iac;
    out[at++] = Se;
    return at;
}

bool ParityCode(char parity, uint8_t& code) {
    switch (parity) {
    case 'N':
        code = 1;
        return true;
    case 'O':
        code = 2;
        return true;
    case 'E':
        code = 3;
        return true;
    case 'M':
        code = 4;
        return true;
    case 'S':
        code = 5;
        return true;
    default:
        return false;
    }
}

// DCB stop bits 0, 1, 2 (one, one and a half, two) in the option's numbering.
bool StopSizeCode(uint8_t stopBits, uint8_t& code) {
    constexpr uint8_t Codes[] = {1, 3, 2};
    if (stopBits > 2)
        return false;
    code = Codes[stopBits];
    return true;
}

// The refusal of a WILL or DO of the server, or 0 for none: we want BINARY
// both ways and offer COM-PORT-OPTION; we already asked for them, so their
// WILL and DO are the server's agreement and want no answer. A WONT or DONT
// switches off what is off already, and is never answered.
uint8_t Refusal(uint8_t verb, uint8_t option) {
    if (verb == Will && option != Binary)
        return Dont;
    if (verb == Do && option != Binary && option != ComPort)
        return Wont;
    return 0;
}

// A byte that follows an IAC outside a sub-negotiation.
Phase AfterCommand(TelnetReader& reader, uint8_t byte) {
    switch (byte) {
    case Will:
    case Wont:
    case Do:
    case Dont:
        reader.Verb = byte;
        return AfterVerb;
    case Sb:
        return InSub;
    default:
        return InData; // NOP, GA, DM and the other one-byte commands mean nothing to a meter's line
    }
}

} // namespace

void EncodeGreeting(uint8_t out[GreetingSize]) {
    const uint8_t greeting[GreetingSize] = {Iac, Will, Binary, Iac, Do, Binary, Iac, Will, ComPort};
    for (size_t i = 0; i < GreetingSize; ++i)
        out[i] = greeting[i];
}

size_t EncodeLineSettings(const DCB& dcb, uint8_t out[LineSettingsLimit]) {
    uint8_t parity = 0;
    uint8_t stopSize = 0;
    // 0 would ask the server for its current value instead of setting one.
    if (dcb.BaudRate == 0 || dcb.ByteSize < 5 || dcb.ByteSize > 8 || !ParityCode(dcb.Parity, parity) ||
        !StopSizeCode(dcb.StopBits, stopSize))
        return 0;
    const uint8_t baud[4] = {static_cast<uint8_t>(dcb.BaudRate >> 24), static_cast<uint8_t>(dcb.BaudRate >> 16),
                             static_cast<uint8_t>(dcb.BaudRate >> 8), static_cast<uint8_t>(dcb.BaudRate)};
    const uint8_t noFlow = NoFlowControl;
    size_t at = PutComPortCommand(SetBaudRate, baud, sizeof baud, out);
    at += PutComPortCommand(SetDataSize, &dcb.ByteSize, 1, out + at);
    at += PutComPortCommand(SetParity, &parity, 1, out + at);
    at += PutComPortCommand(SetStopSize, &stopSize, 1, out + at);
    at += PutComPortCommand(SetControl, &noFlow, 1, out + at);
    return at;
}

void EncodePurge(uint8_t which, uint8_t out[PurgeSize]) { PutComPortCommand(PurgeData, &which, 1, out); }

size_t EscapeData(const uint8_t* data, size_t count, uint8_t* out) {
    size_t at = 0;
    for (size_t i = 0; i < count; ++i)
        at += PutEscaped(data[i], out + at);
    return at;
}

SplitCounts SplitReceived(TelnetReader& reader, const uint8_t* bytes, size_t count, uint8_t* data, uint8_t* replies) {
    SplitCounts counts{0, 0};
    Phase phase = static_cast<Phase>(reader.Phase);
    for (size_t i = 0; i < count; ++i) {
        const uint8_t byte = bytes[i];
        switch (phase) {
        case InData:
            if (byte == Iac)
                phase = AfterIac;
            else
                data[counts.Data++] = byte;
            break;
        case AfterIac:
            if (byte == Iac) {
                data[counts.Data++] = Iac;
                phase = InData;
            } else {
                phase = AfterCommand(reader, byte);
            }
            break;
        case AfterVerb:
            if (const uint8_t refusal = Refusal(reader.Verb, byte)) {
                replies[counts.Replies++] = Iac;
                replies[counts.Replies++] = refusal;
                replies[counts.Replies++] = byte;
            }
            phase = InData;
            break;
        case InSub:
            if (byte == Iac)
                phase = InSubAfterIac;
            break;
        case InSubAfterIac:
            if (byte == Se)
                phase = InData;
            else if (byte == Iac)
                phase = InSub; // a doubled 255 inside the value
            else
                phase = AfterCommand(reader, byte); // an unended sub-negotiation: the command counts
            break;
        }
    }
    reader.Phase = phase;
    return counts;
}

bool HoldsNegotiation(const uint8_t* bytes, size_t count, bool& afterIac) {
    for (size_t i = 0; i < count; ++i) {
        const uint8_t byte = bytes[i];
        if (afterIac && byte >= telnet::Sb && byte <= telnet::Dont)
            return true;
        afterIac = byte == telnet::Iac && !afterIac;
    }
    return false;
}

} // namespace comm
