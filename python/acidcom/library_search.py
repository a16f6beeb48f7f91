# SPDX-License-Identifier: MIT
"""Where load() finds the driver library of a port, and the companion
library beside it: in the folder it is given, else in ACIDCOM_LIBRARY_DIR,
else beside a module installed by `cmake --install`, else in the build
folder of the source tree that the module comes from (imported from python/
or installed from it with pip), else on the dynamic linker's path. Windows
adds its own places (system_win32)."""

import importlib.metadata
import json
import os
import urllib.parse
import urllib.request
from typing import List, Optional, Tuple

from . import system

LIBRARY_DIR_VARIABLE = "ACIDCOM_LIBRARY_DIR"

_PACKAGE_DIR = os.path.dirname(os.path.abspath(__file__))


def _installed_dir() -> Optional[str]:
    """The library folder of an installed copy, recorded by `cmake --install`
    relative to this folder so that the prefix may move."""
    try:
        from . import _installed
    except ImportError:
        return None
    return os.path.normpath(os.path.join(_PACKAGE_DIR, _installed.LIBRARY_DIR))


def _source_dir() -> Optional[str]:
    """The python/ folder of the source tree: the one the package lies in, or
    the folder that pip installed it from (its record of a local install)."""
    parent = os.path.dirname(_PACKAGE_DIR)
    if os.path.isfile(os.path.join(parent, "pyproject.toml")):
        return parent
    for distribution in importlib.metadata.distributions(name="acidcom", path=[parent]):
        record = json.loads(distribution.read_text("direct_url.json") or "{}")
        url = urllib.parse.urlparse(record.get("url", ""))
        if url.scheme == "file" and "dir_info" in record:
            return urllib.request.url2pathname(url.path)
    return None


def search_dirs() -> List[Tuple[str, str]]:
    """(folder, where it comes from) of each place that load() looks in
    without a library_dir, in order; ACIDCOM_LIBRARY_DIR, when set, alone."""
    chosen = os.environ.get(LIBRARY_DIR_VARIABLE)
    if chosen:
        return [(chosen, LIBRARY_DIR_VARIABLE)]
    found = []
    installed = _installed_dir()
    if installed:
        found.append((installed, "installed with the module"))
    source = _source_dir()
    if source:
        found.append((os.path.normpath(os.path.join(source, os.pardir, system.BUILD_DIR)),
                      f"build folder of {os.path.dirname(source)}"))
    return system.search_order(found)


def find_library(port: int, library_dir: Optional[str] = None) -> Tuple[str, Optional[str]]:
    """The path to load for the port, and a hint for when loading it fails
    (None when the caller chose the folder)."""
    return find_file(system.driver_file(port), library_dir)


def find_file(name: str, library_dir: Optional[str] = None) -> Tuple[str, Optional[str]]:
    """The path to load for the library file name, and a hint as find_library gives."""
    if library_dir:
        return os.path.join(library_dir, name), None
    dirs = search_dirs()
    if dirs and dirs[0][1] == LIBRARY_DIR_VARIABLE:
        return os.path.join(dirs[0][0], name), f"{LIBRARY_DIR_VARIABLE} is {dirs[0][0]}"
    for folder in [folder for folder, _ in dirs] + system.last_dirs():
        if os.path.isfile(os.path.join(folder, name)):
            return os.path.join(folder, name), None
    places = "".join(f"{os.path.join(folder, name)} ({origin}), " for folder, origin in dirs)
    return name, (f"looked for it in {places}then {system.LAST_PLACE}; give load(library_dir=FOLDER) or set "
                  f"{LIBRARY_DIR_VARIABLE}=FOLDER, the folder of {name}")
