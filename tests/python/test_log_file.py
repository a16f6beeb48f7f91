# SPDX-License-Identifier: MIT
"""acidcom.read_log over logs that `acidcom log` wrote against the meter
simulator, read with pandas as a notebook reads them.

Run by CTest as: python3 test_log_file.py ReadLog, with Debian's python3
(whose pandas it is), the environment of meter_fixture.py, ACIDCOM_TEST_ACIDCOM
(the acidcom program) and PYTHONPATH (python/).
"""

import csv
import os
import shutil
import subprocess
import sys
import tempfile
import unittest
import warnings
from unittest import mock

import pandas as pd

import acidcom
from meter_fixture import CELSIUS, LIBDIR, MV, PH, Simulator, run_tests

ACIDCOM = os.environ["ACIDCOM_TEST_ACIDCOM"]
COLUMNS = ["time", "ph", "mv", "celsius", "note"]
# read_log reads through the companion library of this build.
os.environ[acidcom.LIBRARY_DIR_VARIABLE] = LIBDIR


def write_log(path, device, status=0, *extra):
    """`acidcom log` of two readings of the device into path."""
    run = subprocess.run([ACIDCOM, "log", "-d", device, "-n", "2", "-i", "0.1", "-o", path, *extra],
                         capture_output=True, text=True, timeout=60)
    if run.returncode != status:
        raise AssertionError(f"acidcom log -o {path} exited {run.returncode}: {run.stderr}")


class ReadLog(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.TemporaryDirectory()
        sim = Simulator()
        try:
            cls.device = sim.device
            for name, extra in [("run.csv", []), ("run.jsonl", []), ("run.csv", ["--append"]),
                                ("run.jsonl", ["--append"]), ("comments.csv", ["--comments"]),
                                ("comma.csv", ["--csv-locale", "comma"])]:
                cls.log(name, sim.device, 0, *extra)
        finally:
            sim.stop()
        for name in ("missing.csv", "missing.jsonl"):
            cls.log(name, cls.path("no-such-device"), 1)

    @classmethod
    def tearDownClass(cls):
        cls.folder.cleanup()

    @classmethod
    def path(cls, name):
        return os.path.join(cls.folder.name, name)

    @classmethod
    def log(cls, name, device, status, *extra):
        write_log(cls.path(name), device, status, *extra)

    def test_csv_and_json_lines_read_alike(self):
        for log, values, notes in [
            ("run", [PH, MV, CELSIUS], ["", "", "restarted", ""]),
            ("missing", [float("nan")] * 3, ["nodata", "nodata"]),
        ]:
            with self.subTest(log):
                from_csv, from_json = (acidcom.read_log(self.path(f"{log}.{ext}")) for ext in ("csv", "jsonl"))
                pd.testing.assert_frame_equal(from_csv.drop(columns="time"), from_json.drop(columns="time"))
                self.assertEqual(list(from_csv.columns), COLUMNS)
                self.assertEqual(list(from_csv["note"]), notes)
                expected = pd.DataFrame([values] * len(notes), columns=COLUMNS[1:4], dtype=float)
                pd.testing.assert_frame_equal(from_csv[COLUMNS[1:4]], expected)

    def test_a_log_for_a_comma_decimal_locale_reads_as_the_others_and_plots(self):
        with open(self.path("comma.csv"), encoding="utf-8") as file:
            lines = file.read().splitlines()
        self.assertEqual(lines[0], "time;ph;mv;celsius;note")
        self.assertRegex(lines[1], r"^\d{4}-\d\d-\d\dT[0-9:.]+;4,01;171;21;$")
        frame = acidcom.read_log(self.path("comma.csv"))
        self.assertEqual(list(frame.columns), COLUMNS)
        expected = pd.DataFrame([[PH, MV, CELSIUS]] * 2, columns=COLUMNS[1:4], dtype=float)
        pd.testing.assert_frame_equal(frame[COLUMNS[1:4]], expected)
        plot = subprocess.run([ACIDCOM, "plot", self.path("comma.csv")], capture_output=True, text=True, timeout=60)
        self.assertEqual((plot.returncode, plot.stderr), (0, ""))
        with open(self.path("comma.svg"), encoding="utf-8") as file:
            self.assertIn("2 readings", file.read())

    def test_times_are_the_log_s_in_utc(self):
        with open(self.path("run.csv"), newline="") as file:
            texts = [row["time"] for row in csv.DictReader(file)]
        frame = acidcom.read_log(self.path("run.csv"))
        self.assertEqual(str(frame["time"].dt.tz), "UTC")
        self.assertEqual(list(frame["time"]), [pd.Timestamp(text, tz="UTC") for text in texts])
        self.assertTrue(frame["time"].is_monotonic_increasing)

    def test_attrs_hold_the_metadata_of_the_sidecar_or_of_the_comment_lines(self):
        for name, restarted in [("run.csv", True), ("run.jsonl", True), ("comments.csv", False)]:
            with self.subTest(name):
                attrs = acidcom.read_log(self.path(name)).attrs
                self.assertEqual(attrs["title"], "pHmètre PHM210 en Com2:")
                self.assertEqual((attrs["port"], attrs["device"], attrs["interval"]), ("COM2", self.device, "100 ms"))
                self.assertEqual(os.path.basename(attrs["library"]), "ACIDCOM2.so")
                self.assertRegex(attrs["started"], r"^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}$")
                self.assertEqual("restarted" in attrs, restarted)
        self.assertEqual(len(acidcom.read_log(self.path("comments.csv"))), 2)

    def test_a_last_line_cut_short_is_left_out(self):
        for name in ("run.csv", "run.jsonl"):
            with self.subTest(name):
                torn = self.path("torn-" + name)
                shutil.copy(self.path(name), torn)
                shutil.copy(self.path(name + ".meta"), torn + ".meta")
                with open(torn, "r+b") as file:
                    file.truncate(os.path.getsize(torn) - 12)
                whole = acidcom.read_log(self.path(name))
                pd.testing.assert_frame_equal(acidcom.read_log(torn), whole.iloc[:-1])

    def test_the_header_of_earlier_versions_reads_as_the_keys(self):
        old = self.path("old.csv")
        with open(old, "w", encoding="utf-8") as file:
            file.write("# port: COM1\ntime,pH,mV,°C\n2025-03-14T08:26:53.589,7.02,-123,25\n")
        frame = acidcom.read_log(old)
        self.assertEqual(list(frame.columns), COLUMNS)
        self.assertEqual(frame.iloc[0].tolist()[1:], [7.02, -123.0, 25.0, ""])
        self.assertEqual(frame.attrs, {"port": "COM1"})

    def test_a_file_that_is_no_log_is_named_with_its_line(self):
        other = self.path("notes.txt")
        with open(other, "w") as file:
            file.write("# a comment\n\nbuffer 7 used\n")
        with self.assertRaisesRegex(ValueError, f'^{other}:3: expected the header row "time,..."'):
            acidcom.read_log(other)

    def test_without_pandas_it_says_what_to_install(self):
        # The system's Python, whose packages Debian's apt installs too (a virtual environment's: test_package.py).
        with mock.patch.dict(sys.modules, {"pandas": None}):
            with self.assertRaisesRegex(ImportError, r"^acidcom.read_log needs pandas, which is not installed: pip "
                                        r"install pandas \(Debian: apt install python3-pandas\)$"):
                acidcom.read_log(self.path("run.csv"))


class DamagedLines(unittest.TestCase):
    """Logs that acidcom wrote, damaged afterwards: read_log leaves out the
    lines that acidcom plot leaves out, each with the warning it prints."""

    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.TemporaryDirectory()
        sim = Simulator()
        try:
            for name in ("run.csv", "run.jsonl"):
                write_log(os.path.join(cls.folder.name, name), sim.device)
        finally:
            sim.stop()

    @classmethod
    def tearDownClass(cls):
        cls.folder.cleanup()

    def damaged_copy(self, name):
        """The log with a garbled copy of its first row after it and that row
        again at the end, whose time is then before the row above."""
        path = os.path.join(self.folder.name, name)
        damaged = os.path.join(self.folder.name, "damaged-" + name)
        with open(path, encoding="utf-8", newline="") as file:
            lines = file.read().splitlines(keepends=True)
        first = 1 if name.endswith(".csv") else 0
        lines[first + 1:first + 1] = [lines[first].replace(str(PH), "4.0#")]
        lines.append(lines[first])
        with open(damaged, "w", encoding="utf-8", newline="") as file:
            file.write("".join(lines))
        shutil.copy(path + ".meta", damaged + ".meta")
        return path, damaged

    def test_a_damaged_line_is_left_out_with_the_warning_of_acidcom_plot(self):
        for name in ("run.csv", "run.jsonl"):
            with self.subTest(name):
                path, damaged = self.damaged_copy(name)
                with warnings.catch_warnings(record=True) as caught:
                    warnings.simplefilter("always")
                    frame = acidcom.read_log(damaged)
                plot = subprocess.run([ACIDCOM, "plot", damaged], capture_output=True, text=True, timeout=60)
                self.assertEqual(plot.returncode, 0, plot.stderr)
                said = [line.removeprefix("acidcom plot: warning: ") for line in plot.stderr.splitlines()]
                self.assertEqual(len(said), 2, plot.stderr)
                self.assertTrue(all(line.startswith(f"{damaged}:") for line in said), said)
                self.assertEqual([str(warning.message) for warning in caught], said)
                self.assertEqual({warning.filename for warning in caught}, {__file__})
                whole = acidcom.read_log(path)
                pd.testing.assert_frame_equal(frame, whole)
                self.assertEqual(frame.attrs, whole.attrs)


if __name__ == "__main__":
    run_tests("test_log_file.py")
