# SPDX-License-Identifier: MIT
"""The companion library (libacidcom.so.1, libacidcom-1.dll on Windows)
loaded with ctypes: a meter handle per device, its readings with their
status and the decimals the meter sent, why a reading gave no value, a
settled reading, the serial ports, and the host side's rules that this
module follows (the channel words, the reading's time limits, the port of a
library's file name, the devices a port takes, acidcom's logs). Its
structures are those of libacidcom.h, and its functions cdecl on every
system."""

import ctypes
import os
from ctypes import POINTER, c_char, c_char_p, c_double, c_int, c_int32, c_int64, c_uint32, c_uint64, c_void_p
from typing import Any, Dict, List, Optional, Tuple

from . import system
from .library_search import find_file

HOLDER_LIMIT = 4


class MeterReading(ctypes.Structure):
    """acidcom_meter_reading: a reading of a meter handle."""
    _fields_ = [("size", c_uint32), ("status", c_int32), ("value", c_double), ("holder", c_int64),
                ("elapsed_ms", c_uint32), ("late_dropped", c_int32), ("channel", c_int32), ("reply", c_char * 12),
                ("decimals", c_int32)]


class MeterDiagnosis(ctypes.Structure):
    """acidcom_meter_diagnosis: why a reading of a meter handle gave no value."""
    _fields_ = [("size", c_uint32), ("cause", c_int32), ("channel", c_int32), ("late", c_int32),
                ("reply_bytes", c_uint64), ("holder_count", c_int32), ("status", c_int32),
                ("holders", c_int64 * HOLDER_LIMIT), ("device", c_char * 256), ("reply", c_char * 64),
                ("holder_names", (c_char * 64) * HOLDER_LIMIT), ("reason", c_char * 768)]


class MeterSettled(ctypes.Structure):
    """acidcom_meter_settled: a settled reading of a meter handle."""
    _fields_ = [("size", c_uint32), ("status", c_int32), ("settled", c_int32), ("result", c_int32),
                ("value", c_double), ("drift", c_double), ("elapsed_s", c_double)]


def _sized(structure: Any) -> Any:
    value = structure()
    value.size = ctypes.sizeof(structure)
    return value


class Port(ctypes.Structure):
    """acidcom_port: a serial device of this machine."""
    _fields_ = [("size", c_uint32), ("cause", c_int32), ("com_port", c_int32), ("adapter", c_int32),
                ("device", c_char * 256), ("target", c_char * 256), ("state", c_char * 256),
                ("description", c_char * 128), ("manufacturer", c_char * 64), ("vendor_id", c_char * 8),
                ("product_id", c_char * 8), ("serial_number", c_char * 64), ("system_device", c_char * 64)]


PORTS_ALL, PORTS_ADAPTERS = 1, 2

_PROTOTYPES = {
    "acidcom_open": (c_void_p, (c_char_p,)),
    "acidcom_close": (None, (c_void_p,)),
    "acidcom_cancel": (None, (c_void_p,)),
    "acidcom_meter_read": (c_int, (c_void_p, c_int32, c_int32, POINTER(MeterReading))),
    "acidcom_meter_diagnose": (c_int, (c_void_p, c_int32, POINTER(MeterReading), c_int32, POINTER(MeterDiagnosis))),
    "acidcom_meter_read_settled": (c_int32, (c_void_p, c_int32, c_double, c_double, c_double, c_int32,
                                             POINTER(MeterSettled))),
    "acidcom_list_ports": (c_int32, (c_uint32, POINTER(Port), c_int32, POINTER(c_int32))),
    "acidcom_status_name": (c_char_p, (c_int,)),
    "acidcom_cause_name": (c_char_p, (c_int,)),
    "acidcom_version": (c_char_p, ()),
    "acidcom_channel_of_word": (c_int32, (c_char_p,)),
    "acidcom_channel_key": (c_char_p, (c_int32,)),
    "acidcom_read_limit_ms": (c_int32, ()),
    "acidcom_late_reply_ms": (c_int32, ()),
    "acidcom_port_of_library": (c_int32, (c_char_p,)),
    "acidcom_takes_device": (c_int32, (c_char_p,)),
    # Its acidcom_text_fn, a cdecl function, is made for each read (read_log).
    "acidcom_read_log": (c_int32, (c_char_p, c_void_p, c_void_p)),
}

# One per file: its state (the devices that ports were pointed at) is the process's.
_loaded: Dict[str, "Companion"] = {}


class Companion:
    """The companion library at path, its functions bound."""

    def __init__(self, path: str):
        self.path = path
        try:
            library = ctypes.CDLL(path)
        except OSError as error:
            raise OSError(f"cannot load the companion library {path}: {error}{system.LOAD_NOTE}") from None
        for name, (restype, argtypes) in _PROTOTYPES.items():
            function = getattr(library, name)
            function.restype, function.argtypes = restype, argtypes
        self._library = library

    def version(self) -> str:
        """The library's version, "MAJOR.MINOR.PATCH"."""
        return self._library.acidcom_version().decode()

    def open(self, device: str) -> "Meter":
        """A handle of the device: a path, COMn (the device that the map gives
        the port now) or a URL."""
        handle = self._library.acidcom_open(os.fsencode(device))
        if not handle:
            raise ValueError(f"no device {device!r}: a path, COMn or a URL, under 256 bytes")
        return Meter(self, handle)

    def list_ports(self, flags: int) -> Tuple[List[Port], int]:
        """The serial devices of this machine, and how many were left out."""
        hidden = c_int32()
        count = self._library.acidcom_list_ports(flags, None, 0, None)
        ports = (Port * max(count, 1))()
        ports[0].size = ctypes.sizeof(Port)
        # A device may come or go between the two looks.
        count = min(count, self._library.acidcom_list_ports(flags, ports, len(ports), ctypes.byref(hidden)))
        return list(ports[:count]), hidden.value

    def status_name(self, status: int) -> Optional[str]:
        name = self._library.acidcom_status_name(status)
        return None if name is None else name.decode()

    def cause_name(self, cause: int) -> Optional[str]:
        name = self._library.acidcom_cause_name(cause)
        return None if name is None else name.decode()

    def channel_of_word(self, word: str) -> Optional[int]:
        """The channel that a word names ("ph", "pH", "t", "2" ...), in any case; None for another word."""
        channel = self._library.acidcom_channel_of_word(word.encode("utf-8", errors="replace"))
        return None if channel < 0 else channel

    def channel_keys(self) -> Tuple[str, ...]:
        """The keys of channels 0, 1 and 2 in logs and readings: ("ph", "mv", "celsius")."""
        return tuple(self._library.acidcom_channel_key(channel).decode() for channel in range(3))

    def read_limit(self) -> float:
        """The reading's time limit in seconds: a reading that took this long ran out of time."""
        return self._library.acidcom_read_limit_ms() / 1000

    def late_reply_limit(self) -> float:
        """How long after its query, in seconds, a late reply may still come."""
        return self._library.acidcom_late_reply_ms() / 1000

    def port_of_library(self, file_name: str) -> Optional[int]:
        """The port that a driver library's file name names ("ACIDCOM2.so"), None when it names none."""
        return self._library.acidcom_port_of_library(os.fsencode(file_name)) or None

    def takes_device(self, device: str) -> bool:
        """Whether a port may be pointed at the device on this system."""
        return self._library.acidcom_takes_device(os.fsencode(device)) == 1

    def read_log(self, path: str) -> Tuple[int, str]:
        """acidcom's reading of the log at path, as acidcom_read_log gives it:
        its result and the JSON lines ("" when the file did not open)."""
        texts = []
        receive = ctypes.CFUNCTYPE(None, c_void_p, c_char_p)(
            lambda context, text: texts.append(text.decode("utf-8", errors="replace")))
        result = self._library.acidcom_read_log(os.fsencode(path), ctypes.cast(receive, c_void_p), None)
        return result, "".join(texts)


class Meter:
    """A meter handle of the companion library: one device, its readings in
    their turn, a cancel for the ones that wait, close()."""

    def __init__(self, companion: Companion, handle: int):
        self.companion = companion
        self._library = companion._library
        self._handle = handle

    def read(self, channel: int) -> MeterReading:
        """A reading of the channel; waits for the device's turn as long as it takes."""
        reading = _sized(MeterReading)
        self._library.acidcom_meter_read(self._handle, channel, -1, ctypes.byref(reading))
        return reading

    def diagnose(self, channel: int, reading: Optional[MeterReading]) -> MeterDiagnosis:
        """Why the reading of the channel gave no value."""
        diagnosis = _sized(MeterDiagnosis)
        self._library.acidcom_meter_diagnose(self._handle, channel, None if reading is None else ctypes.byref(reading),
                                             -1, ctypes.byref(diagnosis))
        return diagnosis

    def read_settled(self, channel: int, delta: float, window: float, timeout: float) -> MeterSettled:
        settled = _sized(MeterSettled)
        self._library.acidcom_meter_read_settled(self._handle, channel, delta, window, timeout, -1,
                                                 ctypes.byref(settled))
        return settled

    def cancel(self) -> None:
        """Ends the calls that wait for the device's turn."""
        self._library.acidcom_cancel(self._handle)

    def close(self) -> None:
        """Ends the handle; no call may take it afterwards."""
        if self._handle:
            self._library.acidcom_close(self._handle)
            self._handle = None


def load_companion(beside: str) -> Companion:
    """The companion library beside the deliverable at path beside, else the
    one that the search for the deliverables finds."""
    folder = os.path.dirname(beside)
    path = os.path.join(folder, system.COMPANION_FILE)
    hint = None
    if not (folder and os.path.isfile(path)):
        path, hint = find_file(system.COMPANION_FILE)
    if path not in _loaded:
        try:
            _loaded[path] = Companion(path)
        except OSError as error:
            if hint is None:
                raise
            raise OSError(f"{error}; {hint}") from None
    return _loaded[path]
