# SPDX-License-Identifier: MIT
"""The eighteen functions of the driver library as Python calls them: their C
types, their parameters and what each does, each bound behind a gate that
close() shuts."""

import collections
import contextlib
import ctypes
import inspect
import threading
from ctypes import POINTER, c_char_p, c_double, c_int16, c_int32, c_void_p
from typing import Any, Callable, Deque, Dict, Iterator, List, Set, Tuple

from . import system


class DirectoryEntry(ctypes.Structure):
    _fields_ = [("Signature", c_char_p), ("Entry", c_void_p)]


_TEXT = c_char_p
_CELL = POINTER(c_double)
_INT16_RANGE = range(-32768, 32768)

_READING = " Blocks for at most about one second."
_INACTIVE = " The meter has none: gives {}."

# Name: result type, (parameter, type) pairs, what it does.
EXPORTS: Dict[str, Tuple[Any, Tuple[Tuple[str, Any], ...], str]] = {
    "DLLFUNCTIONDIRECTORY": (POINTER(DirectoryEntry), (("unused", c_int16),),
                             "The function directory of the fourteen channel functions: a list of (signature text, "
                             "function address); the argument is not used."),
    "EA": (c_int32, (("channel", c_int16),),
           "The reading scaled to an integer: pH*100, mV, degrees C*10; no value is scaled too (-77700, -777, -7770)."
           + _READING),
    "NEA": (_TEXT, (("channel", c_int16),), 'The name of the channel of EA: "pH*100", "mV", "°C*10"; "" for another.'),
    "EAD": (c_double, (("channel", c_int16),),
            "The reading as the meter wrote it: pH, mV, degrees C; -777.0 when there is none." + _READING),
    "NEAD": (_TEXT, (("channel", c_int16),), 'The name of the channel of EAD: "pH", "mV", "°C"; "" for another.'),
    "SA": (c_int16, (("channel", c_int16), ("value", c_int16)), "Sets an integer output." + _INACTIVE.format("-777")),
    "NSA": (_TEXT, (("channel", c_int16),), "The name of an integer output." + _INACTIVE.format('""')),
    "SAD": (c_double, (("channel", c_int16), ("value", c_double)), "Sets an output." + _INACTIVE.format("-777.0")),
    "NSAD": (_TEXT, (("channel", c_int16),), "The name of an output of SAD." + _INACTIVE.format('""')),
    "EB": (c_int16, (("channel", c_int16),), "Reads a binary input." + _INACTIVE.format("-777")),
    "NEB": (_TEXT, (("channel", c_int16),), "The name of a binary input." + _INACTIVE.format('""')),
    "SB": (c_int16, (("channel", c_int16), ("value", c_int16)), "Sets a binary output." + _INACTIVE.format("-777")),
    "NSB": (_TEXT, (("channel", c_int16),), "The name of a binary output." + _INACTIVE.format('""')),
    "DETAIL": (_TEXT, (), "The description of the library, naming the meter and its port."),
    "TITRE": (_TEXT, (), 'The title of the library, naming the meter and its port: "pHmètre PHM210 en Com2:".'),
    "PEAD": (_CELL, (("channel", c_int16),), "EAD with its value handed over by address: the value in the cell."
             + _READING),
    "PSAD": (_CELL, (("channel", c_int16), ("value", _CELL)),
             "SAD with its value handed over by address: the value in the cell." + _INACTIVE.format("-777.0")),
    "WEP": (c_int16, (("reason", c_int16),), "The unload step, which the loader calls; always 1."),
}

# The exports that read the meter.
READINGS = ("EA", "EAD", "PEAD")

_PYTHON_TYPES = {c_int16: int, c_int32: int, c_double: float, _TEXT: str, _CELL: float}

# End of the directory at the latest; a table without its null entry is broken.
_MAX_DIRECTORY_ENTRIES = 256


class Gate:
    """Lets calls into a loaded library through until shut; shutting waits
    for the calls that are running, so that none runs in an unmapped library,
    and ends at once those that wait for their turn at the meter."""

    def __init__(self, path: str):
        self._path = path
        self._condition = threading.Condition()
        self._running = 0
        self._shut = False
        self._turns: Set["Turn"] = set()  # the turns that calls through this gate wait for

    @property
    def shut(self) -> bool:
        return self._shut

    @contextlib.contextmanager
    def call(self) -> Iterator[None]:
        """Holds the library mapped while the block runs; ValueError once shut."""
        with self._condition:
            if self._shut:
                raise ValueError(f"driver {self._path} is closed")
            self._running += 1
        try:
            yield
        finally:
            with self._condition:
                self._running -= 1
                self._condition.notify_all()

    def shut_down(self) -> bool:
        """Shuts the gate, ends the calls that wait for their turn and waits
        for those that are running; False when it was shut already."""
        with self._condition:
            if self._shut:
                return False
            self._shut = True
            turns = list(self._turns)
        for turn in turns:
            turn.wake()
        with self._condition:
            self._condition.wait_for(lambda: self._running == 0)
        return True

    def waits_for(self, turn: "Turn") -> None:
        """Notes that a call through the gate waits for the turn, which shutting wakes."""
        with self._condition:
            self._turns.add(turn)

    def closed_while_waiting(self) -> ValueError:
        """The error of a reading whose turn had not come when the gate shut."""
        return ValueError(f"driver {self._path} is closed: the meter was closed while this reading waited for its "
                          "turn")


class Turn:
    """The readings of one port in this process, one at a time and in the
    order they asked: a reading waits for its turn, or ends when the gate of
    its driver shuts meanwhile."""

    def __init__(self) -> None:
        self._condition = threading.Condition()
        self._waiting: Deque[object] = collections.deque()  # a token per waiting reading, the first first
        self._taken = False

    @contextlib.contextmanager
    def taken(self, gate: Gate) -> Iterator[None]:
        """Holds the turn while the block runs; ValueError, without it, when the gate shuts first."""
        # Noted before the wait, so that a shut gate's wake cannot come between the look and the wait.
        gate.waits_for(self)
        token = object()
        with self._condition:
            self._waiting.append(token)
            try:
                self._condition.wait_for(lambda: gate.shut or (not self._taken and self._waiting[0] is token))
            finally:
                # Out of the line whatever ended the wait, so that the next one may come first.
                self._waiting.remove(token)
                self._condition.notify_all()
            if gate.shut:
                raise gate.closed_while_waiting()
            self._taken = True
        try:
            yield
        finally:
            with self._condition:
                self._taken = False
                self._condition.notify_all()

    def wake(self) -> None:
        """Lets the waiting readings look at their gates again."""
        with self._condition:
            self._condition.notify_all()


def prototype(name: str) -> Any:
    """The ctypes function type of the export (__stdcall on 32-bit Windows)."""
    restype, parameters, _ = EXPORTS[name]
    return system.FUNCTION_TYPE(restype, *(ctype for _, ctype in parameters))


def decode(text: bytes) -> str:
    return text.decode("cp1252", errors="replace")


def _entries(table: Any) -> List[Tuple[str, int]]:
    """(signature, address) pairs of a directory table, up to its null entry."""
    pairs = []
    for index in range(_MAX_DIRECTORY_ENTRIES):
        entry = table[index]
        if entry.Signature is None and entry.Entry is None:
            return pairs
        pairs.append((decode(entry.Signature or b""), entry.Entry))
    raise ValueError(f"function directory has no null end entry within {_MAX_DIRECTORY_ENTRIES} entries")


def face(name: str, function: Any) -> Callable[..., Any]:
    """The Python face of one C function: texts as str, cells as float; for a
    caller that holds the gate itself."""
    restype = EXPORTS[name][0]
    if name == "PSAD":
        return lambda channel, value: function(channel, ctypes.byref(c_double(value))).contents.value
    if restype is _CELL:
        return lambda channel: function(channel).contents.value
    if restype is _TEXT:
        return lambda *args: decode(function(*args))
    if name == "DLLFUNCTIONDIRECTORY":
        return lambda unused: _entries(function(unused))
    return function


def _signature(name: str) -> inspect.Signature:
    restype, parameters, _ = EXPORTS[name]
    returns = List[Tuple[str, int]] if name == "DLLFUNCTIONDIRECTORY" else _PYTHON_TYPES[restype]
    default = {"unused": 0}
    return inspect.Signature(
        [inspect.Parameter(parameter, inspect.Parameter.POSITIONAL_OR_KEYWORD, annotation=_PYTHON_TYPES[ctype],
                           default=default.get(parameter, inspect.Parameter.empty))
         for parameter, ctype in parameters], return_annotation=returns)


def _checked(name: str, signature: inspect.Signature, arguments: Tuple[Any, ...], keywords: Dict[str, Any]) -> list:
    """The arguments in order, each one its C type holds: ctypes would cut an
    integer to 16 bits (65536 would be channel 0)."""
    bound = signature.bind(*arguments, **keywords)
    bound.apply_defaults()
    checked = []
    for (parameter, ctype), value in zip(EXPORTS[name][1], bound.args):
        if ctype is c_int16:
            value = _int16(name, parameter, value)
        checked.append(value)
    return checked


def _int16(name: str, parameter: str, value: Any) -> int:
    try:
        number = value.__index__()
    except AttributeError:
        raise TypeError(f"{name}: {parameter} must be an integer, not {type(value).__name__}") from None
    if number not in _INT16_RANGE:
        raise ValueError(f"{name}: {parameter} {number} is out of range: the library takes -32768 to 32767 "
                         "(the meter's channels are 0, 1 and 2)")
    return number


def bind(name: str, function: Any, gate: Gate, turn: Turn) -> Callable[..., Any]:
    """The export as a Python function: arguments checked, called only while
    the gate is open and, for a reading, in its turn, with its name,
    signature and docstring."""
    python_face = face(name, function)
    signature = _signature(name)
    reads = name in READINGS

    def export(*arguments: Any, **keywords: Any) -> Any:
        checked = _checked(name, signature, arguments, keywords)
        with gate.call(), turn.taken(gate) if reads else contextlib.nullcontext():
            return python_face(*checked)

    export.__name__ = export.__qualname__ = name
    export.__doc__ = EXPORTS[name][2]
    export.__signature__ = signature  # type: ignore[attr-defined]
    return export

