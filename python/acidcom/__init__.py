# SPDX-License-Identifier: MIT
"""Read a PHM210 pH meter through its driver library (ACIDCOM2.so or ACIDCOM1.so;
the DLLs of the same names on Windows).

    import acidcom
    with acidcom.load(device="/dev/ttyUSB0") as meter:
        print(meter.TITRE())
        print(meter.read())          # {'ph': 7.00, 'mv': -123, 'celsius': 25}; None: no value
        print(meter.value("ph"))     # 7.00, or NoValueError saying why there is none
        print(meter.sample())        # Sample(time=datetime(...), ph=7.00, mv=-123, celsius=25)
    frame = acidcom.read_log("run.csv")  # a pandas DataFrame, the log's metadata in frame.attrs

load() finds ACIDCOM<port>.so in library_dir when given, else in the folder
named by ACIDCOM_LIBRARY_DIR, else where `cmake --install` put it beside this
module, else in the build folder (build/) of the source tree that this module
was imported or pip-installed from, else on the dynamic linker's path.

On Windows it loads ACIDCOM<port>.DLL of this Python's width (32-bit: the
DLLs of build-win/ or acidcom-windows-x86.zip; 64-bit: build-win64/ or
acidcom-windows-x64.zip) with ctypes.WinDLL, and libacidcom-1.dll beside it
with ctypes.CDLL. It looks in library_dir when given, else in the folder
named by ACIDCOM_LIBRARY_DIR, else beside this module's own files, then
where `cmake --install` put it, then in the source tree's build folder of
this width, then in the current folder, then in each folder of PATH, then
where Windows looks for a DLL by name. device= is another COM port there
("COM5", r"\\\\.\\COM12") or a device server's URL.

A Driver offers the eighteen functions of the library under their own names
(meter.EAD(0), meter.NEAD(2), ...; help(meter.EAD) tells what each does)
with the library's argument and result types: an integer that its 16 bits
cannot hold raises ValueError. Texts come back as str decoded from
Windows-1252, and PEAD and PSAD give the value behind the address that they
return. directory() lists the function directory as a host program sees it,
and directory_functions() binds the functions through the addresses in it.

read(), value() and sample() read the port through the companion library
libacidcom.so.1 (libacidcom-1.dll on Windows), found beside the driver
library (else by the same search): each reading comes with its status, and
NoValueError gives the companion's cause, reason and facts, with this
module's remedy. Their values are Values: floats (the very doubles that EAD
gives) that show themselves as the meter sent them, 7.00 and not 7.0, with
the meter's digits after the point in their decimals attribute. Channels
are 0, 1 and 2 or any word that acidcom takes for one: the logs' keys "ph",
"mv" and "celsius" (CHANNEL_KEYS, which the companion library gives), the
units "pH", "mV" and "°C", or "t".

ports() lists the serial devices of this machine as `acidcom ports -v` does,
from the companion library: each with whether it opens now and the USB
adapter behind it.

A reading blocks for at most about one second. Any thread may call a
Driver's functions; after close() each raises ValueError. The library's
state is one per process: every Driver loaded from the same file shares it;
read(), value(), sample() and settled() read each Driver's own device
through a handle of the companion library, which a later load(device=...)
never moves.

__version__ is this package's version; the libraries of the same release
have the same one.
"""

from typing import Any, List

from .channels import CHANNELS, Readings, channel_keys
from .driver import NO_VALUE, Driver, Sample, load
from .library_search import LIBRARY_DIR_VARIABLE
from .log_file import read_log
from .no_value import Cause, NoValueError
from .ports import SerialPort, ports
from .titration import EquivalencePoint, NotSettledError, Settled, equivalence_points
from .value import Value

__version__ = "1.3.0"


def __getattr__(name: str) -> Any:
    # CHANNEL_KEYS, ("ph", "mv", "celsius"), as the companion library names the channels: asked for when first used.
    if name == "CHANNEL_KEYS":
        return channel_keys()
    raise AttributeError(f"module {__name__!r} has no attribute {name!r}")


def __dir__() -> List[str]:
    return sorted([*globals(), "CHANNEL_KEYS"])

__all__ = ["CHANNELS", "NO_VALUE", "LIBRARY_DIR_VARIABLE", "Cause", "Driver", "NoValueError", "Readings",
           "Sample", "Value", "load", "read_log", "EquivalencePoint", "NotSettledError", "Settled",
           "equivalence_points", "SerialPort", "ports"]
