#include "hints.h"

#include "device_map.h"
#include "device_probe.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>

namespace {

constexpr int ReplyWaitMs = 1200; // the driver waits 1000 ms; allow a little more

const char* CommandOf(int channel) {
    switch (channel) {
    case 0:
        return "?RD pH\r";
    case 1:
        return "?RD mV\r";
    case 2:
        return "?RD t\r";
    default:
        return nullptr;
    }
}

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

// Sends the channel's query as the driver does (9600 baud, 8N1, raw) and
// collects what comes back up to the first CR or the time limit. False when
// the device cannot be opened for it.
bool AskMeter(const std::string& path, const char* command, std::string& reply) {
    const int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        close(fd);
        return false;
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
    bool sent = write(fd, command, std::strlen(command)) == static_cast<ssize_t>(std::strlen(command));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ReplyWaitMs);
    while (sent && reply.find('\r') == std::string::npos) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            break;
        pollfd wait{fd, POLLIN, 0};
        if (poll(&wait, 1, static_cast<int>(left.count())) <= 0 || (wait.revents & (POLLHUP | POLLERR)))
            break;
        char bytes[64];
        const ssize_t count = read(fd, bytes, sizeof bytes);
        if (count <= 0)
            break;
        reply.append(bytes, static_cast<size_t>(count));
    }
    close(fd);
    // The driver reads up to the first CR; what follows is not its reply.
    if (const size_t end = reply.find('\r'); end != std::string::npos)
        reply.erase(end + 1);
    return true;
}

std::string ExplainUsable(const std::string& device, int channel) {
    const char* command = CommandOf(channel);
    std::string reply;
    if (command == nullptr || !AskMeter(device, command, reply))
        return device + " opens, but the driver read nothing it could use";
    if (reply.empty())
        return "the meter on " + device +
               " did not answer within 1 s: is it switched on, connected to this port and set to 9600 baud, "
               "8 data bits, no parity, 1 stop bit?";
    if (reply.find('\r') == std::string::npos)
        return "the meter on " + device + " sent \"" + Shown(reply) + "\" but did not end the line (CR) within 1 s";
    return "the meter on " + device + " answered \"" + Shown(reply) + "\", which the driver does not read as a value";
}

} // namespace

std::string ExplainNoValue(const Driver& driver, int channel) {
    if (driver.port == 0)
        return "the driver " + driver.path + " does not say which port it uses, so its device cannot be checked";
    const std::string port = "COM" + std::to_string(driver.port);
    const std::string device = DeviceOfPort(driver.port);
    const std::string mapped =
        port + " is " + device +
        (PortMappedByEnvironment(driver.port) ? " (" + DeviceMapVariable(driver.port) + ")" : "");
    const DeviceReport report = ProbeDevice(device);
    switch (report.state) {
    case DeviceState::Usable:
        return ExplainUsable(device, channel);
    case DeviceState::Missing:
        return mapped +
               ", which does not exist; 'acidcom ports' lists the serial devices of this machine, and "
               "--device PATH points " +
               port + " at one";
    case DeviceState::DanglingLink:
        return mapped + ", a link to " + report.target + ", which is gone: is the adapter unplugged?";
    case DeviceState::NoPermission:
        if (report.groupNotInSession)
            return "you may not open " + device + " (" + report.owner + "): you are in group " + report.group +
                   ", but this login began before you joined it; log in again";
        return "you may not open " + device + " (" + report.owner + "): join its group with 'sudo usermod -aG " +
               report.group + " $USER', then log in again";
    case DeviceState::Busy:
        if (report.holders.empty())
            return device + " is held by another program (as root, 'acidcom ports' shows which)";
        return device + " is held by another program: " + ListHolders(report.holders) + "; end it and try again";
    case DeviceState::NotTerminal:
        return mapped + ", which is not a serial device (not a terminal)";
    case DeviceState::NoHardware:
        return mapped + ", but nothing answers behind it (" + std::strerror(report.error) +
               "): no serial port there, or the device hung up";
    case DeviceState::Failed:
        break;
    }
    return "cannot open " + device + ": " + std::strerror(report.error);
}
