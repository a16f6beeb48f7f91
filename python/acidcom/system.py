# SPDX-License-Identifier: MIT
"""This system's part of the module: how the libraries are named, where
else they are looked for, how they are loaded and unloaded, and what it
says of a device that a port may not name (system_win32 on Windows, else
system_posix; both give the names of __all__)."""

import sys

if sys.platform == "win32":
    from .system_win32 import *  # noqa: F401,F403
else:
    from .system_posix import *  # noqa: F401,F403
