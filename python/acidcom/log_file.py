"""A log that `acidcom log` wrote, CSV or JSON lines, read into a pandas
DataFrame with what the log says about itself in its attrs."""

import io
import json
import os
import sys
from typing import TYPE_CHECKING, Any, Dict, List, Tuple

from .channels import key_of_unit

if TYPE_CHECKING:
    import pandas

TIME_KEY, NOTE_KEY = "time", "note"
SIDECAR_SUFFIX = ".meta"


def read_log(path: "os.PathLike[str] | str") -> "pandas.DataFrame":
    """The rows of the log at path: a column "time" (UTC, as the log's times
    are), one column per channel by the log's keys ("ph", "mv", "celsius";
    "com1_ph" ... in a log of two meters; NaN where a row has no value) and
    "note" ("" for a row without one, as in both formats). Its attrs hold the
    log's metadata (title, port, device, library, started, interval ...):
    the "#" lines at the top of a CSV log, then those of its sidecar
    LOG.meta. A header of earlier versions (pH, mV, °C) reads as the keys. A
    last line without its line end, as a run cut short leaves, is left out.
    Needs pandas."""
    pandas = _import_pandas()
    path = os.fspath(path)
    metadata, lines = _read_lines(path)
    if lines[0][1].startswith("{"):
        frame = _json_rows(pandas, path, lines)
    else:
        frame = pandas.read_csv(io.StringIO("\n".join(text for _, text in lines)))
    frame = frame.rename(columns=lambda name: key_of_unit(name) or name)
    frame[TIME_KEY] = pandas.to_datetime(frame[TIME_KEY], utc=True, **_iso_times(pandas))
    frame[NOTE_KEY] = frame[NOTE_KEY].fillna("").astype(str) if NOTE_KEY in frame else ""
    for column in frame.columns.drop([TIME_KEY, NOTE_KEY]):
        frame[column] = frame[column].astype(float)
    _read_sidecar(path + SIDECAR_SUFFIX, metadata)
    frame.attrs = metadata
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


def _read_lines(path: str) -> Tuple[Dict[str, str], List[Tuple[int, str]]]:
    """The metadata of the "#" lines above the first row, and the numbered
    lines of rows (the CSV header first), without comments and blank lines."""
    with open(path, encoding="utf-8", newline="") as file:
        text = file.read()
    metadata: Dict[str, str] = {}
    lines = []
    for number, line in enumerate(text.split("\n")[:-1], start=1):
        line = line.rstrip("\r")
        if line.startswith("#"):
            if not lines:
                _read_entry(line[1:], metadata)
        elif line:
            lines.append((number, line))
    if not lines or not (lines[0][1].startswith("{") or lines[0][1].split(",")[0].strip('"') == TIME_KEY):
        where = f"{path}:{lines[0][0]}" if lines else path
        raise ValueError(f'{where}: expected the header row "time,..." or a JSON object of an acidcom log')
    return metadata, lines


def _read_entry(line: str, metadata: Dict[str, str]) -> None:
    """A "key: value" line; a key already there is kept."""
    key, colon, value = line.strip(" ").partition(":")
    if colon and key:
        metadata.setdefault(key, value.lstrip(" "))


def _read_sidecar(path: str, metadata: Dict[str, str]) -> None:
    try:
        with open(path, encoding="utf-8") as file:
            for line in file:
                _read_entry(line.rstrip("\r\n"), metadata)
    except FileNotFoundError:
        pass


def _json_rows(pandas: Any, path: str, lines: List[Tuple[int, str]]) -> "pandas.DataFrame":
    rows = []
    for number, line in lines:
        try:
            rows.append(json.loads(line))
        except ValueError as error:
            raise ValueError(f"{path}:{number}: not a JSON object: {error}") from None
    return pandas.DataFrame(rows, columns=list(rows[0]))
