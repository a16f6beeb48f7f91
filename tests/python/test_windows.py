# SPDX-License-Identifier: MIT
"""The package as Windows runs it, on Linux: each case is a fresh python3
running windows_stand_in.py (sys.platform "win32", a Python of 32 or 64
bits, no POSIX-only modules, WinDLL and WINFUNCTYPE standing in as CDLL and
CFUNCTYPE), with a copy of the package in a source tree of its own and the
built libraries under their Windows names (ACIDCOM2.DLL, libacidcom-1.dll)
in the folders where the case puts them. The meter simulator is a "COM
port": a link named COM5 in the current folder, which the Linux library
opens as a relative path. No Windows Python runs here.

Run by CTest as: python3 test_windows.py [TestCase ...], with the
environment of meter_fixture.py and PYTHONPATH (python/).
"""

import json
import os
import shutil
import subprocess
import sys
import tempfile

import acidcom
from acidcom import Cause
from meter_fixture import CELSIUS, LIBDIR, MV, PH, MeterTestCase, run_tests

STAND_IN = os.path.join(os.path.dirname(os.path.abspath(__file__)), "windows_stand_in.py")
PYTHON_SOURCE = os.path.dirname(os.path.dirname(os.path.abspath(acidcom.__file__)))
# The Windows name of each built library.
WINDOWS_NAMES = {"ACIDCOM2.DLL": "ACIDCOM2.so", "ACIDCOM1.DLL": "ACIDCOM1.so", "libacidcom-1.dll": "libacidcom.so.1"}
READING = {"ph": PH, "mv": MV, "celsius": CELSIUS}

# Loads the port 2 DLL where the module finds it; prints what it loaded, in JSON.
LOAD = """
import json, acidcom
meter = acidcom.load()
print(json.dumps({"path": meter.path, "loads": LOADS, "title": meter.TITRE()}))
"""


class WindowsTestCase(MeterTestCase):
    """A source tree of its own: src/python (the package), src/build-win,
    src/build-win64, the current folder cwd and the PATH folders path1,
    path2, each empty until the test puts the libraries there."""

    def setUp(self):
        super().setUp()
        folder = tempfile.TemporaryDirectory()
        self.addCleanup(folder.cleanup)
        self.top = folder.name
        shutil.copytree(PYTHON_SOURCE, self.folder("src", "python"),
                        ignore=shutil.ignore_patterns("build", "*.egg-info", "__pycache__"))
        self.package = self.folder("src", "python", "acidcom")
        for name in ("build-win", "build-win64"):
            os.makedirs(self.folder("src", name))
        for name in ("cwd", "path1", "path2"):
            os.makedirs(self.folder(name))

    def folder(self, *names):
        return os.path.join(self.top, *names)

    def put_libraries(self, folder, names=WINDOWS_NAMES):
        """Links in folder to the built libraries, by {Windows name: built name}."""
        for name, built in names.items():
            os.symlink(os.path.join(LIBDIR, built), os.path.join(folder, name))

    def run_windows(self, code, width=64, **settings):
        """The code run as on Windows (windows_stand_in.py), from cwd, with
        PATH as Windows writes it; its stdout, or a failure with its stderr."""
        environment = {name: value for name, value in os.environ.items() if name != acidcom.LIBRARY_DIR_VARIABLE}
        environment.update(PYTHONPATH=self.folder("src", "python"),
                           PATH=f'{self.folder("path1")};"{self.folder("path2")}"', **settings)
        run = subprocess.run([sys.executable, "-B", STAND_IN, str(width), code], capture_output=True, text=True,
                             cwd=self.folder("cwd"), env=environment, timeout=60)
        self.assertEqual(run.returncode, 0, run.stderr)
        return run.stdout

    def run_json(self, code, width=64, **settings):
        return json.loads(self.run_windows(code, width, **settings))


class WindowsImport(WindowsTestCase):
    def test_imports_without_the_posix_modules_and_takes_the_windows_part(self):
        out = self.run_json("""
import importlib, json, acidcom
refused = []
for name in ("fcntl", "termios", "grp", "pwd"):
    try:
        importlib.import_module(name)
    except ImportError:
        refused.append(name)
print(json.dumps({"refused": refused, "files": [acidcom.system.driver_file(1), acidcom.system.COMPANION_FILE]}))
""")
        self.assertEqual(out, {"refused": ["fcntl", "termios", "grp", "pwd"],
                               "files": ["ACIDCOM1.DLL", "libacidcom-1.dll"]})

    def test_the_posix_part_would_not_import_there(self):
        with self.assertRaises(AssertionError) as failed:
            self.run_windows("import acidcom.system_posix")
        self.assertIn("TypeError", str(failed.exception))


class WindowsSearch(WindowsTestCase):
    def test_where_load_looks_for_the_dll_of_its_width(self):
        package, win32, win64 = self.package, self.folder("src", "build-win"), self.folder("src", "build-win64")
        cwd, path1, path2 = self.folder("cwd"), self.folder("path1"), self.folder("path2")
        for what, width, places, chosen in [
            ("beside the module first", 64, [package, win64, cwd, path1], package),
            ("the build folder of a 64-bit Python", 64, [win32, win64, cwd], win64),
            ("the build folder of a 32-bit Python", 32, [win32, win64, cwd], win32),
            ("the current folder before PATH", 32, [cwd, path1], cwd),
            ("each folder of PATH in its order, quotes and all", 64, [path2], path2),
        ]:
            with self.subTest(what):
                for place in places:
                    self.put_libraries(place)
                try:
                    out = self.run_json(LOAD, width)
                finally:
                    for place in places:
                        for name in WINDOWS_NAMES:
                            os.remove(os.path.join(place, name))
                driver = os.path.join(chosen, "ACIDCOM2.DLL")
                self.assertEqual(out["path"], driver)
                # The driver by WinDLL (stdcall on 32-bit), the companion beside it by CDLL (cdecl).
                self.assertEqual(out["loads"], [["WinDLL", driver], ["CDLL", os.path.join(chosen, "libacidcom-1.dll")]])
                self.assertEqual(out["title"], "pHmètre PHM210 en Com2:")

    def test_the_variable_s_folder_alone(self):
        self.put_libraries(self.package)
        chosen = self.folder("path1")
        self.put_libraries(chosen)
        out = self.run_json(LOAD, ACIDCOM_LIBRARY_DIR=chosen)
        self.assertEqual(out["path"], os.path.join(chosen, "ACIDCOM2.DLL"))

    def test_without_a_dll_it_says_where_it_looked_and_which_width_it_needs(self):
        for width, build, download in [(32, "build-win", "acidcom-windows-x86.zip"),
                                       (64, "build-win64", "acidcom-windows-x64.zip")]:
            with self.subTest(width=width):
                message = self.run_windows("""
import acidcom
try:
    acidcom.load()
except OSError as error:
    print(error)
""", width).strip()
                self.assertTrue(message.startswith("cannot load driver ACIDCOM2.DLL: "), message)
                self.assertIn(f"; this Python is {width}-bit and loads only {width}-bit DLLs, those of {build} or "
                              f"{download}; ", message)
                self.assertIn(f"; looked for it in {os.path.join(self.package, 'ACIDCOM2.DLL')} (beside the module), "
                              f"{self.folder('src', build, 'ACIDCOM2.DLL')} (build folder of {self.folder('src')}), "
                              "then in the current folder, in the folders of PATH, and where Windows looks for a DLL "
                              "by name", message)


class WindowsReadings(WindowsTestCase):
    def setUp(self):
        super().setUp()
        self.put_libraries(self.package, {**WINDOWS_NAMES, "acidcom1.dll": "ACIDCOM1.so"})
        # The Linux library opens a device name without a folder in the current folder: there, the simulator.
        device = self.simulator().device
        for port in ("COM5", "\\\\.\\COM12", "com256"):
            os.symlink(device, self.folder("cwd", port))

    def test_device_points_the_port_at_a_com_port(self):
        for what, load, variable, device in [
            ("a COM port", "acidcom.load(device='COM5')", "ACIDCOM_COM2", "COM5"),
            ("a COM port by its device name", "acidcom.load(device=r'\\\\.\\COM12')", "ACIDCOM_COM2", "\\\\.\\COM12"),
            ("the last COM port, in lower case", "acidcom.load(device='com256')", "ACIDCOM_COM2", "com256"),
            ("the port of a DLL's name in any case", f"acidcom.load({self.package + '/acidcom1.dll'!r}, device='COM5')",
             "ACIDCOM_COM1", "COM5"),
        ]:
            with self.subTest(what):
                out = self.run_json(f"""
import json, os, acidcom
meter = {load}
print(json.dumps({{"variable": os.environ[{variable!r}], "read": meter.read(), "through directory":
                  meter.directory_functions()["EAD"](0), "function types": sorted(set(FUNCTION_TYPES))}}))
""")
                # The exports and the directory's addresses called as __stdcall, which a 32-bit DLL's are.
                self.assertEqual(out, {"variable": device, "read": READING, "through directory": PH,
                                       "function types": ["WINFUNCTYPE"]})

    def test_close_frees_the_dll(self):
        out = self.run_json("""
import json, os, acidcom
meter = acidcom.load(device="COM5")
mapped = lambda: os.path.realpath(meter.path) in open("/proc/self/maps").read()
before = mapped()
meter.close()
print(json.dumps([before, mapped()]))
""")
        self.assertEqual(out, [True, False])

    def test_no_value_gives_the_cause_with_the_windows_remedy(self):
        remedy = ("; point COM2 at the meter's port with acidcom.load(device='COM5') or ACIDCOM_COM2=COM5 (the Device "
                  "Manager lists the COM ports under Ports (COM & LPT))")
        for device, cause, text in [
            ("COM7", Cause.MISSING, "COM7, which does not exist" + remedy),
            ("socket://127.0.0.1:9", Cause.SERVER_REFUSED, "the device server refused the connection"),
        ]:
            with self.subTest(device=device):
                out = self.run_json(f"""
import json, acidcom
try:
    acidcom.load(device={device!r}).value("ph")
except acidcom.NoValueError as error:
    print(json.dumps({{"cause": error.cause.value, "device": error.device, "holders": error.holders,
                      "reply": error.reply, "message": str(error)}}))
""")
                self.assertEqual({name: out[name] for name in ("cause", "device", "holders", "reply")},
                                 {"cause": cause.value, "device": device, "holders": [], "reply": None})
                self.assertTrue(out["message"].startswith("no value for pH: "), out["message"])
                self.assertIn(text, out["message"])
                self.assertEqual(out["message"].endswith(remedy), cause is Cause.MISSING)

    def test_a_device_that_the_library_refuses_is_refused_with_the_windows_forms(self):
        # The rule is the companion library's: its Windows build refuses COM0, COM257, COM5:, COM05 and paths
        # (the Wine tests); this stand-in's Linux build refuses only a name too long for a device.
        devices = ["COM" + "5" * 300, "socket://" + "h" * 300]
        out = self.run_json(f"""
import json, os, acidcom
refusals = []
for device in {devices!r}:
    try:
        acidcom.load(device=device).close()
    except ValueError as error:
        refusals.append([str(error), os.environ["ACIDCOM_COM2"]])
print(json.dumps(refusals))
""")
        self.assertEqual(out, [[f"no port {device!r}: on Windows a port's device is another COM port of this machine "
                                "(COM5, \\\\.\\COM12) or a device server's URL (socket://HOST:PORT, "
                                "rfc2217://HOST:PORT)", self.missing] for device in devices])


if __name__ == "__main__":
    run_tests("test_windows.py")
