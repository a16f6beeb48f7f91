# SPDX-License-Identifier: MIT
"""How the meter's channels are named: by number (0, 1, 2) or by any word
that the companion library takes for one (the logs' keys "ph", "mv",
"celsius", the driver's units "pH", "mV", "°C", "t", "0" ...). Readings are
keyed by the logs' keys; the other words, which read() used to give, still
find them for a release."""

import warnings
from typing import Any, Dict, Iterable, List, Optional, Tuple, Union

from .companion import Companion, load_companion

# Channels 0, 1 and 2: pH, electrode potential in mV, temperature in degrees C.
CHANNELS = (0, 1, 2)

Channel = Union[int, str]


def channel_keys() -> Tuple[str, ...]:
    """The keys of channels 0, 1 and 2, as the companion library names them: ("ph", "mv", "celsius")."""
    return load_companion("").channel_keys()


def channel_number(companion: Companion, channel: Channel) -> int:
    """The number of a channel given by number or by a word; ValueError for any other."""
    word = str(channel) if isinstance(channel, int) and not isinstance(channel, bool) else channel
    number = companion.channel_of_word(word) if isinstance(word, str) else None
    if number is None:
        keys = companion.channel_keys()
        raise ValueError(f"no channel {channel!r}: the meter has channels 0, 1 and 2, named "
                         f"{', '.join(map(repr, keys[:-1]))} and {keys[-1]!r}")
    return number


def channel_numbers(companion: Companion, channels: Union[Channel, Iterable[Channel]]) -> List[int]:
    """The numbers of one channel or of several; a text is one channel's
    word, never a list of letters."""
    if isinstance(channels, (str, int)):
        return [channel_number(companion, channels)]
    return [channel_number(companion, channel) for channel in channels]


class Readings(Dict[str, Optional[float]]):
    """Values keyed by channel key ("ph", "mv", "celsius"), None where the
    meter gave none. The channel's other words ("pH", "°C") still find them,
    with a DeprecationWarning: they go in the next release."""

    def __init__(self, values: Iterable[Tuple[str, Optional[float]]], companion: Companion):
        super().__init__(values)
        # Its path, not the library: readings pickle.
        self._companion_path = companion.path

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

    def _renamed(self, name: str) -> Optional[str]:
        """The key of the channel that another of its words names, with a warning; None for no such word."""
        if not isinstance(name, str):
            return None
        companion = load_companion(self._companion_path)
        channel = companion.channel_of_word(name)
        key = None if channel is None else companion.channel_keys()[channel]
        if key is None or key == name:
            return None
        warnings.warn(f"the reading {name!r} is now {key!r}: the units as keys go in the next release",
                      DeprecationWarning, stacklevel=3)
        return key
