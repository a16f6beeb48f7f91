# SPDX-License-Identifier: MIT
"""The libraries on Linux: ACIDCOM<port>.so and libacidcom.so.1, loaded with
dlopen; a library that none of the module's folders holds is left to the
dynamic linker's path."""

import ctypes
from ctypes import c_void_p
from typing import Any, List, Tuple

__all__ = ["BUILD_DIR", "COMPANION_FILE", "FUNCTION_TYPE", "LAST_PLACE", "LOAD_NOTE", "driver_file", "last_dirs",
           "load_driver", "refused_device", "search_order", "unload"]

COMPANION_FILE = "libacidcom.so.1"
# The build folder of `make`, beside python/ in the source tree.
BUILD_DIR = "build"
# The exports are plain C functions.
FUNCTION_TYPE = ctypes.CFUNCTYPE
# Where loading a bare file name looks.
LAST_PLACE = "on the dynamic linker's path"
# What a failure to load a library adds: nothing here.
LOAD_NOTE = ""

_dlclose = ctypes.CDLL(None).dlclose
_dlclose.argtypes = (c_void_p,)
_dlclose.restype = ctypes.c_int


def driver_file(port: int) -> str:
    """"ACIDCOM2.so" for port 2."""
    return f"ACIDCOM{port}.so"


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


def refused_device(device: str) -> str:
    """Why a port may not be pointed at the device, which the companion library refuses."""
    return f"no device {device!r}: the name is longer than a device's may be"
