"""Read a PHM210 pH meter through its driver library (ACIDCOM2.so or ACIDCOM1.so).

    import acidcom
    with acidcom.load(device="/dev/ttyUSB0") as meter:
        print(meter.TITRE())
        print(meter.read())          # {'pH': 7.02, 'mV': -123.0, '°C': 25.0}; None: no value
        print(meter.value(0))        # 7.02, or NoValueError saying why there is none

load() finds ACIDCOM<port>.so in library_dir when given, else in the folder
named by ACIDCOM_LIBRARY_DIR, else where `cmake --install` put it beside this
module, else in the build folder (build/) of the source tree that this module
was imported or pip-installed from, else on the dynamic linker's path.

A Driver offers the eighteen functions of the library under their own names
(meter.EAD(0), meter.NEAD(2), ...) with the library's argument and result
types; texts come back as str decoded from Windows-1252, and PEAD and PSAD
give the value behind the address that they return. directory() lists the
function directory as a host program sees it, and directory_functions()
binds the functions through the addresses in it.

read() and value() read the port through the companion library
libacidcom.so.1, found beside the driver library (else by the same search):
each reading comes with its status, and NoValueError gives the companion's
cause, reason and facts, with this module's remedy.

A reading blocks for at most about one second. The library's state is one per
process: every Driver loaded from the same file shares it.
"""

from .driver import CHANNELS, NO_VALUE, Driver, load
from .library_search import LIBRARY_DIR_VARIABLE
from .no_value import Cause, NoValueError
from .titration import EquivalencePoint, NotSettledError, Settled, equivalence_points

__all__ = ["CHANNELS", "NO_VALUE", "LIBRARY_DIR_VARIABLE", "Cause", "Driver", "NoValueError", "load",
           "EquivalencePoint", "NotSettledError", "Settled", "equivalence_points"]
