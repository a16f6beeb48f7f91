# SPDX-License-Identifier: MIT
"""Why a reading gave no value, as the companion library tells it, with the
remedies that name this module's own ways of pointing a port at a device."""

import ctypes
import enum
import os
import sys
from typing import Any, Iterable, Optional, Tuple

from .companion import MeterDiagnosis


class Cause(enum.Enum):
    """What kept a reading from giving a value; each value is the companion
    library's name of its cause (acidcom_cause_name)."""

    UNKNOWN_PORT = "port-unknown"  # the library does not say which port it drives
    MISSING = "missing"  # no such device
    GONE = "dangling-link"  # a link to a device that is gone: an unplugged adapter
    NO_PERMISSION = "no-permission"
    BUSY = "busy"  # another program holds the device: holders
    BUSY_HOLDER_UNSEEN = "busy-holder-unseen"  # another program holds it, which one cannot be seen
    NOT_TERMINAL = "not-serial"  # not a serial device
    NO_HARDWARE = "no-hardware"  # the device node answers EIO or ENXIO
    OPEN_FAILED = "open-failed"  # any other failure to open the device
    NOT_ASKED_AGAIN = "not-asked-again"  # the device opens; the meter was not asked again
    UNEXPLAINED = "opens-without-value"  # the device opens now, yet the reading had nothing it could use
    SERVER_REFUSED = "server-refused"  # the device server refused the connection
    SERVER_TIMED_OUT = "server-timed-out"  # the device server did not take the connection in time
    LINE_DOWN = "line-down"  # the line went down while the meter was asked
    SERVER_TELNET = "server-telnet"  # a socket:// URL at a device server in Telnet mode
    SILENT = "silent"  # the meter did not answer
    NO_LINE_END = "unended"  # the meter answered without ending the line
    LATE = "late"  # the meter answers, after the driver stopped waiting
    TAKEN = "taken"  # the meter answers at once: another program reads it too: holders
    TAKEN_UNSEEN = "taken-unseen"  # the same, the other program not seen
    NOT_A_NUMBER = "not-a-value"  # the reply holds no value the driver reads
    BAD_NAME = "bad-name"  # the port's device is a URL that cannot be read
    NAME_LOOKUP_SLOW = "name-lookup-slow"  # the device server's host name was not looked up in time
    FINE = "fine"  # the meter answers its query at once with a value
    BAD_CHANNEL = "bad-channel"  # the meter has no such channel
    UNKNOWN_HOST = "unknown-host"  # the device server's host name is not known
    SERVER_RAW = "server-raw"  # an rfc2217:// URL at a device server's raw port


# What this module adds to the companion's reason; {port} is the port.
# Windows names no holder of a port, and its devices are COM ports.
if sys.platform == "win32":
    _REMEDIES = {
        Cause.MISSING: "; point COM{port} at the meter's port with acidcom.load(device='COM5') or "
                       "ACIDCOM_COM{port}=COM5 (the Device Manager lists the COM ports under Ports (COM & LPT))",
        Cause.BUSY_HOLDER_UNSEEN: "; close the program that uses it (Windows does not say which) and try again",
    }
else:
    _REMEDIES = {
        Cause.MISSING: "; point COM{port} at the meter's device with acidcom.load(device=PATH) or ACIDCOM_COM{port}=PATH",
        Cause.BUSY_HOLDER_UNSEEN: " (only root may see which)",
    }


class NoValueError(Exception):
    """A reading that gave no value. str() says why and what to do; cause is
    a Cause, device the device of the port ("" when unknown), reply the first
    bytes of the meter's reply when one decided the cause (else None),
    holders the (pid, program name) of the programs seen holding the device."""

    def __init__(self, channel: int, name: str, cause: Cause, device: str, reason: str, reply: Optional[bytes] = None,
                 holders: Iterable[Tuple[int, str]] = ()):
        super().__init__(f"no value for {name or f'channel {channel}'}: {reason}")
        self.channel = channel
        self.name = name
        self.cause = cause
        self.device = device
        self.reason = reason
        self.reply = reply
        self.holders = list(holders)


def _text(text: bytes) -> str:
    return text.decode("utf-8", errors="replace")


def _reply(diagnosis: MeterDiagnosis) -> Optional[bytes]:
    """The first bytes of the reply as received, NULs within them included:
    the field is NUL-padded after the bytes it keeps of a longer reply."""
    field = ctypes.string_at(ctypes.addressof(diagnosis) + MeterDiagnosis.reply.offset, MeterDiagnosis.reply.size - 1)
    return field[:diagnosis.reply_bytes].rstrip(b"\0") or None


def no_value_error(companion: Any, channel: int, name: str, diagnosis: MeterDiagnosis, port: int) -> NoValueError:
    """The NoValueError of a diagnosis by the companion library of the port's device."""
    cause = Cause(companion.cause_name(diagnosis.cause))
    remedy = _REMEDIES.get(cause, "").format(port=port)
    holders = [(diagnosis.holders[i], _text(diagnosis.holder_names[i].value)) for i in range(diagnosis.holder_count)]
    return NoValueError(channel, name, cause, os.fsdecode(diagnosis.device), _text(diagnosis.reason) + remedy,
                        _reply(diagnosis), holders)


def unknown_port_error(channel: int, name: str) -> NoValueError:
    """The NoValueError of a library that does not say which port it drives."""
    return NoValueError(channel, name, Cause.UNKNOWN_PORT, "",
                        "the library does not say which port it drives, so its device cannot be checked")
