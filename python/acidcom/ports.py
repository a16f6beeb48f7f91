# SPDX-License-Identifier: MIT
"""The serial devices of this machine, as acidcom ports lists them, from the
companion library."""

import os
from typing import List, NamedTuple, Optional

from . import system
from .companion import PORTS_ADAPTERS, PORTS_ALL, load_companion
from .library_search import find_file
from .no_value import Cause


class SerialPort(NamedTuple):
    """A serial device: its path (COMn on Windows), where a link leads, the
    port (1 to 4) whose ACIDCOM_COMn points at it (0: the system's own), the
    Cause that keeps it from opening (Cause.FINE: it opens) and the state in
    words; with adapters=True what the system knows of the USB adapter behind
    it (empty where it knows nothing), and on Windows its device in the
    system's device map."""
    device: str
    target: str
    com_port: int
    cause: Cause
    state: str
    description: str
    manufacturer: str
    vid_pid: str
    serial_number: str
    system_device: str


def ports(all: bool = False, adapters: bool = False, library_dir: Optional[str] = None) -> List[SerialPort]:
    """The serial devices of this machine and whether each opens now; all
    also lists the /dev/ttyS* without hardware behind them."""
    path, _ = find_file(system.COMPANION_FILE, library_dir)
    companion = load_companion(path)
    found, _ = companion.list_ports((PORTS_ALL if all else 0) | (PORTS_ADAPTERS if adapters else 0))
    return [SerialPort(os.fsdecode(port.device), os.fsdecode(port.target), port.com_port,
                       Cause(companion.cause_name(port.cause)), port.state.decode("utf-8", errors="replace"),
                       port.description.decode("utf-8", errors="replace"),
                       port.manufacturer.decode("utf-8", errors="replace"),
                       f"{port.vendor_id.decode()}:{port.product_id.decode()}" if port.vendor_id else "",
                       port.serial_number.decode("utf-8", errors="replace"), port.system_device.decode(errors="replace"))
            for port in found]
