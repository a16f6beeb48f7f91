# SPDX-License-Identifier: MIT
"""The driver library loaded with ctypes: its eighteen functions under their
own names, the readings of the three channels through the companion library,
and load()."""

import datetime
import os
import re
import threading
import time
from typing import Any, Callable, Dict, Iterable, List, NamedTuple, Optional, Tuple, Union

from . import exports, system
from .channels import CHANNELS, Channel, Readings, channel_number, channel_numbers
from .companion import Companion, Meter, load_companion
from .library_search import find_library
from .no_value import no_value_error, unknown_port_error
from .titration import Settled, settled_reading
from .value import Value

NO_VALUE = -777
# The ports that the driver libraries are built for.
PORTS = (1, 2)

# The Drivers of each library file that are loaded: the library's start-up
# runs at the first load only, and opens its port until its first reading.
_loaded: Dict[str, int] = {}
_loaded_lock = threading.Lock()


class Sample(NamedTuple):
    """One reading of the three channels: time is when it began (UTC), a
    value (a Value: a float shown as the meter sent it) None where the meter
    gave none. A list of them is a pandas DataFrame with the columns of a
    log: pandas.DataFrame(samples)."""

    time: datetime.datetime
    ph: Optional[float]
    mv: Optional[float]
    celsius: Optional[float]


class Driver:
    """One loaded driver library; close() (or the end of a with block) unloads
    it. port is the COM port that the library names in its title (None when
    it names none). read(), value(), sample() and settled() read the device
    of that port as it was at the load, through a handle of the companion
    library found beside it (its own device: another Driver never moves it),
    which tells why a reading gave no value and waits for a device that
    another reader holds, as acidcom does. Any thread may call any function; after close(), each raises
    ValueError. close() waits for the calls that are running; a reading that
    waits for its turn at the meter ends at once, with ValueError."""

    # The library's own functions (dir() lists them, help() tells what each does).
    DLLFUNCTIONDIRECTORY: Callable[..., List[Tuple[str, int]]]
    EA: Callable[[int], int]
    NEA: Callable[[int], str]
    EAD: Callable[[int], float]
    NEAD: Callable[[int], str]
    SA: Callable[[int, int], int]
    NSA: Callable[[int], str]
    SAD: Callable[[int, float], float]
    NSAD: Callable[[int], str]
    EB: Callable[[int], int]
    NEB: Callable[[int], str]
    SB: Callable[[int, int], int]
    NSB: Callable[[int], str]
    DETAIL: Callable[[], str]
    TITRE: Callable[[], str]
    PEAD: Callable[[int], float]
    PSAD: Callable[[int, float], float]
    WEP: Callable[[int], int]

    def __init__(self, path: str):
        self.path = path
        self._companion: Optional[Companion] = None
        self._meter: Optional[Meter] = None
        self._gate = exports.Gate(path)
        try:
            self._library = system.load_driver(path)
        except OSError as error:
            raise OSError(f"cannot load driver {path}: {error}{system.LOAD_NOTE}") from None
        found = {}
        for name in exports.EXPORTS:
            try:
                found[name] = exports.prototype(name)((name, self._library))
            except AttributeError:
                self._gate.shut_down()
                self._unload()
                raise OSError(f"{path} is not a pH meter driver: it has no function {name}") from None
        self._faces = {name: exports.face(name, function) for name, function in found.items()}
        # The port as the library names it in its title ("... en Com2:").
        match = re.search(r"Com(\d):", self._faces["TITRE"]())
        self.port = int(match.group(1)) if match else None
        # The calls of this Driver, one at a time; other Drivers and the
        # libraries of the process take turns on a device by themselves.
        self._turn = exports.Turn()
        with _loaded_lock:
            # Its library's start-up holds the port until a reading of the library itself.
            self._holds_port = _loaded.get(path, 0) == 0
            _loaded[path] = _loaded.get(path, 0) + 1
        self._device_at_load = os.environ.get(f"ACIDCOM_COM{self.port}")
        self._functions = {name: exports.bind(name, function, self._gate, self._turn) for name, function in found.items()}

    def __getattr__(self, name: str) -> Any:
        if name in exports.EXPORTS and "_functions" in self.__dict__:
            return self._functions[name]
        raise AttributeError(f"{type(self).__name__!r} object has no attribute {name!r}")

    def __dir__(self) -> Iterable[str]:
        return sorted(set(super().__dir__()) | set(exports.EXPORTS))

    def __repr__(self) -> str:
        state = "closed" if self._gate.shut else "loaded"
        return f"<acidcom.Driver {self.path} {state}>"

    def __enter__(self) -> "Driver":
        return self

    def __exit__(self, *exc: Any) -> None:
        self.close()

    def directory(self) -> List[Tuple[str, int]]:
        """The function directory: a list of (signature text, function address)."""
        return self.DLLFUNCTIONDIRECTORY(0)

    def directory_functions(self) -> Dict[str, Callable[..., Any]]:
        """The functions of the directory, called through its addresses, by
        export name ("Titre" in a signature is TITRE). Signatures of functions
        unknown to this module are left out. After close() they raise
        ValueError, as the exports do."""
        functions = {}
        for signature, address in self.directory():
            match = re.search(r"(\w+)\(", signature)
            name = match.group(1).upper() if match else None
            if name in exports.EXPORTS and address:
                functions[name] = exports.bind(name, exports.prototype(name)(address), self._gate, self._turn)
        return functions

    def read(self, channels: Union[Channel, Iterable[Channel]] = CHANNELS) -> Readings:
        """One reading of each channel (a number, or a key: "ph", "mv",
        "celsius"; one of them alone reads that channel), keyed by its key: a
        Value, which shows itself as the meter sent it ({'ph': 7.10, ...});
        None where the meter gave no value (value() says why). A channel the
        meter lacks raises ValueError before anything is read."""
        companion = self._companion_library()
        numbers = channel_numbers(companion, channels)
        keys = companion.channel_keys()
        with self._gate.call(), self._turn.taken(self._gate):
            return Readings(((keys[number], self._value_or_none(number)) for number in numbers), companion)

    def sample(self) -> Sample:
        """One timestamped reading of the three channels."""
        with self._gate.call(), self._turn.taken(self._gate):
            started = datetime.datetime.now(datetime.timezone.utc)
            return Sample(started, *(self._value_or_none(channel) for channel in CHANNELS))

    def value(self, channel: Channel) -> Value:
        """One reading of the channel (0 or "ph", 1 or "mv", 2 or "celsius") as
        a Value: a float that shows itself as the meter sent it (7.10; its
        decimals attribute 2). When the meter gives no value, raises
        NoValueError, which says
        why: from the reading's status, or a look at the device of the port
        and, for a silent or late meter, a watch of the line for one more time
        limit."""
        number = channel_number(self._companion_library(), channel)
        with self._gate.call(), self._turn.taken(self._gate):
            name = self._faces["NEAD"](number)
            value, reading = self._reading(number)
            if value != NO_VALUE:
                return value
            if reading is None:
                raise unknown_port_error(number, name)
            raise no_value_error(self._meter_of().companion, number, name, self._meter_of().diagnose(number, reading),
                                 self.port)

    def settled(self, channel: Channel, delta: Optional[float] = None, window: Optional[float] = None,
                timeout: float = 120.0) -> Settled:
        """A settled reading of the channel (0 or "ph", 1 or "mv", 2 or
        "celsius"), as acidcom read --stable takes it: read until the readings
        of the last window seconds drift no more than delta per minute
        (defaults: 0.02 pH, 1 mV, 0.5 °C per minute over 30 s). Returns
        Settled(value, seconds, drift); raises NotSettledError after timeout
        seconds, NoValueError when the meter gives no value, ValueError for a
        delta, window or timeout that is no finite number, or a window longer
        than the timeout."""
        number = channel_number(self._companion_library(), channel)
        with self._gate.call():
            return settled_reading(self, number, delta, window, timeout)

    def _companion_library(self) -> Companion:
        """The companion library that reads this library's port, loaded at the first call."""
        if self._companion is None:
            self._companion = load_companion(self.path)
        return self._companion

    def _meter_of(self, device: Optional[str] = None) -> Meter:
        """This Driver's own handle of its device: device, else the one that
        the device map gives its port when the handle is first needed."""
        if self._meter is None:
            self._meter = self._companion_library().open(device or f"COM{self.port}")
        return self._meter

    def _value_or_none(self, channel: int) -> Optional[Value]:
        value = self._reading(channel)[0]
        return None if value == NO_VALUE else value

    def _reading(self, channel: int) -> Tuple[Value, Any]:
        """The value of the channel and the companion's reading of it (None
        when the library does not say which port it drives: then the value's
        decimals are not known); the caller holds the gate and the turn."""
        read_itself = self._faces["EAD"]
        if self.port is None:
            return Value(read_itself(channel)), None
        meter = self._meter_of()
        # A library just loaded holds its port since its start-up, until a
        # reading of its own lets go of it: the first reading is the
        # library's, while its port is still this Driver's device; then the
        # handle reads, for a status and the decimals of the meter's reply.
        # After a reading that ran out of time, only once its reply had time to
        # come (the handle's flush then drops it).
        if self._holds_port and os.environ.get(f"ACIDCOM_COM{self.port}") == self._device_at_load:
            self._holds_port = False
            companion = meter.companion
            started = time.monotonic()
            read_itself(channel)
            if time.monotonic() - started >= companion.read_limit():
                time.sleep(max(0.0, started + companion.late_reply_limit() - time.monotonic()))
        self._holds_port = False
        reading = meter.read(channel)
        if meter.companion.status_name(reading.status) == "cancelled":
            raise self._gate.closed_while_waiting()
        return Value(reading.value, None if reading.decimals < 0 else reading.decimals), reading

    def close(self) -> None:
        """Unloads the library (the loader then runs its unload step), once
        the calls that other threads are making have returned; their readings
        that still wait for their turn at the meter end at once, raising
        ValueError (the meter was closed). Calling any of its functions
        afterwards raises ValueError."""
        # Readings of this device through other Drivers may hold its turn: this one's waiting reading ends.
        if self._meter is not None:
            self._meter.cancel()
        if self._gate.shut_down():
            if self._meter is not None:
                self._meter.close()
            self._unload()
            with _loaded_lock:
                _loaded[self.path] -= 1

    def _unload(self) -> None:
        system.unload(self._library)
        self._library = None


def load(path: Optional[str] = None, *, port: Optional[int] = None, library_dir: Optional[str] = None,
         device: Optional[str] = None) -> Driver:
    """Loads a driver: the file at path, or else ACIDCOM<port>.so
    (ACIDCOM<port>.DLL on Windows; port 2 by default) from library_dir or,
    without it, from where the module finds it (ACIDCOM_LIBRARY_DIR, the
    install, the source tree's build folder, the dynamic linker's path; on
    Windows: ACIDCOM_LIBRARY_DIR, beside the module, the install, the build
    folder of this Python's width, the current folder, PATH; a failure says
    where it looked).

    device, when given, is the device that the library uses for its port: a
    serial device ("/dev/ttyUSB0"), on Windows another COM port ("COM5",
    r"\\\\.\\COM12"), or a device server's URL. It sets ACIDCOM_COM<port> in
    this process's environment before the library is loaded (the library's
    own functions, EAD and the rest, read what it names at each reading), and
    the Driver's read(), value(), sample() and settled() read that device
    through a handle of the companion library of its own, which no later
    load moves; without it, the handle opens the device that the environment
    gives the port at the load. With a path, the port is the one that the
    file name names ("ACIDCOM1.so": 1, as acidcom takes it) unless port says
    otherwise. The companion library (libacidcom.so.1, on Windows
    libacidcom-1.dll) is the one beside the library, else the one that the
    same search finds; it tells which devices a port takes. A port other
    than 1 and 2, or a device that the companion library refuses (on
    Windows one that is no COM port or URL), raises ValueError."""
    if port is not None and port not in PORTS:
        raise ValueError(f"no port {port!r}: the driver libraries drive COM1 and COM2, so port is 1 or 2")
    hint = None
    if path is None:
        port = 2 if port is None else port
        path, hint = find_library(port, library_dir)
    elif port is None:
        port = load_companion(path).port_of_library(os.path.basename(path))
    if device is not None:
        if port is None:
            raise ValueError(f"cannot tell the port of {path}: give port= with device=")
        if not load_companion(path).takes_device(device):
            raise ValueError(system.refused_device(device))
        os.environ[f"ACIDCOM_COM{port}"] = device
    try:
        driver = Driver(path)
    except OSError as error:
        if hint is None:
            raise
        raise OSError(f"{error}; {hint}") from None
    if port is not None:
        try:
            driver._meter_of(device)
        except (OSError, ValueError):
            driver.close()
            raise
    return driver
