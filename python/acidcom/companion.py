"""The companion library (libacidcom.so.1, libacidcom-1.dll on Windows)
loaded with ctypes: readings of COM1 to COM4 with their status and the
decimals the meter sent, why a reading gave no value, pointing a port at a
device. Its structures are those
of libacidcom.h, and its functions cdecl on every system."""

import ctypes
import os
from ctypes import POINTER, c_char, c_char_p, c_double, c_int, c_long, c_size_t, c_uint
from typing import Dict, Optional

from . import system
from .library_search import find_file

HOLDER_LIMIT = 4


class Reading(ctypes.Structure):
    _fields_ = [("value", c_double), ("status", c_int), ("reply", c_char * 11), ("late_dropped", c_int),
                ("holder", c_long), ("elapsed_ms", c_uint)]


class Diagnosis(ctypes.Structure):
    _fields_ = [("cause", c_int), ("port", c_int), ("device", c_char * 256), ("reply", c_char * 64),
                ("reply_bytes", c_size_t), ("late", c_int), ("holder_count", c_int),
                ("holders", c_long * HOLDER_LIMIT), ("holder_names", (c_char * 64) * HOLDER_LIMIT),
                ("reason", c_char * 768)]


_PROTOTYPES = {
    "acidcom_set_device": (c_int, (c_int, c_char_p)),
    "acidcom_read": (c_int, (c_int, c_int, POINTER(Reading))),
    "acidcom_diagnose": (c_int, (c_int, c_int, POINTER(Reading), POINTER(Diagnosis))),
    "acidcom_reply_decimals": (c_int, (c_int, c_char_p)),
    "acidcom_status_name": (c_char_p, (c_int,)),
    "acidcom_cause_name": (c_char_p, (c_int,)),
    "acidcom_version": (c_char_p, ()),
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

    def set_device(self, port: int, device: Optional[str]) -> None:
        """Points the port at device (None: back to the environment's map)."""
        if self._library.acidcom_set_device(port, None if device is None else os.fsencode(device)) != 0:
            raise ValueError(f"cannot point COM{port} at {device!r}: the port is 1 to 4, the name under 256 bytes")

    def read(self, port: int, channel: int) -> Reading:
        reading = Reading()
        self._library.acidcom_read(port, channel, ctypes.byref(reading))
        return reading

    def decimals(self, channel: int, reading: Reading) -> Optional[int]:
        """The digits after the point with which the meter wrote the
        reading's value, by the reply that gave it; None without value."""
        decimals = self._library.acidcom_reply_decimals(channel, reading.reply)
        return None if decimals < 0 else decimals

    def diagnose(self, port: int, channel: int, reading: Reading) -> Diagnosis:
        """Why the reading of the channel gave no value."""
        diagnosis = Diagnosis()
        self._library.acidcom_diagnose(port, channel, ctypes.byref(reading), ctypes.byref(diagnosis))
        return diagnosis

    def status_name(self, status: int) -> Optional[str]:
        name = self._library.acidcom_status_name(status)
        return None if name is None else name.decode()

    def cause_name(self, cause: int) -> Optional[str]:
        name = self._library.acidcom_cause_name(cause)
        return None if name is None else name.decode()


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
