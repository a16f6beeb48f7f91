"""A look at a serial device the way the driver's port meets it: does it
exist, may we open it, is it a terminal, does another program hold it.
Never writes to the device or changes its settings."""

import enum
import errno
import fcntl
import grp
import os
import pwd
import stat
from dataclasses import dataclass, field


class DeviceState(enum.Enum):
    USABLE = "usable"  # opens, is a terminal, nobody holds it
    MISSING = "missing"  # no such file
    GONE = "gone"  # a link (as in /dev/serial/by-id) to a device that is gone
    NO_PERMISSION = "no-permission"  # exists, but this user may not open it
    BUSY = "busy"  # another program holds it
    NOT_TERMINAL = "not-terminal"  # opens, but is no serial line (/dev/null, a file, ...)
    NO_HARDWARE = "no-hardware"  # the node exists but nothing answers behind it (EIO, ENXIO)
    FAILED = "failed"  # any other failure of open


@dataclass
class DeviceReport:
    state: DeviceState
    path: str
    target: str = ""  # where a link leads, when path is one
    error: int = 0  # errno of the failed open or lock
    owner: str = ""  # "root:dialout crw-rw----" of the node
    user: str = ""
    group: str = ""
    group_may_open: bool = False  # the group may read and write, and is not root's
    joined_after_login: bool = False  # the user is in that group, this login not yet
    holders: list = field(default_factory=list)  # (pid, program name) of those who hold it


def _program_name(pid):
    """The name of a running process, or None when it has ended."""
    try:
        with open(f"/proc/{pid}/comm") as comm:
            return comm.read().strip()
    except OSError:
        return None


def _lock_holders(node):
    """The living programs that hold a whole-file lock on the node (/proc/locks
    keeps the PID of whoever took a lock, even after it ended)."""
    pids = []
    try:
        with open("/proc/locks") as locks:
            lines = locks.read().splitlines()
    except OSError:
        return []
    for line in lines:
        fields = line.split()
        if len(fields) < 6 or fields[1] == "->":  # "->": waiting for the lock, not holding it
            continue
        try:
            major, minor, inode = fields[5].split(":")
            pid = int(fields[4])
            same = (int(major, 16), int(minor, 16), int(inode)) == (os.major(node.st_dev), os.minor(node.st_dev),
                                                                    node.st_ino)
        except ValueError:
            continue
        if same and pid not in pids:
            pids.append(pid)
    return pids


def _open_holders(node):
    """The programs with the device open, among those whose descriptors we may look at."""
    pids = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            descriptors = os.listdir(f"/proc/{entry}/fd")
        except OSError:
            continue
        for descriptor in descriptors:
            try:
                opened = os.stat(f"/proc/{entry}/fd/{descriptor}")
            except OSError:
                continue
            if stat.S_ISCHR(node.st_mode):
                same = stat.S_ISCHR(opened.st_mode) and opened.st_rdev == node.st_rdev
            else:
                same = (opened.st_dev, opened.st_ino) == (node.st_dev, node.st_ino)
            if same:
                pids.append(int(entry))
                break
    return pids


def _named(pids):
    holders = []
    for pid in pids:
        name = _program_name(pid) if pid != os.getpid() else None
        if name is not None:
            holders.append((pid, name))
    return holders


def _mode_text(mode):
    kind = "c" if stat.S_ISCHR(mode) else "d" if stat.S_ISDIR(mode) else "-" if stat.S_ISREG(mode) else "?"
    return kind + "".join(letter if mode & (0o400 >> bit) else "-" for bit, letter in enumerate("rwxrwxrwx"))


def _joined_after_login(gid):
    """True when the group database lists the user in the group but this
    process does not have it: the user joined after logging in."""
    if gid in os.getgroups():
        return False
    try:
        user = pwd.getpwuid(os.getuid())
        return gid in os.getgrouplist(user.pw_name, user.pw_gid)
    except (KeyError, OSError):
        return False


def _describe_owner(node, report):
    try:
        report.user = pwd.getpwuid(node.st_uid).pw_name
    except KeyError:
        report.user = str(node.st_uid)
    try:
        report.group = grp.getgrgid(node.st_gid).gr_name
    except KeyError:
        report.group = str(node.st_gid)
    report.group_may_open = node.st_gid != 0 and node.st_mode & 0o060 == 0o060
    report.owner = f"{report.user}:{report.group} {_mode_text(node.st_mode)}"


_OPEN_FAILURES = {
    errno.EACCES: DeviceState.NO_PERMISSION,
    errno.EPERM: DeviceState.NO_PERMISSION,
    errno.EBUSY: DeviceState.BUSY,  # held with TIOCEXCL
    errno.EISDIR: DeviceState.NOT_TERMINAL,
    errno.EIO: DeviceState.NO_HARDWARE,
    errno.ENXIO: DeviceState.NO_HARDWARE,
    errno.ENODEV: DeviceState.NO_HARDWARE,
}


def check_device(path):
    """Opens the device without blocking and without making it our controlling
    terminal, tries its lock as the driver does, and closes it again."""
    try:
        link = os.lstat(path)
    except OSError as error:
        return DeviceReport(DeviceState.MISSING, path, error=error.errno)
    target = ""
    if stat.S_ISLNK(link.st_mode):
        target = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(path)), os.readlink(path)))
    try:
        node = os.stat(path)
    except OSError as error:
        return DeviceReport(DeviceState.GONE, path, target=target, error=error.errno)
    report = DeviceReport(DeviceState.USABLE, path, target=target)
    _describe_owner(node, report)
    try:
        fd = os.open(path, os.O_RDWR | os.O_NOCTTY | os.O_NONBLOCK | os.O_CLOEXEC)
    except OSError as error:
        report.error = error.errno
        report.state = _OPEN_FAILURES.get(error.errno, DeviceState.FAILED)
        if report.state is DeviceState.NO_PERMISSION:
            report.joined_after_login = _joined_after_login(node.st_gid)
        elif report.state is DeviceState.BUSY:
            report.holders = _named(_open_holders(node))
        return report
    try:
        if not os.isatty(fd):
            report.state = DeviceState.NOT_TERMINAL
            return report
        try:
            fcntl.flock(fd, fcntl.LOCK_EX | fcntl.LOCK_NB)
        except OSError as error:
            report.error = error.errno
            report.state = DeviceState.BUSY
            # The lock table names who took the lock; when that one has ended,
            # the descriptors show who has the device now.
            report.holders = _named(_lock_holders(node)) or _named(_open_holders(node))
            return report
        fcntl.flock(fd, fcntl.LOCK_UN)
        return report
    finally:
        os.close(fd)
