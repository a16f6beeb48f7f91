# SPDX-License-Identifier: MIT
"""A log that `acidcom log` wrote, CSV or JSON lines, read into a pandas
DataFrame with what the log says about itself in its attrs. The companion
library reads it, by acidcom's own reader: this module only frames it."""

import json
import os
import sys
import warnings
from typing import TYPE_CHECKING, Any, Dict

from .companion import load_companion

if TYPE_CHECKING:
    import pandas

# The columns that every frame has besides the log's own.
TIME, NOTE = "time", "note"


def read_log(path: "os.PathLike[str] | str") -> "pandas.DataFrame":
    """The rows of the log at path: a column "time" (UTC, as the log's times
    are), one column per channel by the log's keys ("ph", "mv", "celsius";
    "com1_ph" ... in a log of two meters; NaN where a row has no value) and
    "note" ("" for a row without one, as in both formats). Its attrs hold the
    log's metadata (title, port, device, library, started, interval ...):
    the "#" lines at the top of a CSV log, then those of its sidecar
    LOG.meta. A header of earlier versions (pH, mV, °C) reads as the keys, a
    CSV log for a comma-decimal locale ("time;ph;...", 7,02) as any other. A
    damaged line is left out with a warning ("run.csv:7: skipped: ..."), as
    acidcom plot leaves it out; a last line without its line end, as a run
    cut short leaves, is left out without one. Needs pandas and the
    companion library."""
    pandas = _import_pandas()
    path = os.fspath(path)
    result, text = load_companion("").read_log(path)
    if result > 1:
        raise OSError(result, os.strerror(result), path)
    lines = text.splitlines()
    head = json.loads(lines[0])
    if result == 1:
        raise ValueError(head["error"])
    for warning in head["warnings"]:
        warnings.warn(warning, stacklevel=2)
    columns = [TIME, *head["columns"], NOTE]
    frame = pandas.DataFrame([json.loads(line) for line in lines[1:]], columns=columns)
    frame[TIME] = pandas.to_datetime(frame[TIME], utc=True, **_iso_times(pandas))
    frame[NOTE] = frame[NOTE].astype(str)
    for column in head["columns"]:
        frame[column] = frame[column].astype(float)
    frame.attrs = head["metadata"]
    return frame


def _import_pandas() -> Any:
    try:
        import pandas
    except ImportError as error:
        # In a virtual environment only pip reaches its packages; the system's Python takes Debian's too.
        if sys.prefix != sys.base_prefix:
            hint = " in this virtual environment: pip install pandas"
        else:
            hint = ": pip install pandas (Debian: apt install python3-pandas)"
        raise ImportError(f"acidcom.read_log needs pandas, which is not installed{hint}") from error
    return pandas


def _iso_times(pandas: Any) -> Dict[str, str]:
    """pandas 2 reads each ISO 8601 form (with or without milliseconds or an
    offset, as a spreadsheet may save them back) only when told; 1 always does."""
    return {"format": "ISO8601"} if int(pandas.__version__.split(".")[0]) >= 2 else {}
