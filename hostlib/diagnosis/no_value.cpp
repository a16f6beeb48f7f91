// SPDX-License-Identifier: MIT
#include "no_value.h"
#include "text_encoding.h"

#include "device_map.h"
#include "device_probe.h"
#include "device_url.h"
#include "known_hosts.h"
#include "net_device.h"
#include "net_socket.h"
#include "ph_driver.h"
#include "serial_line.h"

#include <algorithm>
#include <optional>
#include <vector>

#include <fmt/core.h>

namespace {

// The bytes as a C string shows them: "pH 7.02\r", "\x00".
std::string Shown(const std::string& bytes) {
    std::string text;
    for (unsigned char c : bytes) {
        if (c == '\r')
            text += "\\r";
        else if (c < 32 || c >= 127 || c == '"' || c == '\\')
            text += fmt::format("\\x{:02X}", c);
        else
            text += static_cast<char>(c);
    }
    return text;
}

// "1 s", "1.5 s".
std::string Seconds(long long ms) {
    return ms % 1000 == 0 ? fmt::format("{} s", ms / 1000) : fmt::format("{:.1f} s", static_cast<double>(ms) / 1000);
}

// What a hint quotes of a line: a flooding meter sends megabytes without a CR.
constexpr size_t QuotedBytes = 40;

struct ReplyLine {
    std::string bytes;   // the first QuotedBytes as received, CR included
    size_t received = 0; // all bytes of the line
    std::string line;    // what the driver's line input keeps of them
    long long ms = 0;    // from the query to the CR
};

std::string Quoted(const ReplyLine& line) {
    if (line.received <= line.bytes.size())
        return fmt::format("\"{}\"", Shown(line.bytes));
    return fmt::format("\"{}\"... ({} bytes)", Shown(line.bytes), line.received);
}

// The driver's own rule: would it have read a value from this line?
bool ReadsAsValue(int channel, const std::string& line) {
    long double value;
    return ParseNumber(CutReply(static_cast<int16_t>(channel), MakeShortText(line)), value);
}

// A reply to another channel's query, sent too late for the reading that
// asked it: the reply to ours may still come.
bool AnswersAnotherQuery(int channel, const std::string& line) {
    for (int other = 0; other <= 2; ++other) {
        if (other != channel && ReadsAsValue(other, line))
            return true;
    }
    return false;
}

// The device behind the driver's port, as the hints name it.
struct Device {
    int port;           // 1 to 4
    std::string path;   // the device, or a device server's URL
    std::string mapped; // "COM2 is /dev/ttyUSB0 (--device)"
    bool server;        // path names a device server
};

NoValueHint ExplainReport(const Device& at, const DeviceReport& report);

struct Probe {
    bool asked = true;            // the look sent a query of its own; else it only watched the line
    uint32_t waitMs = 0;          // how long it watched the line at most
    int16_t failure = 0;          // the OpenError of a port that did not open
    bool down = false;            // the line went down (hung up, connection closed) while the meter was asked
    bool telnet = false;          // it went down because a raw connection's server speaks Telnet
    std::vector<ReplyLine> lines; // the first and the last; the last one decided, unless the time ran out
    ReplyLine unended;            // bytes after the last CR
};

// Adds a received byte to the line in progress; at its CR, keeps the line
// (the first and the last) and says whether it decides the probe: it is the
// answer to the channel's query, or no reply to another one.
bool TakeByte(Probe& probe, ReplyLine& current, unsigned char c, int channel, uint32_t sentTick) {
    if (current.bytes.size() < QuotedBytes)
        current.bytes += static_cast<char>(c);
    ++current.received;
    if (c >= 32 && c < 128 && current.line.size() < ReplyMaxLength)
        current.line += static_cast<char>(c);
    if (c != '\r')
        return false;
    current.ms = comm::GetTickCount() - sentTick;
    if (probe.lines.size() < 2)
        probe.lines.push_back(current);
    else
        probe.lines.back() = current;
    const bool decided = !AnswersAnotherQuery(channel, current.line) || ReadsAsValue(channel, current.line);
    current = ReplyLine{};
    return decided;
}

// Opens the driver's port through the platform's own communications
// functions, set as a reading sets it. What came after the driver's reading
// is kept: a late reply to it may be on its way. Returns the device id or an
// OpenError.
int16_t OpenAsReading(int port) {
    const std::string name = fmt::format("COM{}", port);
    const int16_t id = comm::OpenComm(name.c_str(), MeterQueueSize, MeterQueueSize);
    comm::DCB line{};
    const std::string mode =
        fmt::format("{} {},{},{},{}", name, MeterBaudRate, MeterParity, MeterDataBits, MeterStopBits);
    if (id < 0 || comm::BuildCommDCB(mode.c_str(), &line) != 0)
        return id;
    line.Id = static_cast<uint8_t>(id);
    comm::SetCommState(&line);
    return id;
}

// Opens the port, sends the channel's query when probe.asked, and collects the
// reply lines until one of them decides, the line goes down or probe.waitMs
// have passed. queryMsAgo: how long ago the query the lines answer went out,
// when it was the driver's.
Probe WatchMeter(Probe probe, int port, int channel, uint32_t queryMsAgo) {
    const int16_t id = OpenAsReading(port);
    if (id < 0) {
        probe.failure = id;
        return probe;
    }
    if (probe.asked) {
        for (const char c : std::string(View(QueryOf(static_cast<int16_t>(channel)))) + "\r")
            comm::TransmitCommChar(id, c);
    }
    const uint32_t begun = comm::GetTickCount();
    // With a deadline set, a check that finds nothing waits in the system for a byte.
    comm::SetCommDeadline(id, begun, probe.waitMs);
    bool decided = false;
    while (!decided && !probe.down && comm::GetTickCount() - begun <= probe.waitMs) {
        comm::COMSTAT waiting{};
        probe.down = comm::GetCommError(id, &waiting) == comm::LineDown;
        probe.telnet = probe.down && comm::GetCommDownCause(id) == comm::DownTelnet;
        char bytes[64];
        const int16_t count = probe.down || waiting.cbInQue == 0 ? 0 : comm::ReadComm(id, bytes, sizeof bytes);
        for (int16_t i = 0; i < count && !decided; ++i)
            decided = TakeByte(probe, probe.unended, static_cast<unsigned char>(bytes[i]), channel, begun - queryMsAgo);
    }
    comm::CloseComm(id);
    return probe;
}

// A watch of its own length, within the caller's limit when there is one.
uint32_t WatchFor(uint32_t ownMs, int32_t limitMs) {
    return limitMs < 0 ? ownMs : std::min(ownMs, static_cast<uint32_t>(limitMs));
}

// Where the hints say the meter is: "the meter on /dev/ttyUSB0", or behind a device server.
std::string MeterAt(const std::string& device) {
    return fmt::format("the meter {} {}", comm::LooksLikeDeviceUrl(device.c_str()) ? "behind" : "on", device);
}

// A device server whose host name the last open of this process could not
// look up within its limit: the reading gave no value for that alone, even
// when the answer has come since.
std::optional<NoValueHint> ExplainSlowLookup(const Device& at) {
    comm::DeviceUrl url{};
    if (!at.server || comm::ParseDeviceUrl(at.path.c_str(), url) || !comm::HostLookupRanLate(url.Host))
        return std::nullopt;
    return NoValueHint{NoValueCause::NameLookupSlow,
                       fmt::format("{}: the name lookup of {} took longer than {}: is the name server slow or out of "
                                   "reach? The next reading takes its answer when it comes; an IP address in the URL "
                                   "needs no lookup",
                                   at.mapped, url.Host, Seconds(comm::NetOpenLimitMs))};
}

// Whether the system's resolver knows the URL's host name now.
bool HostKnown(const comm::DeviceUrl& url) {
    comm::NetAddress addresses[comm::AddressLimit];
    int count = 0;
    const int64_t untilNs = comm::ClockNs() + int64_t{comm::NetOpenLimitMs} * 1'000'000;
    return comm::FindAddresses(url, untilNs, addresses, count) != comm::OpenNoSuchDevice;
}

// A port that would not open for the second look: on a device server, the
// connection; else whatever the device shows now.
NoValueHint ExplainNotAsked(const Device& at, int16_t failure) {
    if (!at.server) {
        const DeviceReport report = ProbeDevice(at.path);
        return report.state == DeviceState::Usable
                   ? NoValueHint{NoValueCause::OpensWithoutValue,
                                 at.path + " opens, but the driver read nothing it could use"}
                   : ExplainReport(at, report);
    }
    comm::DeviceUrl url{};
    if (const char* fault = comm::ParseDeviceUrl(at.path.c_str(), url))
        return {NoValueCause::BadName, fmt::format("{}, which is no device server's URL: {}", at.mapped, fault)};
    if (const std::optional<NoValueHint> slow = ExplainSlowLookup(at))
        return *slow;
    if (failure == comm::OpenNoSuchDevice && url.Form == comm::HostForm::Name && !HostKnown(url))
        return {NoValueCause::UnknownHost,
                fmt::format("{}: the host {} is not known: is its name right?", at.mapped, url.Host)};
    if (failure == comm::OpenNoSuchDevice)
        return {NoValueCause::ServerRefused,
                fmt::format("{}: the device server refused the connection: is the server running, and are the host "
                            "and port right?",
                            at.mapped)};
    return {NoValueCause::ServerTimedOut, fmt::format("{}: the device server did not take the connection within {}",
                                                      at.mapped, Seconds(comm::NetOpenLimitMs))};
}

// A meter that answered at once, after a reading that did not wait for it:
// the reading found the port taken, by a program that reads it now and then.
NoValueHint ExplainTaken(const Device& at, const ReplyLine& reply) {
    const std::vector<Holder> holders = at.server ? std::vector<Holder>{} : WatchLockHolders(at.path, ReadTimeoutMs);
    if (holders.empty())
        return {NoValueCause::TakenUnseen,
                fmt::format("{} answered {} when asked again, yet the driver's reading gave no value: does another "
                            "program read it too?",
                            MeterAt(at.path), Quoted(reply))};
    NoValueHint hint{NoValueCause::Taken,
                     fmt::format("{} is read by another program too: {}; it held the port when the driver read it: "
                                 "end it, or take the readings from it",
                                 at.path, ListHolders(holders))};
    hint.holders = holders;
    return hint;
}

// What the look at a device that opens found. waitedOut: the driver's reading
// ran into its time limit, so no line had ended by then; lastWaitedOut: the
// same of the reading before this look.
NoValueHint ExplainReply(const Device& at, int channel, const Probe& probe, bool waitedOut, bool lastWaitedOut,
                         bool readingFailed) {
    const uint32_t waitMs = probe.waitMs;
    const std::string meter = MeterAt(at.path);
    if (probe.failure != 0)
        return ExplainNotAsked(at, probe.failure);
    if (probe.telnet)
        return {NoValueCause::ServerTelnet,
                fmt::format("{}: this device server speaks Telnet (RFC 2217): use rfc2217://{} (a socket:// URL "
                            "wants a port in raw mode)",
                            at.mapped, at.path.substr(at.path.find("://") + 3))};
    if (probe.lines.empty() && probe.down)
        return {NoValueCause::LineDown,
                at.server
                    ? fmt::format("{}: the device server closed the connection while the meter was asked", at.mapped)
                    : fmt::format("{} hung up while the meter was asked", at.mapped)};
    if (probe.lines.empty() && probe.unended.received == 0)
        return {NoValueCause::Silent,
                fmt::format("{} did not answer within {}: is it switched on, connected to this port and set to 9600 "
                            "baud, 8 data bits, no parity, 1 stop bit?",
                            meter, Seconds(waitMs + (lastWaitedOut ? ReadTimeoutMs : 0)))};
    if (probe.lines.empty())
        return {NoValueCause::Unended, fmt::format("{} sent {} but did not end the line (CR) within {}", meter,
                                                   Quoted(probe.unended), Seconds(waitMs))};
    const std::string late = fmt::format("{} answers, but after more than {}, longer than the driver waits for a reply",
                                         meter, Seconds(ReadTimeoutMs));
    const ReplyLine& last = probe.lines.back();
    if (ReadsAsValue(channel, last.line) && !waitedOut && last.ms <= ReadTimeoutMs && !readingFailed)
        return {NoValueCause::Fine, fmt::format("{} answers {} at once, a value: it is fine", meter, Quoted(last))};
    if (ReadsAsValue(channel, last.line) && !waitedOut && last.ms <= ReadTimeoutMs)
        return ExplainTaken(at, last);
    // A reply the driver would read, yet its reading gave none: it came after the driver stopped waiting.
    if (ReadsAsValue(channel, last.line))
        return {NoValueCause::Late,
                late + (last.ms > ReadTimeoutMs ? fmt::format(" (this reply took {})", Seconds(last.ms)) : ""), true};
    // Only replies to other queries, after a reading that waited in vain: they are the late replies.
    if (waitedOut && AnswersAnotherQuery(channel, last.line))
        return {NoValueCause::Late,
                fmt::format("{} ({} it sent {}, the reply to an earlier query)", late,
                            probe.asked ? "asked again," : "after the reading", Quoted(probe.lines.front())),
                true};
    return {NoValueCause::NotAValue,
            fmt::format("{} answered {}, which the driver does not read as a value", meter, Quoted(last))};
}

// Whether the meter behind the URL's host and port answers the channel's
// query with a value over a raw connection, within one time limit. A CR goes
// first: the meter's line may still hold the bytes of the Telnet negotiation.
bool AnswersRaw(const comm::DeviceUrl& url, int channel) {
    comm::NetAddress addresses[comm::AddressLimit]{};
    int count = 0;
    if (comm::FindAddresses(url, comm::ClockNs() + int64_t{comm::NetOpenLimitMs} * 1'000'000, addresses, count) != 0)
        return false;
    int16_t failure = 0;
    const comm::SocketHandle socket = comm::ConnectSocket(addresses[0], url.Port, comm::NetOpenLimitMs, failure);
    if (socket == comm::NoSocket)
        return false;
    const std::string query = "\r" + std::string(View(QueryOf(static_cast<int16_t>(channel)))) + "\r";
    comm::SendBytes(socket, reinterpret_cast<const uint8_t*>(query.data()), static_cast<int>(query.size()));
    const int64_t endNs = comm::ClockNs() + int64_t{ReadTimeoutMs} * 1'000'000;
    std::string line;
    bool answered = false;
    while (!answered && comm::ClockNs() < endNs &&
           comm::WaitSocket(socket, true, false, endNs - comm::ClockNs()) >= 0) {
        uint8_t bytes[64];
        const int taken = comm::ReceiveBytes(socket, bytes, sizeof bytes);
        for (int i = 0; i < taken && !answered; ++i) {
            if (bytes[i] != '\r') {
                line += static_cast<char>(bytes[i]);
                continue;
            }
            answered = ReadsAsValue(channel, line.substr(0, ReplyMaxLength));
            line.clear();
        }
        if (taken < 0)
            break;
    }
    comm::CloseSocket(socket);
    return answered;
}

// A silent meter behind an rfc2217:// URL whose server serves the port raw:
// the meter took the Telnet negotiation for bytes of its query. Asked over a
// raw connection, it answers.
std::optional<NoValueHint> ExplainRawPort(const Device& at, int channel) {
    comm::DeviceUrl url{};
    if (!at.server || comm::ParseDeviceUrl(at.path.c_str(), url) || url.Protocol != comm::NetProtocol::Rfc2217)
        return std::nullopt;
    if (!AnswersRaw(url, channel))
        return std::nullopt;
    const std::string raw = "socket://" + at.path.substr(at.path.find("://") + 3);
    return NoValueHint{NoValueCause::ServerRaw,
                       fmt::format("{}: this device server serves the port raw, without Telnet (RFC 2217), and the "
                                   "meter answers there: use {}",
                                   at.mapped, raw)};
}

// The look's hint with the reply that decided it: the last line, else the
// bytes that never ended.
NoValueHint ExplainLook(const Device& at, int channel, const Probe& probe, bool waitedOut, bool lastWaitedOut,
                        bool readingFailed = true) {
    NoValueHint hint = ExplainReply(at, channel, probe, waitedOut, lastWaitedOut, readingFailed);
    if (hint.cause == NoValueCause::Silent) {
        if (std::optional<NoValueHint> raw = ExplainRawPort(at, channel))
            return *raw;
    }
    const ReplyLine& reply = probe.lines.empty() ? probe.unended : probe.lines.back();
    hint.reply = reply.bytes;
    hint.replyBytes = reply.received;
    return hint;
}

// Why the user may not open the device, and what to do about it.
NoValueHint ExplainRefusal(const std::string& device, const DeviceReport& report) {
    const std::string refused = fmt::format("you may not open {} ({})", device, report.owner);
    if (!report.groupMayOpen)
        return {NoValueCause::NoPermission,
                fmt::format("{}: only {} may; ask the administrator for a udev rule that gives it a group you can "
                            "join, such as dialout",
                            refused, report.user == "root" ? "root" : report.user + " and root")};
    if (report.groupNotInSession)
        return {NoValueCause::NoPermission,
                fmt::format("{}: you are in group {}, but this login began before you joined it; log in again", refused,
                            report.group)};
    return {
        NoValueCause::NoPermission,
        fmt::format("{}: join its group with 'sudo usermod -aG {} $USER', then log in again", refused, report.group)};
}

// What a hint says of the device, whichever way the look went.
NoValueHint ExplainReport(const Device& at, const DeviceReport& report) {
    switch (report.state) {
    case DeviceState::Usable:
        break;
    case DeviceState::Missing:
        return {CauseOfState(report.state, false), at.mapped + ", which does not exist"};
    case DeviceState::DanglingLink:
        return {CauseOfState(report.state, false),
                fmt::format("{}, a link to {}, which is gone: is the adapter unplugged?", at.mapped, report.target)};
    case DeviceState::NoPermission:
        return ExplainRefusal(at.path, report);
    case DeviceState::Busy: {
        // A program that reads the device now and then lets go of it between its readings; then
        // only its next reading shows who it is, not whoever merely has the device open. One that
        // holds it without the lock holds it for good.
        const std::vector<Holder> lockers =
            report.heldWithoutLock ? std::vector<Holder>{} : WatchLockHolders(at.path, ReadTimeoutMs);
        const std::vector<Holder>& holders = lockers.empty() ? report.holders : lockers;
        if (holders.empty())
            return {CauseOfState(report.state, false), at.path + " is held by another program" + UnseenHolders};
        NoValueHint hint{
            CauseOfState(report.state, true),
            fmt::format("{} is held by another program: {}; end it and try again", at.path, ListHolders(holders))};
        hint.holders = holders;
        return hint;
    }
    case DeviceState::NotTerminal:
        return {CauseOfState(report.state, false), at.mapped + ", which is not a serial device (not a terminal)"};
    case DeviceState::NoHardware:
        return {CauseOfState(report.state, false),
                fmt::format("{}, but nothing answers behind it ({}): no serial port there, or the device hung up",
                            at.mapped, ErrorText(report))};
    case DeviceState::Failed:
        break;
    }
    return {NoValueCause::OpenFailed, fmt::format("cannot open {}: {}", at.path, ErrorText(report))};
}

// The device behind the driver's port; a hint instead when it cannot be
// looked at or does not open.
std::optional<NoValueHint> LocateDevice(const Driver& driver, Device& at) {
    if (driver.port == 0)
        return NoValueHint{
            NoValueCause::PortUnknown,
            fmt::format("the driver {} does not say which port it uses, so its device cannot be checked", driver.path)};
    at = Device{driver.port, DeviceOfPort(driver.port), "", false};
    const std::string source = DeviceSource(driver, driver.port);
    at.mapped = driver.deviceByName ? at.path
                                    : fmt::format("COM{} is {}{}", at.port, at.path,
                                                  source.empty() ? "" : fmt::format(" ({})", source));
    at.server = comm::LooksLikeDeviceUrl(at.path.c_str());
    if (!at.server) {
        const DeviceReport report = ProbeDevice(at.path);
        if (report.state != DeviceState::Usable)
            return ExplainReport(at, report);
    }
    return std::nullopt;
}

} // namespace

// The hint with the device it speaks of.
NoValueHint AtDevice(NoValueHint hint, const Device& at) {
    // The device may come from the environment as it is: its control characters never reach a terminal.
    hint.text = Printable(hint.text);
    // A variable meant to point the port elsewhere, yet ignored, is why the port is the system's own.
    if (const std::string ignored = IgnoredDeviceVariable(at.port); !ignored.empty())
        hint.text += "; " + ignored;
    hint.port = at.port;
    hint.device = at.path;
    return hint;
}

NoValueHint ExplainNoValue(const Driver& driver, int channel, long long readingMs, long long lastReadingMs,
                           bool askMeter, int32_t watchLimitMs) {
    Device at{};
    if (const std::optional<NoValueHint> hint = LocateDevice(driver, at))
        return AtDevice(*hint, at);
    // Before the look's own open, which may take the late answer and connect.
    if (const std::optional<NoValueHint> slow = ExplainSlowLookup(at))
        return AtDevice(*slow, at);
    if (!askMeter)
        return AtDevice({NoValueCause::NotAskedAgain, at.path + (at.server ? ":" : " opens;") +
                                                          " the meter was not asked again, as the run was interrupted"},
                        at);
    // After a last reading that waited in vain, its reply is due within one
    // more time limit; after one that ended on a line, the next reply may take as long again.
    const bool lastWaitedOut = lastReadingMs >= ReadTimeoutMs;
    Probe probe;
    probe.waitMs = WatchFor(lastWaitedOut ? ReadTimeoutMs : ProbeWaitMs, watchLimitMs);
    return AtDevice(
        ExplainLook(at, channel, WatchMeter(probe, at.port, channel, 0), readingMs >= ReadTimeoutMs, lastWaitedOut),
        at);
}

NoValueHint LookAtMeter(const Driver& driver, int channel, int32_t watchLimitMs) {
    Device at{};
    if (const std::optional<NoValueHint> hint = LocateDevice(driver, at))
        return AtDevice(*hint, at);
    Probe probe;
    probe.waitMs = WatchFor(ProbeWaitMs, watchLimitMs);
    return AtDevice(ExplainLook(at, channel, WatchMeter(probe, at.port, channel, 0), false, false, false), at);
}

NoValueHint NoSuchChannel(int channel, const std::string& device) {
    NoValueHint hint{
        NoValueCause::BadChannel,
        fmt::format("{} has no channel {}: its channels are 0 (pH), 1 (mV) and 2 (\u00b0C)", MeterAt(device), channel)};
    hint.text = Printable(hint.text);
    hint.device = device;
    return hint;
}

NoValueHint WatchAfterTimeout(const Driver& driver, int channel, long long readingMs, int32_t watchLimitMs) {
    Device at{};
    if (const std::optional<NoValueHint> hint = LocateDevice(driver, at))
        return AtDevice(*hint, at);
    Probe probe;
    probe.asked = false;
    probe.waitMs = WatchFor(ReadTimeoutMs, watchLimitMs);
    probe = WatchMeter(probe, at.port, channel, static_cast<uint32_t>(readingMs));
    NoValueHint hint = ExplainLook(at, channel, probe, true, true);
    hint.silent = probe.failure == 0 && !probe.down && probe.lines.empty() && probe.unended.received == 0;
    return AtDevice(hint, at);
}

NoValueCause CauseOfState(DeviceState state, bool holdersSeen) {
    switch (state) {
    case DeviceState::Usable:
        return NoValueCause::Fine;
    case DeviceState::Missing:
        return NoValueCause::Missing;
    case DeviceState::DanglingLink:
        return NoValueCause::DanglingLink;
    case DeviceState::NoPermission:
        return NoValueCause::NoPermission;
    case DeviceState::Busy:
        return holdersSeen ? NoValueCause::Busy : NoValueCause::BusyHolderUnseen;
    case DeviceState::NotTerminal:
        return NoValueCause::NotSerial;
    case DeviceState::NoHardware:
        return NoValueCause::NoHardware;
    case DeviceState::Failed:
        break;
    }
    return NoValueCause::OpenFailed;
}
