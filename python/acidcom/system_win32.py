# SPDX-License-Identifier: MIT
"""The libraries on Windows: ACIDCOM<port>.DLL and libacidcom-1.dll of this
Python's width. The driver's exports are __stdcall on 32-bit Windows (WinDLL,
WINFUNCTYPE); the companion's functions are cdecl on both widths (CDLL).

ctypes loads a bare DLL name only from the folder of python.exe, System32
and the folders given to os.add_dll_directory(), so the module looks itself
where a Windows user expects a program to find its DLLs. Without
library_dir and ACIDCOM_LIBRARY_DIR, that is beside the module first (as
Windows looks beside a program), then where `cmake --install` put the DLLs,
then the build folder of this width in the source tree, then the current
folder, then each folder of PATH."""

import ctypes
import os
import sys
from ctypes import c_int, c_void_p
from typing import Any, List, Tuple

__all__ = ["BUILD_DIR", "COMPANION_FILE", "FUNCTION_TYPE", "LAST_PLACE", "LOAD_NOTE", "driver_file", "last_dirs",
           "load_driver", "refused_device", "search_order", "unload"]

COMPANION_FILE = "libacidcom-1.dll"
# A process loads only DLLs of its own width.
WIDTH = 64 if sys.maxsize > 2**32 else 32
# The cross-build folder of each width, beside python/ in the source tree, and the download of its DLLs.
_BUILDS = {32: ("build-win", "acidcom-windows-x86.zip"), 64: ("build-win64", "acidcom-windows-x64.zip")}
BUILD_DIR, _DOWNLOAD = _BUILDS[WIDTH]
FUNCTION_TYPE = ctypes.WINFUNCTYPE
# Why a DLL may not load here: one of the other width.
LOAD_NOTE = f"; this Python is {WIDTH}-bit and loads only {WIDTH}-bit DLLs, those of {BUILD_DIR} or {_DOWNLOAD}"
LAST_PLACE = ("in the current folder, in the folders of PATH, and where Windows looks for a DLL by name (the folder "
              "of python.exe, System32, os.add_dll_directory())")

_PACKAGE_DIR = os.path.dirname(os.path.abspath(__file__))

_kernel32 = ctypes.WinDLL("kernel32")
_kernel32.FreeLibrary.argtypes = (c_void_p,)
_kernel32.FreeLibrary.restype = c_int


def driver_file(port: int) -> str:
    """"ACIDCOM2.DLL" for port 2."""
    return f"ACIDCOM{port}.DLL"


def search_order(found: List[Tuple[str, str]]) -> List[Tuple[str, str]]:
    """The folders to look in first, (folder, where it comes from): beside
    the module, then those the module found."""
    return [(_PACKAGE_DIR, "beside the module")] + found


def last_dirs() -> List[str]:
    """The folders to look in after those: the current folder, then each folder of PATH."""
    path = [folder.strip('"') for folder in os.environ.get("PATH", "").split(";")]
    return [os.getcwd()] + [folder for folder in path if folder]


def load_driver(path: str) -> Any:
    return ctypes.WinDLL(path)


def unload(library: Any) -> None:
    _kernel32.FreeLibrary(library._handle)


def refused_device(device: str) -> str:
    """Why a port may not be pointed at the device, which the companion library refuses."""
    return (f"no port {device!r}: on Windows a port's device is another COM port of this machine (COM5, "
            "\\\\.\\COM12) or a device server's URL (socket://HOST:PORT, rfc2217://HOST:PORT)")
