# SPDX-License-Identifier: MIT
"""Runs Python code with the package seeing Windows, on Linux: sys.platform
is "win32", sys.maxsize that of a Python of the given width, the POSIX-only
modules fail to import, ctypes.CDLL(None) fails as it does on Windows, and
ctypes has WinDLL and WINFUNCTYPE, which load and call as CDLL and
CFUNCTYPE do here (a DLL here is a built .so under the DLL's name).
"kernel32" is a stand-in whose FreeLibrary is dlclose.

    python3 windows_stand_in.py 32|64 CODE

CODE runs with LOADS and FUNCTION_TYPES in its globals: (loader, path) of
each library that the package loaded, "WinDLL" or "CDLL", in order; the
maker of each function type made, "WINFUNCTYPE" or "CFUNCTYPE".
"""

import ctypes
import importlib.abc
import sys

POSIX_ONLY = ("fcntl", "termios", "grp", "pwd")
# The values of sys.maxsize on Windows: a Python of each width.
MAXSIZE = {32: 2**31 - 1, 64: 2**63 - 1}

LOADS = []
FUNCTION_TYPES = []
_CDLL = ctypes.CDLL
_CFUNCTYPE = ctypes.CFUNCTYPE
_dlclose = _CDLL(None).dlclose


class PosixOnly(importlib.abc.MetaPathFinder):
    """Finds the POSIX-only modules nowhere, as Windows does not have them."""

    def find_spec(self, name, path=None, target=None):
        if name in POSIX_ONLY:
            raise ModuleNotFoundError(f"No module named {name!r}", name=name)
        return None


class CDLL(_CDLL):
    def __init__(self, name, *args, **kwargs):
        if name is None:
            raise TypeError("expected str, bytes or os.PathLike object, not NoneType")
        LOADS.append((type(self).__name__, name))
        super().__init__(name, *args, **kwargs)


class WinDLL(CDLL):
    pass


class Kernel32:
    def __init__(self):
        self.FreeLibrary = _dlclose


def win_dll(name, *args, **kwargs):
    return Kernel32() if name == "kernel32" else WinDLL(name, *args, **kwargs)


def function_type(maker):
    def make(*types, **flags):
        FUNCTION_TYPES.append(maker)
        return _CFUNCTYPE(*types, **flags)
    return make


def main():
    width, code = int(sys.argv[1]), sys.argv[2]
    for name in POSIX_ONLY:
        sys.modules.pop(name, None)
    sys.meta_path.insert(0, PosixOnly())
    sys.platform = "win32"
    sys.maxsize = MAXSIZE[width]
    ctypes.CDLL = CDLL
    ctypes.WinDLL = win_dll
    ctypes.CFUNCTYPE = function_type("CFUNCTYPE")
    ctypes.WINFUNCTYPE = function_type("WINFUNCTYPE")
    exec(compile(code, "<case>", "exec"), {"LOADS": LOADS, "FUNCTION_TYPES": FUNCTION_TYPES})


if __name__ == "__main__":
    main()
