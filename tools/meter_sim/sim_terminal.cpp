// SPDX-License-Identifier: MIT
#include "sim_terminal.h"
#include "errno_text.h"
#include "pty_holder.h"

#include <fcntl.h>
#include <pty.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string_view>
#include <system_error>

namespace {

// Sets up the pseudo-terminal that the simulated meter answers on and the symbolic link that
// people reach it by. OpenTerminal makes the pair and yields the device path; MakeLink and
// RemoveLink both take such a path, the one to point the link at it, the other to recognise the
// link as its own. Failures in the first two come back as false with a message in error, while
// RemoveLink reports nothing.
bool SetCloseOnExec(int fd) { return fcntl(fd, F_SETFD, FD_CLOEXEC) == 0; }

// Sets the slave side raw and watches it for opens; the settings stay with
// the terminal while its master is open, whoever opens the slave next.
bool SetUpSlave(int master, int slave, int& slaveOpened, std::string& devicePath, std::string& error) {
    // Raw at once: a terminal that echoes would send our replies back to us.
    termios line{};
    if (tcgetattr(slave, &line) != 0) {
        error = SystemError("cannot read the pseudo-terminal's settings");
        return false;
    }
    cfmakeraw(&line);
    if (tcsetattr(slave, TCSANOW, &line) != 0) {
        error = SystemError("cannot set the pseudo-terminal raw");
        return false;
    }
    // The old flags are read first because F_SETFL replaces the whole set.
    const int flags = fcntl(master, F_GETFL);
    if (flags < 0 || fcntl(master, F_SETFL, flags | O_NONBLOCK) != 0 || !SetCloseOnExec(master)) {
        error = SystemError("cannot set up the pseudo-terminal");
        return false;
    }
    char path[128];
    if (ptsname_r(master, path, sizeof path) != 0) {
        error = SystemError("cannot name the pseudo-terminal");
        return false;
    }
    devicePath = path;
    slaveOpened = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    // openpty opened the slave before this watch exists, so that open is not reported; later ones
    // are.
    if (slaveOpened < 0 || inotify_add_watch(slaveOpened, path, IN_OPEN) < 0) {
        error = SystemError("cannot watch the pseudo-terminal for readers");
        return false;
    }
    return true;
}

} // namespace

bool OpenTerminal(int& master, int& slaveOpened, std::string& devicePath, std::string& error) {
    int slave = -1;
    if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) {
        error = SystemError("cannot open a pseudo-terminal");
        return false;
    }
    // The slave stays open through the setup, which reads and writes its settings, and is closed
    // whether or not that succeeded.
    const bool ready = SetUpSlave(master, slave, slaveOpened, devicePath, error);
    // A meter has no process on the port: no reader but the driver holds it.
    close(slave);
    return ready;
}

bool MakeLink(const std::string& link, const std::string& devicePath, std::string& error) {
    if (symlink(devicePath.c_str(), link.c_str()) == 0)
        return true;
    if (errno != EEXIST) {
        error = SystemError("cannot create the link " + link);
        return false;
    }
    struct stat existing {};
    // lstat looks at the link itself, so one whose terminal is gone is still seen as a link and
    // can be replaced.
    if (lstat(link.c_str(), &existing) != 0 || !S_ISLNK(existing.st_mode)) {
        error = "cannot create the link " + link + ": something other than a link is in the way";
        return false;
    }
    std::error_code unreadable;
    const std::string target = std::filesystem::read_symlink(link, unreadable).string();
    const std::string holder = PtyMasterHolder(target);
    if (!holder.empty()) {
        error = "cannot take the link " + link + ": it points at " + target + ", which " + holder +
                " serves; end that simulator or choose another link";
        return false;
    }
    // symlink never overwrites, so the old link must go first.
    if (unlink(link.c_str()) != 0 || symlink(devicePath.c_str(), link.c_str()) != 0) {
        error = SystemError("cannot replace the link " + link);
        return false;
    }
    return true;
}

void RemoveLink(const std::string& link, const std::string& devicePath) {
    char target[256];
    // readlink adds no terminating zero, so the comparison goes by the size returned. A missing
    // path, or something other than a link, gives -1 and is left alone.
    const ssize_t size = readlink(link.c_str(), target, sizeof target);
    if (size >= 0 && devicePath == std::string_view(target, static_cast<std::size_t>(size)))
        unlink(link.c_str());
}
