"""How the meter's channels are named: by number (0, 1, 2) or by the keys
that the logs give their columns ("ph", "mv", "celsius"); the driver's units
("pH", "mV", "°C"), which read() used to give, still work for a release."""

import warnings
from typing import Any, Dict, Iterable, List, Optional, Union

# Channels 0, 1 and 2: pH, electrode potential in mV, temperature in degrees C.
CHANNELS = (0, 1, 2)
CHANNEL_KEYS = ("ph", "mv", "celsius")
# The driver's names of the channels (NEAD), as logs of earlier versions headed them.
UNITS = ("pH", "mV", "°C")

Channel = Union[int, str]


def channel_number(channel: Channel) -> int:
    """The number of a channel given by number or by key; ValueError for any other."""
    if channel in CHANNEL_KEYS:
        return CHANNEL_KEYS.index(channel)
    if isinstance(channel, int) and not isinstance(channel, bool) and channel in CHANNELS:
        return channel
    raise ValueError(f"no channel {channel!r}: the meter has channels 0, 1 and 2, named 'ph', 'mv' and 'celsius'")


def channel_numbers(channels: Union[Channel, Iterable[Channel]]) -> List[int]:
    """The numbers of one channel or of several; a text is one channel's key,
    never a list of letters."""
    if isinstance(channels, (str, int)):
        return [channel_number(channels)]
    return [channel_number(channel) for channel in channels]


def key_of_unit(name: str) -> Optional[str]:
    """The key of a channel named by its unit ("°C" gives "celsius"); None for another name."""
    return CHANNEL_KEYS[UNITS.index(name)] if name in UNITS else None


class Readings(Dict[str, Optional[float]]):
    """Values keyed by channel key ("ph", "mv", "celsius"), None where the
    meter gave none. The units ("pH", "mV", "°C") still find them, with a
    DeprecationWarning: they go in the next release."""

    def __missing__(self, name: str) -> Optional[float]:
        key = self._renamed(name)
        if key is None:
            raise KeyError(name)
        return self[key]

    def __contains__(self, name: object) -> bool:
        return super().__contains__(name) or (isinstance(name, str) and super().__contains__(self._renamed(name)))

    def get(self, name: str, default: Any = None) -> Any:
        if super().__contains__(name):
            return super().__getitem__(name)
        key = self._renamed(name)
        return default if key is None else super().get(key, default)

    @staticmethod
    def _renamed(name: str) -> Optional[str]:
        key = key_of_unit(name)
        if key is not None:
            warnings.warn(f"the reading {name!r} is now {key!r}: the units as keys go in the next release",
                          DeprecationWarning, stacklevel=3)
        return key
