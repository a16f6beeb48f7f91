# SPDX-License-Identifier: MIT
"""A faulty line between the driver and a meter: a pseudo-terminal for the
driver on one side, the simulated meter's device on the other.

    faulty_line.py FAULT LINK METER [RELEASE]

Keeps a symbolic link to its pseudo-terminal at LINK and relays what the
meter behind METER says, but misbehaves first:

  backspace-flood  sends backspaces as fast as the terminal takes them and
                   reads nothing, until the file RELEASE appears; then it
                   throws away what it was sent, removes RELEASE and relays.
  hangup           relays the first query, sends the first half of the
                   meter's reply, waits HANGUP_DELAY seconds and hangs up.

Prints the terminal's path once it is ready; runs until it is killed, or
until it has hung up.
"""

import os
import pty
import select
import sys
import termios
import time
import tty

# Long enough that the driver is waiting for the rest of the reply when the line goes.
HANGUP_DELAY = 0.3
RELEASE_POLL = 0.01
BACKSPACES = b"\b" * 256


def open_meter(path):
    meter = os.open(path, os.O_RDWR | os.O_NOCTTY)
    tty.setraw(meter, termios.TCSANOW)
    return meter


def read_line(fd):
    """Bytes from fd up to and including the first CR."""
    line = b""
    while not line.endswith(b"\r"):
        chunk = os.read(fd, 1)
        if not chunk:
            raise EOFError("the line went away")
        line += chunk
    return line


def discard_waiting(fd):
    while select.select([fd], [], [], 0)[0]:
        if not os.read(fd, 4096):
            return


def flood_until(master, release):
    """Backspaces without end, never reading, until the release file exists."""
    os.set_blocking(master, False)
    while not os.path.exists(release):
        try:
            os.write(master, BACKSPACES)
        except BlockingIOError:
            time.sleep(RELEASE_POLL)
    os.set_blocking(master, True)
    discard_waiting(master)
    os.unlink(release)


def relay(master, meter):
    while True:
        for fd in select.select([master, meter], [], [])[0]:
            data = os.read(fd, 4096)
            if not data:
                return
            os.write(meter if fd == master else master, data)


def hang_up_mid_reply(master, slave, meter):
    os.write(meter, read_line(master))
    reply = read_line(meter)
    os.write(master, reply[: len(reply) // 2])
    time.sleep(HANGUP_DELAY)
    os.close(master)
    os.close(slave)


def main(argv):
    if len(argv) not in (4, 5) or argv[1] not in ("backspace-flood", "hangup"):
        sys.stderr.write("usage: faulty_line.py backspace-flood|hangup LINK METER [RELEASE]\n")
        return 2
    fault, link, meter_path = argv[1:4]
    if fault == "backspace-flood" and len(argv) != 5:
        sys.stderr.write("faulty_line.py: backspace-flood needs the RELEASE file\n")
        return 2
    meter = open_meter(meter_path)
    master, slave = pty.openpty()
    # Our own hold on the slave keeps the terminal up between the driver's opens.
    tty.setraw(slave, termios.TCSANOW)
    if os.path.lexists(link):
        os.unlink(link)
    os.symlink(os.ttyname(slave), link)
    print(os.ttyname(slave), flush=True)
    if fault == "hangup":
        hang_up_mid_reply(master, slave, meter)
        return 0
    flood_until(master, argv[4])
    relay(master, meter)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
