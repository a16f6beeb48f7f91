// SPDX-License-Identifier: MIT
// Why a reading gave no value, found by looking at the device behind the
// driver's port and, when the device is fine, by asking the meter once more
// through the platform's own port.
#pragma once

#include "device_probe.h"
#include "driver_loader.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// Why a reading gave no value, as every front end tells it: the cause, and
// the facts behind it.
enum class NoValueCause {
    PortUnknown,       // the driver does not say which port it uses
    Missing,           // no such device
    DanglingLink,      // a link to a device that is gone
    NoPermission,      // this user may not open the device
    Busy,              // another program holds the device: holders
    BusyHolderUnseen,  // another program holds it, which one cannot be seen
    NotSerial,         // not a terminal
    NoHardware,        // the node is there, nothing behind it
    OpenFailed,        // any other failure to open it
    NotAskedAgain,     // the device opens; the run was interrupted before a second look
    OpensWithoutValue, // the device opens now, yet the driver read nothing it could use
    ServerRefused,     // the device server refused the connection, or its host is unknown
    ServerTimedOut,    // the device server did not take the connection in time
    LineDown,          // the line went down (hung up, connection closed) while the meter was asked
    ServerTelnet,      // a socket:// URL at a device server that speaks Telnet (RFC 2217 mode)
    Silent,            // nothing came from the meter
    Unended,           // the meter sent bytes but no line end: reply
    Late,              // the meter answers after the driver stopped waiting: reply
    Taken,             // the meter answers at once: another program reads it too, holders
    TakenUnseen,       // the same, the other program not seen
    NotAValue,         // the meter answered a line that gives no value: reply
    BadName,           // the port's device is a URL that cannot be read
    NameLookupSlow,    // the device server's host name was not looked up within the open's limit
    Fine,              // the meter answers its query at once with a value: reply
    BadChannel,        // the meter has no such channel
    UnknownHost,       // the device server's host name is not known
    ServerRaw,         // an rfc2217:// URL at a device server's port in raw mode
};

struct NoValueHint {
    NoValueHint() = default;
    NoValueHint(NoValueCause why, std::string reason, bool lateReply = false)
        : cause(why), text(std::move(reason)), late(lateReply) {}

    NoValueCause cause = NoValueCause::OpenFailed;
    std::string text;            // the plain reason, a sentence or two: the device, what is wrong with it
    bool late = false;           // the meter answers, but after the driver stopped waiting
    bool silent = false;         // nothing at all came in the look after a reading that ran out of time
    int port = 0;                // the driver's port; 0 when it does not say
    std::string device;          // the device behind the port, or a device server's URL
    std::vector<Holder> holders; // the programs that held the device, when they could be seen
    std::string reply;           // the first bytes of the reply that decided, as received
    size_t replyBytes = 0;       // all the bytes of that reply
};
// Looks at the device of the driver's port (on a device server, at the
// connection), then, when it opens and askMeter is true, sends the channel's
// query once more and watches the line, a late reply to the driver's query
// included, for up to ReadTimeoutMs after a last reading that waited in vain,
// else ProbeWaitMs. readingMs is how long the reading without value took,
// lastReadingMs the reading just before the hint. With askMeter false it
// never waits.
NoValueHint ExplainNoValue(const Driver& driver, int channel, long long readingMs, long long lastReadingMs,
                           bool askMeter, int32_t watchLimitMs = -1);

// Looks at the device of the driver's port and asks the meter once, with no
// reading without value behind the look (a host asking whether the meter is
// well): Fine when it answers at once with a value, else why it gives none.
NoValueHint LookAtMeter(const Driver& driver, int channel, int32_t watchLimitMs = -1);

// The hint for a channel that the meter does not have, at the device named:
// nothing needs to be looked at.
NoValueHint NoSuchChannel(int channel, const std::string& device);

// The cause that a device in the state a look found gives: Fine for one
// that opens; Busy when its holders are seen, else BusyHolderUnseen.
NoValueCause CauseOfState(DeviceState state, bool holdersSeen);

// Looks at the device after a reading of the channel that ran out of time
// (it took readingMs) and watches the line, without a query of its own, for
// one time limit: a late reply to the reading comes then, and ends in the
// look rather than in the next reading. Says what came; silent when nothing
// did.
NoValueHint WatchAfterTimeout(const Driver& driver, int channel, long long readingMs, int32_t watchLimitMs = -1);

// watchLimitMs, when 0 or more, bounds each function's watch of the line
// (a caller's timeout): a meter later than that is told as silent.

// How long the second look waits for the meter after a reading that ended on
// a line: a late meter's next reply takes as long again.
constexpr int ProbeWaitMs = 2000;
