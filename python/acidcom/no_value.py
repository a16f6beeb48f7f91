"""Why a reading gave no value, found by looking at the device behind the
driver's port and, when the device is fine, by asking the meter once more."""

import enum
import os

from .device_check import DeviceState, check_device
from .device_map import device_of_port, mapped_by_environment, variable_of_port
from .meter_probe import PROBE_WAIT_MS, READ_TIMEOUT_MS, answers_another_query, ask_meter, reads_as_value


class Cause(enum.Enum):
    """What kept a reading from giving a value."""

    UNKNOWN_PORT = "unknown-port"  # the library does not say which port it drives
    MISSING = "missing"  # no such device
    GONE = "gone"  # a link to a device that is gone: an unplugged adapter
    NO_PERMISSION = "no-permission"
    NOT_TERMINAL = "not-terminal"  # not a serial device
    NO_HARDWARE = "no-hardware"  # the device node answers EIO or ENXIO
    BUSY = "busy"  # another program holds the device
    OPEN_FAILED = "open-failed"  # any other failure to open the device
    SILENT = "silent"  # the meter did not answer
    NO_LINE_END = "no-line-end"  # the meter answered without ending the line
    LATE = "late"  # the meter answers, after the driver stopped waiting
    NOT_A_NUMBER = "not-a-number"  # the reply holds no value the driver reads
    UNEXPLAINED = "unexplained"  # the device is fine now and the meter was not asked again


class NoValueError(Exception):
    """A reading that gave no value. str() says why and what to do; cause is
    a Cause, device the device of the port ("" when unknown), reply the
    meter's reply line (its first 40 bytes) when it sent one that the driver
    did not read."""

    def __init__(self, channel, name, cause, device, reason, reply=None):
        super().__init__(f"no value for {name or f'channel {channel}'}: {reason}")
        self.channel = channel
        self.name = name
        self.cause = cause
        self.device = device
        self.reason = reason
        self.reply = reply


def _seconds(ms):
    return f"{ms // 1000} s" if ms % 1000 == 0 else f"{ms / 1000:.1f} s"


def _holders(report):
    return ", ".join(f"{pid} ({name})" for pid, name in report.holders)


def _explain_device(report, port, mapped):
    """The cause and the reason for a device that is not usable."""
    device = report.path
    state = report.state
    if state is DeviceState.MISSING:
        return Cause.MISSING, (f"{mapped}, which does not exist; point COM{port} at the meter's device with "
                               f"acidcom.load(device=PATH) or {variable_of_port(port)}=PATH")
    if state is DeviceState.GONE:
        return Cause.GONE, f"{mapped}, a link to {report.target}, which is gone: is the adapter unplugged?"
    if state is DeviceState.NO_PERMISSION:
        refused = f"you may not open {device} ({report.owner})"
        if not report.group_may_open:
            who = "root" if report.user == "root" else f"{report.user} and root"
            return Cause.NO_PERMISSION, (f"{refused}: only {who} may; ask the administrator for a udev rule that "
                                         "gives it a group you can join, such as dialout")
        if report.joined_after_login:
            return Cause.NO_PERMISSION, (f"{refused}: you are in group {report.group}, but this login began "
                                         "before you joined it; log in again")
        return Cause.NO_PERMISSION, (f"{refused}: join its group with 'sudo usermod -aG {report.group} $USER', "
                                     "then log in again")
    if state is DeviceState.BUSY:
        if not report.holders:
            return Cause.BUSY, f"{device} is held by another program (only root may see which)"
        return Cause.BUSY, f"{device} is held by another program: {_holders(report)}; end it and try again"
    if state is DeviceState.NOT_TERMINAL:
        return Cause.NOT_TERMINAL, f"{mapped}, which is not a serial device (not a terminal)"
    if state is DeviceState.NO_HARDWARE:
        return Cause.NO_HARDWARE, (f"{mapped}, but nothing answers behind it ({os.strerror(report.error)}): "
                                   "no serial port there, or the device hung up")
    return Cause.OPEN_FAILED, f"cannot open {device}: {os.strerror(report.error)}"


def _explain_meter(device, channel, waited_out):
    """The cause, the reason and the reply line, from asking the meter again.
    waited_out: the reading ran into the driver's time limit."""
    probe = ask_meter(device, channel)
    wait = _seconds(PROBE_WAIT_MS)
    if not probe.asked:
        return Cause.UNEXPLAINED, f"{device} opens, but the driver read nothing it could use", None
    if not probe.lines and probe.unended.count == 0:
        return Cause.SILENT, (f"the meter on {device} did not answer within {wait}: is it switched on, connected "
                              "to this port and set to 9600 baud, 8 data bits, no parity, 1 stop bit?"), None
    if not probe.lines:
        return Cause.NO_LINE_END, (f"the meter on {device} sent {probe.unended.quoted()} but did not end the line "
                                   f"(CR) within {wait}"), probe.unended.received
    late = (f"the meter on {device} answers, but after more than {_seconds(READ_TIMEOUT_MS)}, longer than the "
            "driver waits for a reply")
    last = probe.lines[-1]
    # A reply the driver would read, yet its reading gave none: it came after the driver stopped waiting.
    if reads_as_value(channel, last.line):
        took = f" (this reply took {_seconds(last.ms)})" if last.ms > READ_TIMEOUT_MS else ""
        return Cause.LATE, late + took, last.received
    # Only replies to other queries, after a reading that waited in vain: they are the late replies.
    if waited_out and answers_another_query(channel, last.line):
        first = probe.lines[0]
        return (Cause.LATE, f"{late} (asked again, it sent {first.quoted()}, the reply to an earlier query)",
                first.received)
    return Cause.NOT_A_NUMBER, (f"the meter on {device} answered {last.quoted()}, which the driver does not read "
                                "as a value"), last.received


def explain_no_value(port, channel, name, reading_ms):
    """The NoValueError for a reading of the channel on port (None when the
    library does not say) that gave no value after reading_ms. Asks the
    meter once more when its device opens, which takes up to PROBE_WAIT_MS."""
    if port is None:
        return NoValueError(channel, name, Cause.UNKNOWN_PORT, "",
                            "the library does not say which port it drives, so its device cannot be checked")
    device = device_of_port(port)
    source = f" ({variable_of_port(port)})" if mapped_by_environment(port) else ""
    report = check_device(device)
    if report.state is DeviceState.USABLE:
        cause, reason, reply = _explain_meter(device, channel, reading_ms >= READ_TIMEOUT_MS)
        return NoValueError(channel, name, cause, device, reason, reply)
    cause, reason = _explain_device(report, port, f"COM{port} is {device}{source}")
    return NoValueError(channel, name, cause, device, reason)
