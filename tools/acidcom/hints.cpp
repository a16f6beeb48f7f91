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
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

std::string Shown(const std::string& bytes) {
    std::string text;
    for (unsigned char c : bytes) {
        if (c == '\r') {
            text += "\\r";
        } else if (c < 32 || c >= 127 || c == '"' || c == '\\') {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\x%02X", c);
            text += escape;
        } else {
            text += static_cast<char>(c);
        }
    }
    return text;
}

// "1 s", "1.5 s".
std::string Seconds(long long ms) {
    char text[32];
    if (ms % 1000 == 0)
        std::snprintf(text, sizeof text, "%lld s", ms / 1000);
    else
        std::snprintf(text, sizeof text, "%.1f s", static_cast<double>(ms) / 1000);
    return text;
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
    const std::string shown = "\"" + Shown(line.bytes) + "\"";
    if (line.received <= line.bytes.size())
        return shown;
    return shown + "... (" + std::to_string(line.received) + " bytes)";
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

// Sends the channel's query as the driver does (9600 baud, 8N1, raw) and
// collects the reply lines until one of them is the answer to it or
// ProbeWaitMs have passed. Not asked when the device cannot be opened for it.
Probe AskMeter(const std::string& path, int channel) {
    Probe probe;
    const std::string command = std::string(View(QueryOf(static_cast<int16_t>(channel)))) + "\r";
    const int fd = command.size() > 1 ? open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC) : -1;
    if (fd < 0)
        return probe;
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        close(fd);
        return probe;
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
    const auto sent = Clock::now();
    probe.asked = write(fd, command.data(), command.size()) == static_cast<ssize_t>(command.size());
    const auto deadline = sent + std::chrono::milliseconds(ProbeWaitMs);
    ReplyLine current;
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
        if (count <= 0)
            break;
        for (ssize_t i = 0; i < count && !decided; ++i) {
            const unsigned char c = static_cast<unsigned char>(bytes[i]);
            if (current.bytes.size() < QuotedBytes)
                current.bytes += static_cast<char>(c);
            ++current.received;
            if (c >= 32 && c < 128 && current.line.size() < ReplyMaxLength)
                current.line += static_cast<char>(c);
            if (c != '\r')
                continue;
            current.ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - sent).count();
            if (probe.lines.size() < 2)
                probe.lines.push_back(current);
            else
                probe.lines.back() = current;
            decided = !AnswersAnotherQuery(channel, current.line) || ReadsAsValue(channel, current.line);
            current = ReplyLine{};
        }
    }
    close(fd);
    probe.unended = current;
    return probe;
}

// waitedOut: the driver's reading ran into its time limit, so no line had
// ended by then.
NoValueHint ExplainUsable(const std::string& device, int channel, bool waitedOut) {
    const Probe probe = AskMeter(device, channel);
    const std::string wait = Seconds(ProbeWaitMs);
    if (!probe.asked)
        return {device + " opens, but the driver read nothing it could use", false};
    if (probe.interrupted)
        return {device + " opens; the run was interrupted while the meter was asked again", false};
    if (probe.lines.empty() && probe.unended.received == 0)
        return {"the meter on " + device + " did not answer within " + wait +
                    ": is it switched on, connected to this port and set to 9600 baud, "
                    "8 data bits, no parity, 1 stop bit?",
                false};
    if (probe.lines.empty())
        return {"the meter on " + device + " sent " + Quoted(probe.unended) + " but did not end the line (CR) within " +
                    wait,
                false};
    const std::string late = "the meter on " + device + " answers, but after more than " + Seconds(ReadTimeoutMs) +
                             ", longer than the driver waits for a reply";
    const ReplyLine& last = probe.lines.back();
    // A reply the driver would read, yet its reading gave none: it came after the driver stopped waiting.
    if (ReadsAsValue(channel, last.line))
        return {late + (last.ms > ReadTimeoutMs ? " (this reply took " + Seconds(last.ms) + ")" : ""), true};
    // Only replies to other queries, after a reading that waited in vain: they are the late replies.
    if (waitedOut && AnswersAnotherQuery(channel, last.line))
        return {late + " (asked again, it sent " + Quoted(probe.lines.front()) + ", the reply to an earlier query)",
                true};
    return {"the meter on " + device + " answered " + Quoted(last) + ", which the driver does not read as a value",
            false};
}

} // namespace

NoValueHint ExplainNoValue(const Driver& driver, int channel, long long readingMs, bool askMeter) {
    if (driver.port == 0)
        return {"the driver " + driver.path + " does not say which port it uses, so its device cannot be checked",
                false};
    const std::string port = "COM" + std::to_string(driver.port);
    const std::string device = DeviceOfPort(driver.port);
    const std::string source = DeviceSource(driver, driver.port);
    const std::string mapped = port + " is " + device + (source.empty() ? "" : " (" + source + ")");
    const DeviceReport report = ProbeDevice(device);
    switch (report.state) {
    case DeviceState::Usable:
        if (!askMeter)
            return {device + " opens; the meter was not asked again, as the run was interrupted", false};
        return ExplainUsable(device, channel, readingMs >= ReadTimeoutMs);
    case DeviceState::Missing:
        return {mapped +
                    ", which does not exist; 'acidcom ports' lists the serial devices of this machine, and "
                    "--device PATH points " +
                    port + " at one",
                false};
    case DeviceState::DanglingLink:
        return {mapped + ", a link to " + report.target + ", which is gone: is the adapter unplugged?", false};
    case DeviceState::NoPermission: {
        const std::string refused = "you may not open " + device + " (" + report.owner + ")";
        if (!report.groupMayOpen) {
            const std::string who = report.user == "root" ? "root" : report.user + " and root";
            return {refused + ": only " + who +
                        " may; ask the administrator for a udev rule that gives it a group you can join, such as "
                        "dialout",
                    false};
        }
        if (report.groupNotInSession)
            return {refused + ": you are in group " + report.group +
                        ", but this login began before you joined it; log in again",
                    false};
        return {refused + ": join its group with 'sudo usermod -aG " + report.group + " $USER', then log in again",
                false};
    }
    case DeviceState::Busy:
        if (report.holders.empty())
            return {device + " is held by another program (as root, 'acidcom ports' shows which)", false};
        return {device + " is held by another program: " + ListHolders(report.holders) + "; end it and try again",
                false};
    case DeviceState::NotTerminal:
        return {mapped + ", which is not a serial device (not a terminal)", false};
    case DeviceState::NoHardware:
        return {mapped + ", but nothing answers behind it (" + std::strerror(report.error) +
                    "): no serial port there, or the device hung up",
                false};
    case DeviceState::Failed:
        break;
    }
    return {"cannot open " + device + ": " + std::strerror(report.error), false};
}
