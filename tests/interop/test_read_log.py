# SPDX-License-Identifier: MIT
"""Reads a log written by `acidcom log` with another program, as a lab would.

test_read_log.py pandas|libreoffice ACIDCOM METER_SIM

The log has two runs (the second --append'ed, so one row is noted
"restarted") of a simulated meter at pH 4.01, -87 mV and 21 degrees.
pandas:      pandas.read_csv(path) with no arguments gives the columns, the
             numbers as numbers and, through pd.to_datetime, the times.
libreoffice: soffice --headless --convert-to fods imports the CSV; its
             cells of the time column are dates, those of the values floats.
Exits 77 when the reader is not installed.
"""
import datetime
import os
import shutil
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

from simulated_meter import simulated_meter

COLUMNS = ["time", "ph", "mv", "celsius", "note"]
VALUES = {"ph": 4.01, "mv": -87.0, "celsius": 21.0}
ROWS = 4  # two runs of two rows


def fail(message):
    print("test_read_log.py: " + message, file=sys.stderr)
    sys.exit(1)


def write_log(acidcom, meter_sim, folder):
    """Runs acidcom log twice on a simulated meter; returns the log's path."""
    link = os.path.join(folder, "meter")
    with simulated_meter(meter_sim, link, fail):
        path = os.path.join(folder, "run.csv")
        for extra in ([], ["--append"]):
            run = subprocess.run([acidcom, "log", "-d", link, "-n", "2", "-i", "0.1", "-o", path] + extra,
                                 capture_output=True, text=True, timeout=30)
            if run.returncode != 0:
                fail("acidcom log failed: " + run.stderr)
        return path


def check_pandas(path, started):
    try:
        import pandas as pd
    except ImportError:
        print("pandas is not installed (Debian: python3-pandas): skipped", file=sys.stderr)
        sys.exit(77)
    frame = pd.read_csv(path)
    if list(frame.columns) != COLUMNS:
        fail("columns: %s" % list(frame.columns))
    if len(frame) != ROWS:
        fail("%d rows, not %d" % (len(frame), ROWS))
    for key, value in VALUES.items():
        if not pd.api.types.is_numeric_dtype(frame[key]) or list(frame[key]) != [value] * ROWS:
            fail("%s: %s (%s)" % (key, list(frame[key]), frame[key].dtype))
    times = pd.to_datetime(frame["time"])
    if times.isna().any():
        fail("times that pandas does not read: %s" % list(frame["time"]))
    # UTC without offset: within a minute of the start of the test, not hours away.
    now = pd.Timestamp(started.replace(tzinfo=None))
    if abs((times.iloc[0] - now).total_seconds()) > 60 or not times.is_monotonic_increasing:
        fail("times: %s, the test started at %s" % (list(times), now))
    notes = list(frame["note"].fillna(""))
    if notes != ["", "", "restarted", ""]:
        fail("notes: %s" % notes)


OFFICE = "{urn:oasis:names:tc:opendocument:xmlns:office:1.0}"
TABLE = "{urn:oasis:names:tc:opendocument:xmlns:table:1.0}"
TEXT = "{urn:oasis:names:tc:opendocument:xmlns:text:1.0}"


def cells_of(row):
    """The cells of a table row as (type, value, text), repeats spelled out."""
    cells = []
    for cell in row.iter(TABLE + "table-cell"):
        kind = cell.get(OFFICE + "value-type", "")
        value = cell.get(OFFICE + "date-value") or cell.get(OFFICE + "value") or ""
        text = "".join("".join(p.itertext()) for p in cell.iter(TEXT + "p"))
        cells += [(kind, value, text)] * int(cell.get(TABLE + "number-columns-repeated", "1"))
    return cells


def check_libreoffice(path, started, folder):
    soffice = shutil.which("soffice") or shutil.which("libreoffice")
    if soffice is None:
        print("LibreOffice is not installed (Debian: libreoffice-calc-nogui): skipped", file=sys.stderr)
        sys.exit(77)
    # A profile of its own, so that no other LibreOffice is in the way.
    profile = "file://" + os.path.join(folder, "profile")
    run = subprocess.run([soffice, "-env:UserInstallation=" + profile, "--headless", "--convert-to", "fods",
                          "--outdir", folder, path], capture_output=True, text=True, timeout=150)
    converted = os.path.join(folder, "run.fods")
    if run.returncode != 0 or not os.path.exists(converted):
        fail("soffice did not convert the log: " + run.stdout + run.stderr)
    rows = [cells_of(row) for row in ET.parse(converted).getroot().iter(TABLE + "table-row")]
    rows = [row for row in rows if any(text for _, _, text in row)]
    if [text for _, _, text in rows[0][:len(COLUMNS)]] != COLUMNS:
        fail("header row: %s" % rows[0])
    if len(rows) != ROWS + 1:
        fail("%d rows after the header, not %d" % (len(rows) - 1, ROWS))
    for row in rows[1:]:
        kind, value, text = row[0]
        if kind != "date":
            fail("the time %s is imported as %s, not as a date" % (text, kind or "nothing"))
        when = datetime.datetime.fromisoformat(value[:19])
        if abs((when - started.replace(tzinfo=None)).total_seconds()) > 60:
            fail("the time %s reads as %s" % (text, value))
        for index, key in enumerate(["ph", "mv", "celsius"], start=1):
            kind, value, text = row[index]
            if kind != "float" or float(value) != VALUES[key]:
                fail("%s: %s imported as %s %s" % (key, text, kind, value))


def main():
    reader, acidcom, meter_sim = sys.argv[1:4]
    started = datetime.datetime.now(datetime.timezone.utc)
    with tempfile.TemporaryDirectory() as folder:
        path = write_log(acidcom, meter_sim, folder)
        if reader == "pandas":
            check_pandas(path, started)
        else:
            check_libreoffice(path, started, folder)


if __name__ == "__main__":
    main()
