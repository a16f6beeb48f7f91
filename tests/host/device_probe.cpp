/*
 * Inspects and disturbs a serial device for tests through descriptors of its own. Most functions
 * open the device, do one thing and close it; DescriptorsOn reads /proc instead, and DeviceHolder
 * keeps its descriptor for its lifetime. SetCookedLine puts the line in a state that
 * RawAt9600Baud8N1 rejects, and LineSettings fetches the settings for that check. A failed open is
 * recorded as a test failure and the caller carries on with a neutral result.
 */
#include "device_probe.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/file.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// O_NONBLOCK keeps the open from waiting for a carrier, and O_NOCTTY keeps the terminal from
// becoming the process's controlling one.
int OpenDevice(const std::string& path) {
    const int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        ADD_FAILURE() << "cannot open " << path << ": " << std::strerror(errno);
    return fd;
}

} // namespace

int DescriptorsOn(const std::string& path, const std::string& process) {
    std::error_code error;
    // The links in /proc name the real device, so a symlinked path must be resolved before
    // comparing.
    const fs::path device = fs::canonical(path, error);
    if (error)
        return 0;
    int count = 0;
    for (const auto& entry : fs::directory_iterator("/proc/" + process + "/fd", error)) {
        const fs::path target = fs::read_symlink(entry.path(), error);
        if (!error && target == device)
            ++count;
    }
    return count;
}

bool DeviceLocked(const std::string& path) {
    const int fd = OpenDevice(path);
    if (fd < 0)
        return false;
    // flock belongs to the open file description, so this fresh open also conflicts with a lock
    // held elsewhere in the same process.
    const bool locked = flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    close(fd); // also drops the lock if we took it
    return locked;
}

termios LineSettings(const std::string& path) {
    termios line{};
    const int fd = OpenDevice(path);
    if (fd < 0)
        return line;
    if (tcgetattr(fd, &line) != 0)
        ADD_FAILURE() << "tcgetattr on " << path << ": " << std::strerror(errno);
    close(fd);
    return line;
}

void SetCookedLine(const std::string& path) {
    const int fd = OpenDevice(path);
    if (fd < 0)
        return;
    termios line{};
    tcgetattr(fd, &line);
    line.c_iflag |= ICRNL | IXON | IXOFF;
    line.c_oflag |= OPOST | ONLCR;
    line.c_lflag |= ICANON | ECHO | ISIG | IEXTEN;
    // CSIZE is a multi-bit field: without clearing it, CS8 | CS7 would stay CS8.
    line.c_cflag = (line.c_cflag & ~CSIZE) | CS7 | PARENB | CSTOPB;
    line.c_cc[VMIN] = 1;
    line.c_cc[VTIME] = 5;
    cfsetispeed(&line, B38400);
    cfsetospeed(&line, B38400);
    if (tcsetattr(fd, TCSANOW, &line) != 0)
        ADD_FAILURE() << "tcsetattr on " << path << ": " << std::strerror(errno);
    close(fd);
}

testing::AssertionResult RawAt9600Baud8N1(const termios& line) {
    // Starts as a failure to gather every unmet condition, and is returned only if one was.
    testing::AssertionResult result = testing::AssertionFailure();
    bool raw = true;
    auto require = [&](bool condition, const char* what) {
        if (!condition) {
            raw = false;
            result << what << "; ";
        }
    };
    require(cfgetospeed(&line) == B9600, "output speed is not 9600");
    require(cfgetispeed(&line) == B9600, "input speed is not 9600");
    require((line.c_cflag & CSIZE) == CS8, "not 8 data bits");
    require(!(line.c_cflag & PARENB), "parity on");
    require(!(line.c_cflag & CSTOPB), "not 1 stop bit");
    require((line.c_cflag & (CLOCAL | CREAD)) == (CLOCAL | CREAD), "CLOCAL or CREAD off");
    require(!(line.c_cflag & CRTSCTS), "hardware flow control on");
    require(!(line.c_lflag & (ICANON | ECHO | ECHONL | ISIG | IEXTEN)), "line editing, echo or signals on");
    require(!(line.c_iflag & (ICRNL | INLCR | IGNCR | ISTRIP | IXON | IXOFF)), "input translation or flow control on");
    require(!(line.c_oflag & OPOST), "output processing on");
    require(line.c_cc[VMIN] == 0 && line.c_cc[VTIME] == 0, "VMIN or VTIME not 0");
    return raw ? testing::AssertionSuccess() : result;
}

// A lock held elsewhere leaves locked_ false but the descriptor open.
DeviceHolder::DeviceHolder(const std::string& path) : fd_(OpenDevice(path)), locked_(false) {
    if (fd_ >= 0)
        locked_ = flock(fd_, LOCK_EX | LOCK_NB) == 0;
}

DeviceHolder::~DeviceHolder() {
    if (fd_ >= 0)
        close(fd_);
}
