# SPDX-License-Identifier: MIT
"""A reading as the meter sent it: the float that the driver gives, which
shows itself with the meter's decimals."""

import re
from typing import Any, Optional

# A format of a width and alignment alone ("", "8", ">8"): it places the text as sent.
_PLACING = re.compile(r"(.?[<>^])?\d*")


class Value(float):
    """A reading: a float, the very double that EAD gives, that shows itself
    as the meter wrote it. The meter's "pH  7.10" is Value(7.1, 2): str(),
    repr() and an f-string give "7.10" (a width places it: {:>8}), where a
    float gives "7.1"; a format of its own ({:.3f}) formats the float. decimals is the
    number of digits after the point that the meter sent (0 for "-123 mV"),
    None where it is not known (a value that did not come from the meter's
    reply). Arithmetic gives plain floats: a computed number is no reading."""

    __slots__ = ("decimals",)
    decimals: Optional[int]

    def __new__(cls, value: float, decimals: Optional[int] = None) -> "Value":
        self = super().__new__(cls, value)
        self.decimals = decimals if decimals is None or decimals >= 0 else None
        return self

    def __repr__(self) -> str:
        if self.decimals is None:
            return float.__repr__(self)
        shown = f"{float(self):.{self.decimals}f}"
        # Shown as sent only when that reads back as the same float, as acidcom's logs do.
        return shown if float(shown) == float(self) else float.__repr__(self)

    __str__ = __repr__

    def __format__(self, spec: str) -> str:
        if not _PLACING.fullmatch(spec):
            return float.__format__(self, spec)
        # To the right unless told otherwise, as a number stands.
        return format(repr(self), spec if any(align in spec for align in "<>^") else ">" + spec)

    def __getnewargs__(self) -> Any:
        return (float(self), self.decimals)
