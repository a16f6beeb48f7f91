"""The companion library (libacidcom.so.1, libacidcom-1.dll on Windows)
loaded with ctypes: readings of COM1 to COM4 with their status, why a
reading gave no value, pointing a port at a device. Its structures are those
of libacidcom.h, and its functions cdecl on every system."""

import ctypes
import os
from ctypes import POINTER, c_char, c_char_p, c_double, c_int, c_int32, c_long, c_size_t, c_uint, c_uint32
from typing import Dict, List, Optional, Tuple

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


class Port(ctypes.Structure):
    """acidcom_port: a serial device of this machine."""
    _fields_ = [("size", c_uint32), ("cause", c_int32), ("com_port", c_int32), ("adapter", c_int32),
                ("device", c_char * 256), ("target", c_char * 256), ("state", c_char * 256),
                ("description", c_char * 128), ("manufacturer", c_char * 64), ("vendor_id", c_char * 8),
                ("product_id", c_char * 8), ("serial_number", c_char * 64), ("system_device", c_char * 64)]


PORTS_ALL, PORTS_ADAPTERS = 1, 2

_PROTOTYPES = {
    "acidcom_list_ports": (c_int32, (c_uint32, POINTER(Port), c_int32, POINTER(c_int32))),
    "acidcom_set_device": (c_int, (c_int, c_char_p)),
    "acidcom_read": (c_int, (c_int, c_int, POINTER(Reading))),
    "acidcom_diagnose": (c_int, (c_int, c_int, POINTER(Reading), POINTER(Diagnosis))),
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

    def diagnose(self, port: int, channel: int, reading: Reading) -> Diagnosis:
        """Why the reading of the channel gave no value."""
        diagnosis = Diagnosis()
        self._library.acidcom_diagnose(port, channel, ctypes.byref(reading), ctypes.byref(diagnosis))
        return diagnosis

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
