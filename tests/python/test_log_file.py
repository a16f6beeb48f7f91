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
from unittest import mock

import pandas as pd

import acidcom
from meter_fixture import CELSIUS, MV, PH, Simulator, run_tests

ACIDCOM = os.environ["ACIDCOM_TEST_ACIDCOM"]
COLUMNS = ["time", "ph", "mv", "celsius", "note"]


class ReadLog(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.TemporaryDirectory()
        sim = Simulator()
        try:
            cls.device = sim.device
            for name, extra in [("run.csv", []), ("run.jsonl", []), ("run.csv", ["--append"]),
                                ("run.jsonl", ["--append"]), ("comments.csv", ["--comments"])]:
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
        run = subprocess.run([ACIDCOM, "log", "-d", device, "-n", "2", "-i", "0.1", "-o", cls.path(name), *extra],
                             capture_output=True, text=True, timeout=60)
        if run.returncode != status:
            raise AssertionError(f"acidcom log -o {name} exited {run.returncode}: {run.stderr}")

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


if __name__ == "__main__":
    run_tests("test_log_file.py")
