"""The libraries on Linux: ACIDCOM<port>.so and libacidcom.so.1, loaded with
dlopen; a library that none of the module's folders holds is left to the
dynamic linker's path."""

import ctypes
import re
from ctypes import c_void_p
from typing import Any, List, Optional, Tuple

__all__ = ["BUILD_DIR", "COMPANION_FILE", "FUNCTION_TYPE", "LAST_PLACE", "LOAD_NOTE", "check_device", "driver_file",
           "last_dirs", "load_driver", "port_of_file", "search_order", "unload"]

COMPANION_FILE = "libacidcom.so.1"
# The build folder of `make`, beside python/ in the source tree.
BUILD_DIR = "build"
# The exports are plain C functions.
FUNCTION_TYPE = ctypes.CFUNCTYPE
# Where loading a bare file name looks.
LAST_PLACE = "on the dynamic linker's path"
# What a failure to load a library adds: nothing here.
LOAD_NOTE = ""

_DRIVER_FILE = re.compile(r"ACIDCOM(\d)\.so")

_dlclose = ctypes.CDLL(None).dlclose
_dlclose.argtypes = (c_void_p,)
_dlclose.restype = ctypes.c_int


def driver_file(port: int) -> str:
    """"ACIDCOM2.so" for port 2."""
    return f"ACIDCOM{port}.so"


def port_of_file(name: str) -> Optional[int]:
    """The port of a driver library's file name; None for another name."""
    match = _DRIVER_FILE.fullmatch(name)
    return int(match.group(1)) if match else None


def search_order(found: List[Tuple[str, str]]) -> List[Tuple[str, str]]:
    """The folders to look in, (folder, where it comes from): those the
    module found, nothing more."""
    return found


def last_dirs() -> List[str]:
    """The folders to look in after those: none, the dynamic linker looks on."""
    return []


def load_driver(path: str) -> Any:
    return ctypes.CDLL(path)


def unload(library: Any) -> None:
    _dlclose(library._handle)


def check_device(device: str) -> None:
    """Any path or URL may name a port's device here."""
