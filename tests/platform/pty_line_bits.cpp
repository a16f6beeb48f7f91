// SPDX-License-Identifier: MIT
// A pseudo-terminal always reports 8 data bits without parity, whatever it was
// set to; a serial line keeps what it was set to. Linked with
// --wrap=tcsetattr,tcgetattr, this makes the ptys of the pty tests keep their
// data bits and parity as a serial line does, so that a backend that changes
// them where it should not is seen. Every pty of these tests is set when it is
// made, which starts what is remembered afresh.
#include <sys/stat.h>
#include <termios.h>

#include <map>
#include <mutex>

extern "C" int __real_tcsetattr(int fd, int actions, const termios* settings);
extern "C" int __real_tcgetattr(int fd, termios* settings);

namespace {

constexpr tcflag_t LineBits = CSIZE | PARENB | PARODD | CMSPAR;

std::mutex guard;
std::map<dev_t, tcflag_t> remembered; // by device, whichever descriptor set it

bool DeviceOf(int fd, dev_t& device) {
    struct stat status {};
    if (fstat(fd, &status) != 0 || !S_ISCHR(status.st_mode))
        return false;
    device = status.st_rdev;
    return true;
}

} // namespace

extern "C" int __wrap_tcsetattr(int fd, int actions, const termios* settings) {
    const int result = __real_tcsetattr(fd, actions, settings);
    dev_t device;
    if (result == 0 && DeviceOf(fd, device)) {
        std::lock_guard lock(guard);
        remembered[device] = settings->c_cflag & LineBits;
    }
    return result;
}

extern "C" int __wrap_tcgetattr(int fd, termios* settings) {
    const int result = __real_tcgetattr(fd, settings);
    dev_t device;
    if (result == 0 && DeviceOf(fd, device)) {
        std::lock_guard lock(guard);
        if (const auto bits = remembered.find(device); bits != remembered.end())
            settings->c_cflag = (settings->c_cflag & ~LineBits) | bits->second;
    }
    return result;
}
