#include "hints.h"

#include "device_map.h"
#include "device_probe.h"
#include "ph_driver.h"
#include "serial_line.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <vector>

#include <fmt/core.h>

namespace {

using Clock = std::chrono::steady_clock;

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

struct Probe {
    bool asked = false;
    bool interrupted = false;     // a signal cut the wait short
    std::vector<ReplyLine> lines; // the first and the last; the last one decided, unless the time ran out
    ReplyLine unended;            // bytes after the last CR
};

// The device opened and locked as the driver's port opens it, set as the
// driver sets it (9600 baud, 8N1, raw) and emptied; -1 when that fails.
int OpenForQuery(const std::string& path) {
    const int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return -1;
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        close(fd);
        return -1;
    }
    termios line{};
    if (tcgetattr(fd, &line) == 0) {
        cfmakeraw(&line);
        cfsetispeed(&line, B9600);
        cfsetospeed(&line, B9600);
        line.c_cflag |= CLOCAL | CREAD;
        line.c_cc[VMIN] = 0;
        line.c_cc[VTIME] = 0;
        tcsetattr(fd, TCSANOW, &line);
    }
    tcflush(fd, TCIOFLUSH);
    return fd;
}

// Adds a received byte to the line in progress; at its CR, keeps the line
// (the first and the last) and says whether it decides the probe: it is the
// answer to the channel's query, or no reply to another one.
bool TakeByte(Probe& probe, ReplyLine& current, unsigned char c, int channel, Clock::time_point sent) {
    if (current.bytes.size() < QuotedBytes)
        current.bytes += static_cast<char>(c);
    ++current.received;
    if (c >= 32 && c < 128 && current.line.size() < ReplyMaxLength)
        current.line += static_cast<char>(c);
    if (c != '\r')
        return false;
    current.ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - sent).count();
    if (probe.lines.size() < 2)
        probe.lines.push_back(current);
    else
        probe.lines.back() = current;
    const bool decided = !AnswersAnotherQuery(channel, current.line) || ReadsAsValue(channel, current.line);
    current = ReplyLine{};
    return decided;
}

// Sends the channel's query as the driver does and collects the reply lines
// until one of them decides or ProbeWaitMs have passed. Not asked when the
// device cannot be opened for it.
Probe AskMeter(const std::string& path, int channel) {
    Probe probe;
    const std::string command = std::string(View(QueryOf(static_cast<int16_t>(channel)))) + "\r";
    const int fd = command.size() > 1 ? OpenForQuery(path) : -1;
    if (fd < 0)
        return probe;
    const auto sent = Clock::now();
    probe.asked = write(fd, command.data(), command.size()) == static_cast<ssize_t>(command.size());
    const auto deadline = sent + std::chrono::milliseconds(ProbeWaitMs);
    bool decided = false;
    while (probe.asked && !decided) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0)
            break;
        pollfd wait{fd, POLLIN, 0};
        const int ready = poll(&wait, 1, static_cast<int>(left.count()));
        probe.interrupted = ready < 0 && errno == EINTR;
        if (ready <= 0 || (wait.revents & (POLLHUP | POLLERR)))
            break;
        char bytes[64];
        const ssize_t count = read(fd, bytes, sizeof bytes);
        for (ssize_t i = 0; i < count && !decided; ++i)
            decided = TakeByte(probe, probe.unended, static_cast<unsigned char>(bytes[i]), channel, sent);
        if (count <= 0)
            break;
    }
    close(fd);
    return probe;
}

// waitedOut: the driver's reading ran into its time limit, so no line had
// ended by then.
NoValueHint ExplainUsable(const std::string& device, int channel, bool waitedOut) {
    const Probe probe = AskMeter(device, channel);
    if (!probe.asked)
        return {device + " opens, but the driver read nothing it could use"};
    if (probe.interrupted)
        return {device + " opens; the run was interrupted while the meter was asked again"};
    if (probe.lines.empty() && probe.unended.received == 0)
        return {fmt::format("the meter on {} did not answer within {}: is it switched on, connected to this port and "
                            "set to 9600 baud, 8 data bits, no parity, 1 stop bit?",
                            device, Seconds(ProbeWaitMs))};
    if (probe.lines.empty())
        return {fmt::format("the meter on {} sent {} but did not end the line (CR) within {}", device,
                            Quoted(probe.unended), Seconds(ProbeWaitMs))};
    const std::string late =
        fmt::format("the meter on {} answers, but after more than {}, longer than the driver waits for a reply", device,
                    Seconds(ReadTimeoutMs));
    const ReplyLine& last = probe.lines.back();
    // A reply the driver would read, yet its reading gave none: it came after the driver stopped waiting.
    if (ReadsAsValue(channel, last.line))
        return {late + (last.ms > ReadTimeoutMs ? fmt::format(" (this reply took {})", Seconds(last.ms)) : ""), true};
    // Only replies to other queries, after a reading that waited in vain: they are the late replies.
    if (waitedOut && AnswersAnotherQuery(channel, last.line))
        return {fmt::format("{} (asked again, it sent {}, the reply to an earlier query)", late,
                            Quoted(probe.lines.front())),
                true};
    return {
        fmt::format("the meter on {} answered {}, which the driver does not read as a value", device, Quoted(last))};
}

// Why the user may not open the device, and what to do about it.
NoValueHint ExplainRefusal(const std::string& device, const DeviceReport& report) {
    const std::string refused = fmt::format("you may not open {} ({})", device, report.owner);
    if (!report.groupMayOpen)
        return {fmt::format("{}: only {} may; ask the administrator for a udev rule that gives it a group you can "
                            "join, such as dialout",
                            refused, report.user == "root" ? "root" : report.user + " and root")};
    if (report.groupNotInSession)
        return {fmt::format("{}: you are in group {}, but this login began before you joined it; log in again", refused,
                            report.group)};
    return {
        fmt::format("{}: join its group with 'sudo usermod -aG {} $USER', then log in again", refused, report.group)};
}

} // namespace

NoValueHint ExplainNoValue(const Driver& driver, int channel, long long readingMs, bool askMeter) {
    if (driver.port == 0)
        return {
            fmt::format("the driver {} does not say which port it uses, so its device cannot be checked", driver.path)};
    const std::string device = DeviceOfPort(driver.port);
    const std::string source = DeviceSource(driver, driver.port);
    const std::string mapped =
        fmt::format("COM{} is {}{}", driver.port, device, source.empty() ? "" : fmt::format(" ({})", source));
    const DeviceReport report = ProbeDevice(device);
    switch (report.state) {
    case DeviceState::Usable:
        if (!askMeter)
            return {device + " opens; the meter was not asked again, as the run was interrupted"};
        return ExplainUsable(device, channel, readingMs >= ReadTimeoutMs);
    case DeviceState::Missing:
        return {fmt::format("{}, which does not exist; 'acidcom ports' lists the serial devices of this machine, and "
                            "--device PATH points COM{} at one",
                            mapped, driver.port)};
    case DeviceState::DanglingLink:
        return {fmt::format("{}, a link to {}, which is gone: is the adapter unplugged?", mapped, report.target)};
    case DeviceState::NoPermission:
        return ExplainRefusal(device, report);
    case DeviceState::Busy:
        if (report.holders.empty())
            return {device + " is held by another program (as root, 'acidcom ports' shows which)"};
        return {fmt::format("{} is held by another program: {}; end it and try again", device,
                            ListHolders(report.holders))};
    case DeviceState::NotTerminal:
        return {mapped + ", which is not a serial device (not a terminal)"};
    case DeviceState::NoHardware:
        return {fmt::format("{}, but nothing answers behind it ({}): no serial port there, or the device hung up",
                            mapped, std::strerror(report.error))};
    case DeviceState::Failed:
        break;
    }
    return {fmt::format("cannot open {}: {}", device, std::strerror(report.error))};
}
