"""The driver library loaded with ctypes: its eighteen functions under their
own names, the readings of the three channels through the companion library,
and load()."""

import ctypes
import os
import re
import time
from ctypes import POINTER, c_char_p, c_double, c_int16, c_int32, c_void_p

from .companion import load_companion
from .library_search import find_library
from .no_value import no_value_error, unknown_port_error
from .titration import settled_reading

# Channels 0, 1 and 2: pH, electrode potential in mV, temperature in degrees C.
CHANNELS = (0, 1, 2)
NO_VALUE = -777
# A reading that took this long ran out of time: its reply may still come.
READ_TIMEOUT_S = 1.0

# End of the directory at the latest; a table without its null entry is broken.
_MAX_DIRECTORY_ENTRIES = 256


class DirectoryEntry(ctypes.Structure):
    _fields_ = [("Signature", c_char_p), ("Entry", c_void_p)]


_TEXT = c_char_p
_CELL = POINTER(c_double)

# Result type and argument types of each exported function.
_PROTOTYPES = {
    "DLLFUNCTIONDIRECTORY": (POINTER(DirectoryEntry), (c_int16,)),
    "EA": (c_int32, (c_int16,)),
    "NEA": (_TEXT, (c_int16,)),
    "EAD": (c_double, (c_int16,)),
    "NEAD": (_TEXT, (c_int16,)),
    "SA": (c_int16, (c_int16, c_int16)),
    "NSA": (_TEXT, (c_int16,)),
    "SAD": (c_double, (c_int16, c_double)),
    "NSAD": (_TEXT, (c_int16,)),
    "EB": (c_int16, (c_int16,)),
    "NEB": (_TEXT, (c_int16,)),
    "SB": (c_int16, (c_int16, c_int16)),
    "NSB": (_TEXT, (c_int16,)),
    "DETAIL": (_TEXT, ()),
    "TITRE": (_TEXT, ()),
    "PEAD": (_CELL, (c_int16,)),
    "PSAD": (_CELL, (c_int16, _CELL)),
    "WEP": (c_int16, (c_int16,)),
}

_dlclose = ctypes.CDLL(None).dlclose
_dlclose.argtypes = (c_void_p,)
_dlclose.restype = ctypes.c_int


def _decode(text):
    return text.decode("cp1252", errors="replace")


def _wrap(name, function):
    """The Python face of one C function: texts as str, cells as float."""
    restype = _PROTOTYPES[name][0]
    if name == "PSAD":
        return lambda channel, value: function(channel, ctypes.byref(c_double(value))).contents.value
    if restype is _CELL:
        return lambda channel: function(channel).contents.value
    if restype is _TEXT:
        return lambda *args: _decode(function(*args))
    if name == "DLLFUNCTIONDIRECTORY":
        return lambda unused=0: _entries(function(unused))
    return function


def _entries(table):
    """(signature, address) pairs of a directory table, up to its null entry."""
    pairs = []
    for index in range(_MAX_DIRECTORY_ENTRIES):
        entry = table[index]
        if entry.Signature is None and entry.Entry is None:
            return pairs
        pairs.append((_decode(entry.Signature or b""), entry.Entry))
    raise ValueError(f"function directory has no null end entry within {_MAX_DIRECTORY_ENTRIES} entries")


def _check_channels(channels):
    for channel in channels:
        if channel not in CHANNELS:
            raise ValueError(f"no channel {channel!r}: the meter has channels 0, 1 and 2")


def _prototype(name):
    restype, argtypes = _PROTOTYPES[name]
    return ctypes.CFUNCTYPE(restype, *argtypes)


class Driver:
    """One loaded driver library; close() (or the end of a with block) unloads
    it. port is the COM port that the library names in its title (None when
    it names none). read() and value() read that port through the companion
    library found beside it, which tells why a reading gave no value."""

    def __init__(self, path):
        self.path = path
        self._companion = None
        try:
            self._library = ctypes.CDLL(path)
        except OSError as error:
            raise OSError(f"cannot load driver {path}: {error}") from None
        functions = {}
        for name in _PROTOTYPES:
            try:
                functions[name] = _wrap(name, _prototype(name)((name, self._library)))
            except AttributeError:
                self._unload()
                raise OSError(f"{path} is not a pH meter driver: it has no function {name}") from None
        self._functions = functions
        # The port as the library names it in its title ("... en Com2:").
        match = re.search(r"Com(\d):", self.TITRE())
        self.port = int(match.group(1)) if match else None

    def __getattr__(self, name):
        if name in _PROTOTYPES:
            if self.__dict__.get("_functions") is None:
                raise ValueError(f"driver {self.path} is closed")
            return self._functions[name]
        raise AttributeError(f"{type(self).__name__!r} object has no attribute {name!r}")

    def __repr__(self):
        state = "closed" if self._functions is None else "loaded"
        return f"<acidcom.Driver {self.path} {state}>"

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def directory(self):
        """The function directory: a list of (signature text, function address)."""
        return self.DLLFUNCTIONDIRECTORY(0)

    def directory_functions(self):
        """The functions of the directory, called through its addresses, by
        export name ("Titre" in a signature is TITRE). Signatures of functions
        unknown to this module are left out. They are valid until close()."""
        functions = {}
        for signature, address in self.directory():
            match = re.search(r"(\w+)\(", signature)
            name = match.group(1).upper() if match else None
            if name in _PROTOTYPES and address:
                functions[name] = _wrap(name, _prototype(name)(address))
        return functions

    def read(self, channels=CHANNELS):
        """One reading of each channel, keyed by its name ("pH", "mV", "°C");
        None where the meter gave no value (value() says why). A channel
        other than 0, 1 and 2 raises ValueError before anything is read."""
        channels = list(channels)
        _check_channels(channels)
        readings = {}
        for channel in channels:
            name = self.NEAD(channel)
            value = self._reading(channel)[0]
            readings[name] = None if value == NO_VALUE else value
        return readings

    def value(self, channel):
        """One reading of the channel (0 pH, 1 mV, 2 °C) as a float. When the
        meter gives no value, raises NoValueError, which says why: from the
        reading's status, or a look at the device of the port and, for a
        silent or late meter, a watch of the line for one more time limit."""
        _check_channels([channel])
        name = self.NEAD(channel)
        value, reading = self._reading(channel)
        if value != NO_VALUE:
            return value
        if reading is None:
            raise unknown_port_error(channel, name)
        companion = self._companion_library()
        raise no_value_error(companion, channel, name, companion.diagnose(self.port, channel, reading))

    def settled(self, channel, delta=None, window=None, timeout=120.0):
        """A settled reading of the channel, as acidcom read --stable takes
        it: read until the readings of the last window seconds span no more
        than delta (defaults: 0.01 pH, 1 mV, 0.1 °C over 5 s). Returns
        Settled(value, seconds, drift); raises NotSettledError after timeout
        seconds, NoValueError when the meter gives no value."""
        _check_channels([channel])
        return settled_reading(self, channel, delta, window, timeout)

    def _companion_library(self):
        """The companion library that reads this library's port, loaded at the first call."""
        if self._companion is None:
            self._companion = load_companion(self.path)
        return self._companion

    def _reading(self, channel):
        """The value of the channel and the companion's reading of it (None
        when the library does not say which port it drives)."""
        if self.port is None:
            return self.EAD(channel), None
        reading = self._companion_library().read(self.port, channel)
        # This library holds the port: since it was loaded (until its first
        # reading), or for a reading of another thread. It reads once itself,
        # which lets go of the port. When that gave no value, the companion
        # reads again for a status; after a reading that ran out of time, only
        # once its reply had time to come while the port is closed (the
        # companion's flush then drops it), or the companion would take that
        # late reply for the answer to its own query.
        companion = self._companion_library()
        if companion.status_name(reading.status) == "busy" and reading.holder == os.getpid():
            started = time.monotonic()
            value = self.EAD(channel)
            if value != NO_VALUE:
                return value, None
            if time.monotonic() - started >= READ_TIMEOUT_S:
                time.sleep(READ_TIMEOUT_S)
            reading = companion.read(self.port, channel)
        return reading.value, reading

    def close(self):
        """Unloads the library (the loader then runs its unload step). Calling
        any of its functions afterwards raises ValueError."""
        if self._functions is not None:
            self._functions = None
            self._unload()

    def _unload(self):
        _dlclose(self._library._handle)
        self._library = None


def _port_of(path):
    match = re.fullmatch(r"ACIDCOM(\d)\.so", os.path.basename(path))
    return int(match.group(1)) if match else None


def load(path=None, *, port=None, library_dir=None, device=None):
    """Loads a driver: the file at path, or else ACIDCOM<port>.so (port 2 by
    default) from library_dir or, without it, from where the module finds it
    (ACIDCOM_LIBRARY_DIR, the install, the source tree's build folder, the
    dynamic linker's path; a failure says where it looked).

    device, when given, is the serial device that the library uses for its
    port (it sets ACIDCOM_COM<port> in this process's environment before the
    library is loaded, and points the companion library's port at it);
    without it, the companion's port follows the environment as the library
    does. With a path, the port is the digit of the file name unless port
    says otherwise. The companion library (libacidcom.so.1) is the one beside
    the library, else the one that the same search finds."""
    hint = None
    if path is None:
        port = 2 if port is None else port
        path, hint = find_library(port, library_dir)
    elif port is None:
        port = _port_of(path)
    if device is not None:
        if port is None:
            raise ValueError(f"cannot tell the port of {path}: give port= with device=")
        os.environ[f"ACIDCOM_COM{port}"] = device
    try:
        driver = Driver(path)
    except OSError as error:
        if hint is None:
            raise
        raise OSError(f"{error}; {hint}") from None
    if port is not None:
        try:
            driver._companion_library().set_device(port, device)
        except (OSError, ValueError):
            driver.close()
            raise
    return driver
