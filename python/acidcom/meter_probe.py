"""Asks the meter once more, as the driver does, and watches its reply:
for telling a silent meter from a late one or from a reply without a number."""

import decimal
import fcntl
import os
import re
import select
import sys
import termios
import time
from dataclasses import dataclass, field

# How long the driver waits for a reply line.
READ_TIMEOUT_MS = 1000
# How long the second look waits: longer than the driver, so that a late
# reply shows as late rather than as none.
PROBE_WAIT_MS = 2000

_QUERIES = {0: b"?RD pH\r", 1: b"?RD mV\r", 2: b"?RD t\r"}
_LINE_LENGTH = 10  # the characters of a reply line that the driver keeps
_QUOTED_BYTES = 40  # what a reason quotes of a line: a flooding meter sends megabytes without a CR

# The driver's number: a point as the decimal separator, an exponent that may
# be written in hexadecimal after '$', nothing after it.
_NUMBER = re.compile(r" *([-+]?(?=[0-9.])[0-9]*(?:\.[0-9]*)?)(?:[Ee]([-+]?)(?:\$([0-9A-Fa-f]+)|([0-9]+)))?")
_EXPONENT_BOUND = 4999


def _cut_reply(channel, line):
    """The part of a reply line that holds the number of the channel."""
    if channel == 0:
        # "pH  7.02": two characters each side of the point; a point that
        # stands early means the whole line is the number.
        point = line.find(".") + 1
        return line[point - 3:point + 2] if point > 4 else line
    if channel == 1:
        return line[4:8]
    if channel == 2:
        return line[4:6]
    return line


def _is_number(text):
    match = _NUMBER.fullmatch(text)
    if not match:
        return False
    mantissa, sign, hex_digits, digits = match.groups()
    exponent = int(hex_digits, 16) if hex_digits else int(digits) if digits else 0
    if exponent >= _EXPONENT_BOUND:
        return False
    if mantissa.strip("+-") == ".":  # a point alone is zero
        return True
    # A value beyond the range of a double is no reading.
    value = decimal.Decimal(mantissa).scaleb(-exponent if sign == "-" else exponent)
    return abs(value) <= decimal.Decimal(sys.float_info.max)


def reads_as_value(channel, line):
    """The driver's own rule: would it have read a value from this line?"""
    return _is_number(_cut_reply(channel, line))


def answers_another_query(channel, line):
    """A reply to another channel's query, sent too late for the reading that
    asked it: the reply to ours may still come."""
    return any(other != channel and reads_as_value(other, line) for other in _QUERIES)


@dataclass
class ReplyLine:
    received: bytes = b""  # the first bytes as received, CR included
    count: int = 0  # all bytes of the line
    line: str = ""  # what the driver's line input keeps of them
    ms: int = 0  # from the query to the CR

    def quoted(self):
        shown = '"' + "".join(_shown(byte) for byte in self.received) + '"'
        return shown if self.count <= len(self.received) else f"{shown}... ({self.count} bytes)"


def _shown(byte):
    if byte == 0x0D:
        return "\\r"
    if byte < 32 or byte >= 127 or byte in b'"\\':
        return f"\\x{byte:02X}"
    return chr(byte)


@dataclass
class Probe:
    asked: bool = False  # False: the device could not be opened and locked for it
    lines: list = field(default_factory=list)  # the first and the last; the last decided unless the time ran out
    unended: ReplyLine = field(default_factory=ReplyLine)  # bytes after the last CR


def _set_line(fd):
    """9600 baud, 8 data bits, no parity, 1 stop bit, raw, reads that never wait."""
    try:
        attributes = termios.tcgetattr(fd)
    except termios.error:
        return
    iflag, oflag, cflag, lflag, _, _, cc = attributes
    iflag &= ~(termios.IGNBRK | termios.BRKINT | termios.PARMRK | termios.ISTRIP | termios.INLCR | termios.IGNCR
               | termios.ICRNL | termios.IXON)
    oflag &= ~termios.OPOST
    lflag &= ~(termios.ECHO | termios.ECHONL | termios.ICANON | termios.ISIG | termios.IEXTEN)
    cflag = (cflag & ~(termios.CSIZE | termios.PARENB | termios.CSTOPB)) | termios.CS8 | termios.CLOCAL | termios.CREAD
    cc[termios.VMIN] = 0
    cc[termios.VTIME] = 0
    termios.tcsetattr(fd, termios.TCSANOW, [iflag, oflag, cflag, lflag, termios.B9600, termios.B9600, cc])


def _collect(fd, channel, sent, probe):
    """Reads reply lines until one of them is the answer to the query or
    PROBE_WAIT_MS have passed since it was sent."""
    deadline = sent + PROBE_WAIT_MS / 1000
    current = ReplyLine()
    while True:
        left = deadline - time.monotonic()
        if left <= 0:
            break
        ready, _, failed = select.select([fd], [], [fd], left)
        if not ready or failed:
            break
        try:
            chunk = os.read(fd, 64)
        except OSError:
            break
        if not chunk:  # readable but empty: the device hung up
            break
        for byte in chunk:
            if len(current.received) < _QUOTED_BYTES:
                current.received += bytes((byte,))
            current.count += 1
            if 32 <= byte < 128 and len(current.line) < _LINE_LENGTH:
                current.line += chr(byte)
            if byte != 0x0D:
                continue
            current.ms = round((time.monotonic() - sent) * 1000)
            if len(probe.lines) < 2:
                probe.lines.append(current)
            else:
                probe.lines[-1] = current
            if not answers_another_query(channel, current.line) or reads_as_value(channel, current.line):
                probe.unended = ReplyLine()
                return
            current = ReplyLine()
    probe.unended = current


def ask_meter(path, channel):
    """Sends the channel's query on the device and collects the reply lines."""
    probe = Probe()
    try:
        fd = os.open(path, os.O_RDWR | os.O_NOCTTY | os.O_NONBLOCK | os.O_CLOEXEC)
    except OSError:
        return probe
    try:
        fcntl.flock(fd, fcntl.LOCK_EX | fcntl.LOCK_NB)
        _set_line(fd)
        termios.tcflush(fd, termios.TCIOFLUSH)
        sent = time.monotonic()
        query = _QUERIES[channel]
        probe.asked = os.write(fd, query) == len(query)
        if probe.asked:
            _collect(fd, channel, sent, probe)
    except OSError:
        pass
    finally:
        os.close(fd)
    return probe
