// SPDX-License-Identifier: MIT
#include "reply_faults.h"

#include <algorithm>
#include <iterator>

namespace {

// Turns a computed reply into the bytes, the initial wait and the gap between bytes that the
// configured fault calls for. FaultedReply settles the echo first, then drops what stays silent,
// sets the pacing and applies the remaining faults. Hang-ups and floods replace the reply
// altogether, so HangsUp and FloodByte serve them separately.
constexpr const char* OverlongTail = " pH-units stable";
constexpr const char* StaleLine = "99.99\r";
// Control bytes and bytes 128 to 255 that the driver's line input skips; never BS, CAN or CR.
constexpr unsigned char NoiseBytes[] = {0x01, 0x07, 0x0A, 0x1B, 0x80, 0xB0, 0xFF};

std::string WithNoise(const std::string& reply) {
    std::string noisy;
    std::size_t next = 0;
    for (const char byte : reply) {
        noisy += static_cast<char>(NoiseBytes[next++ % std::size(NoiseBytes)]);
        noisy += byte;
    }
    return noisy;
}

std::string WithoutCr(std::string reply) {
    if (!reply.empty() && reply.back() == '\r')
        reply.pop_back();
    return reply;
}

// The tail goes in before the CR, so that it lengthens this line instead of starting another.
std::string WithOverlongTail(const std::string& reply) {
    const bool ended = !reply.empty() && reply.back() == '\r';
    return WithoutCr(reply) + OverlongTail + (ended ? "\r" : "");
}

} // namespace

bool HangsUp(const SimConfig& config, int query) {
    return config.fault == SimFault::HangUp && query > config.hangupAfter;
}

LineReply FaultedReply(const std::string& command, const std::string& reply, const SimConfig& config) {
    LineReply line{reply};
    // An echoing line sends back every line it receives, known or not.
    if (config.fault == SimFault::Echo)
        line.bytes = command + '\r' + reply;
    // Tested after the echo is added, so that an unknown command, whose reply is empty, is still
    // echoed.
    if (line.bytes.empty() || config.fault == SimFault::Silent || config.fault == SimFault::Flood)
        return {};
    if (config.paced)
        line.gap = ByteTimeAt9600;
    switch (config.fault) {
    case SimFault::Late:
        line.wait = std::chrono::milliseconds(config.lateMs);
        break;
    case SimFault::NoCr:
        line.bytes = WithoutCr(line.bytes);
        break;
    case SimFault::Trickle:
        // The slower of the two gaps wins: on a paced line trickleMs = 5 gives 5 ms, while 0 keeps
        // the 1.04 ms of 9600 baud.
        line.gap = std::max<std::chrono::steady_clock::duration>(line.gap, std::chrono::milliseconds(config.trickleMs));
        break;
    case SimFault::Noise:
        line.bytes = WithNoise(line.bytes);
        break;
    case SimFault::Overlong:
        line.bytes = WithOverlongTail(line.bytes);
        break;
    case SimFault::Stale:
        line.bytes += StaleLine;
        break;
    default:
        break;
    }
    return line;
}

char FloodByte(std::mt19937& random) {
    // Draws one of 255 values and moves those from 13 (CR) up by one: 12 stays 12, 13 becomes 14
    // and 254 becomes 255.
    const int value = std::uniform_int_distribution<int>(0, 254)(random);
    return static_cast<char>(value < '\r' ? value : value + 1);
}
