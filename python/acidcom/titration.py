# SPDX-License-Identifier: MIT
"""Settled readings and the equivalence points of a titration, through the
companion library's C API (acidcom_meter_read_settled, acidcom_equivalence_points):
the rules are the ones acidcom read --stable and acidcom titrate follow."""

import ctypes
import math
from collections import namedtuple
from ctypes import POINTER, c_char, c_double, c_int, c_size_t

from .companion import load_companion
from .value import Value


class _Point(ctypes.Structure):
    _fields_ = [("volume", c_double), ("ph", c_double), ("slope", c_double)]


class _Jump(ctypes.Structure):
    _fields_ = [("rise", c_double), ("uncertainty", c_double), ("weak", c_int), ("reason", c_char * 96)]


_PROTOTYPES = {
    "acidcom_settle_problem": (ctypes.c_char_p, (c_int, c_double, c_double, c_double)),
    "acidcom_equivalence_points_judged": (c_int, (POINTER(c_double), POINTER(c_double), c_size_t, c_double,
                                                  POINTER(_Point), POINTER(_Jump), c_size_t, POINTER(c_char),
                                                  c_size_t)),
}

# As many points as any acid has protons, and more.
_POINT_LIMIT = 16
_bound = {}

Settled = namedtuple("Settled", "value seconds drift")
Settled.__doc__ = ("A settled reading: its value (a Value, with the meter's decimals), how many seconds it took, the "
                   "drift of its last window per minute.")

EquivalencePoint = namedtuple("EquivalencePoint", "volume ph slope rise uncertainty weak")
EquivalencePoint.__doc__ = ("An equivalence point: mL of titrant, the pH there, dpH/dV there (pH per mL), how far "
                            "the pH changes across its jump, its uncertainty in mL, and why it is weak (else '').")


class NotSettledError(TimeoutError):
    """The readings did not settle in time; drift is the span of the last window."""

    def __init__(self, message, drift):
        super().__init__(message)
        self.drift = drift


def _functions(companion):
    """The companion's chemistry functions, bound once per library."""
    if companion.path not in _bound:
        library = ctypes.CDLL(companion.path)
        for name, (restype, argtypes) in _PROTOTYPES.items():
            function = getattr(library, name)
            function.restype, function.argtypes = restype, argtypes
        _bound[companion.path] = library
    return _bound[companion.path]


def settled_reading(meter, channel, delta, window, timeout):
    """The meter's settled reading of the channel (Driver.settled)."""
    companion = meter._companion_library()
    delta, window = -1.0 if delta is None else float(delta), -1.0 if window is None else float(window)
    problem = _functions(companion).acidcom_settle_problem(channel, delta, window, float(timeout))
    if problem is not None:
        raise ValueError(f"delta {delta}, window {window}, timeout {timeout}: {problem.decode()}")
    with meter._turn.taken(meter._gate):
        # A driver just loaded holds the port until its first reading: that reading lets go of it. The
        # meter sends a channel with the same decimals each time: the settled value shows them.
        decimals = meter._reading(channel)[0].decimals
        result = meter._meter_of().read_settled(channel, delta, window, float(timeout))
    outcome = result.result
    if outcome < 0:
        # The first reading gave no value; value() reads again and says why.
        return Settled(meter.value(channel), result.elapsed_s, math.nan)
    if outcome > 0:
        raise NotSettledError(f"{companion.channel_keys()[channel]} did not settle within {timeout} s: it drifts "
                              f"{result.drift:g} per minute over the window", result.drift)
    return Settled(Value(result.value, decimals), result.elapsed_s, result.drift)


def equivalence_points(volumes, ph, min_jump=None):
    """The equivalence points of a titration curve, by volume: volumes in mL
    (increasing) and their pH, any sequences of numbers (lists, NumPy arrays,
    pandas columns). A jump that changes the pH by less than min_jump (default
    0.4) is a point flagged weak. Raises ValueError saying why when they are
    no curve."""
    volumes = [float(v) for v in volumes]
    ph = [float(p) for p in ph]
    if len(volumes) != len(ph):
        raise ValueError(f"{len(volumes)} volumes and {len(ph)} pH values: one of each per reading")
    count = len(volumes)
    points, jumps = (_Point * _POINT_LIMIT)(), (_Jump * _POINT_LIMIT)()
    error = ctypes.create_string_buffer(256)
    found = _functions(load_companion("")).acidcom_equivalence_points_judged(
        (c_double * max(count, 1))(*volumes), (c_double * max(count, 1))(*ph), count,
        -1.0 if min_jump is None else float(min_jump), points, jumps, _POINT_LIMIT, error, len(error))
    if found < 0:
        raise ValueError(error.value.decode())
    return [EquivalencePoint(p.volume, p.ph, p.slope, j.rise, j.uncertainty, j.reason.decode())
            for p, j in zip(points[:min(found, _POINT_LIMIT)], jumps)]
