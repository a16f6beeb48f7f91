# SPDX-License-Identifier: MIT
"""A log that fills its disk, read by pandas as a lab would read it.

test_full_disk.py ACIDCOM METER_SIM

On a tmpfs of its own with room for the sidecar and one page of log, `acidcom
log` runs until the disk is full, once as CSV, once as JSON lines. It must
exit 1 naming the file, and leave a log whose every row is whole: pandas
reads each with all its values, and JSON lines at all. A run that then
appends to the full log adds no row, and so no restart to the sidecar.
Exits 77 when pandas is not installed or a tmpfs cannot be mounted here (not
root).
"""
import errno
import os
import re
import subprocess
import sys
import tempfile

from simulated_meter import simulated_meter

PAGE = 4096


def fail(message):
    print("test_full_disk.py: " + message, file=sys.stderr)
    sys.exit(1)


def fill_but(folder, pages):
    """Fills the disk of folder with a file, then frees pages of it."""
    filler = os.path.join(folder, "filler")
    written = 0
    with open(filler, "wb", buffering=0) as out:
        try:
            while True:
                written += out.write(b"x" * PAGE) // PAGE
        except OSError as error:
            if error.errno != errno.ENOSPC:
                raise
        out.truncate((written - pages) * PAGE)


def check_log(acidcom, link, disk, name):
    import pandas as pd
    path = os.path.join(disk, name)
    fill_but(disk, 2)  # a page for the sidecar, one for the log
    run = subprocess.run([acidcom, "log", "-d", link, "-i", "1ms", "-o", path], capture_output=True, text=True,
                         timeout=120)
    # Rows as fast as the meter answers may be told to come further apart.
    told = re.fullmatch(r"(acidcom log: a reading took .*\n)?acidcom log: cannot write %s: No space left on device: "
                        r"it ends with the last whole row, after (\d+) rows\n" % re.escape(path), run.stderr)
    if run.returncode != 1 or told is None:
        fail("%s: exit %d: %s" % (name, run.returncode, run.stderr))
    rows = int(told.group(2))
    with open(path, "rb") as log:
        text = log.read()
    if not text.endswith(b"\n"):
        fail("%s ends with a torn row: %r" % (name, text[-80:]))
    frame = pd.read_csv(path) if name.endswith(".csv") else pd.read_json(path, lines=True)
    if len(frame) != rows or rows < 10:
        fail("%s: pandas reads %d rows, acidcom said %d" % (name, len(frame), rows))
    values = frame[["ph", "mv", "celsius"]]
    if values.isna().any().any() or list(values.iloc[-1]) != [4.01, -87, 21]:
        fail("%s: a row without all its values: %s" % (name, values.tail(3)))
    check_append(acidcom, link, path, text)
    os.remove(path)
    os.remove(path + ".meta")
    os.remove(os.path.join(disk, "filler"))


def check_append(acidcom, link, path, text):
    """--append to the full log: its row, "restarted" in its note, does not fit where the last one did not."""
    with open(path + ".meta", "rb") as sidecar:
        metadata = sidecar.read()
    run = subprocess.run([acidcom, "log", "-d", link, "-n", "1", "--append", "-o", path], capture_output=True,
                         text=True, timeout=60)
    told = "acidcom log: cannot write %s: No space left on device: it ends with the last whole row, after 0 rows\n"
    if run.returncode != 1 or run.stderr != told % path:
        fail("%s: --append exit %d: %s" % (path, run.returncode, run.stderr))
    with open(path, "rb") as log:
        if log.read() != text:
            fail("%s: --append changed the full log" % path)
    with open(path + ".meta", "rb") as sidecar:
        after = sidecar.read()
    if after != metadata:
        fail("%s.meta: --append wrote no row, yet the sidecar changed: %r" % (path, after[len(metadata):]))


def main():
    acidcom, meter_sim = sys.argv[1:3]
    try:
        import pandas  # noqa: F401
    except ImportError:
        print("pandas is not installed (Debian: python3-pandas): skipped", file=sys.stderr)
        sys.exit(77)
    with tempfile.TemporaryDirectory() as folder:
        disk = os.path.join(folder, "disk")
        os.mkdir(disk)
        if subprocess.run(["mount", "-t", "tmpfs", "-o", "size=64k", "tmpfs", disk]).returncode != 0:
            print("cannot mount a tmpfs here: skipped", file=sys.stderr)
            sys.exit(77)
        link = os.path.join(folder, "meter")
        try:
            with simulated_meter(meter_sim, link, fail):
                for name in ("run.csv", "run.jsonl"):
                    check_log(acidcom, link, disk, name)
        finally:
            subprocess.run(["umount", disk])


if __name__ == "__main__":
    main()
