"""The Python module against the built driver libraries and the meter simulator.

Run by CTest as: python3 test_acidcom.py [TestCase ...], with ACIDCOM_TEST_LIBDIR
(the folder of ACIDCOM2.so and ACIDCOM1.so), ACIDCOM_TEST_METER_SIM (the
meter-sim program) and PYTHONPATH (python/, the folder of the package) in the
environment.
"""

import ctypes
import errno
import fcntl
import os
import subprocess
import sys
import unittest

import acidcom
from meter_fixture import CELSIUS, LIBDIR, MV, PH, MeterTestCase, library, run_tests

EXAMPLE = os.path.join(os.path.dirname(os.path.dirname(acidcom.__file__)), "example.py")

SIGNATURES = [
    "PURE PASCAL int EA(int)",
    "PURE PASCAL asciiz NEA(int)",
    "PURE PASCAL double EAD(int)",
    "PURE PASCAL asciiz NEAD(int)",
    "PURE PASCAL int SA(int,int)",
    "PURE PASCAL asciiz NSA(int)",
    "PURE PASCAL double SAD(int,double)",
    "PURE PASCAL asciiz NSAD(int)",
    "PURE PASCAL int EB(int)",
    "PURE PASCAL asciiz NEB(int)",
    "PURE PASCAL INT SB(int,int)",
    "PURE PASCAL asciiz NSB(int)",
    "PURE PASCAL asciiz Detail()",
    "PURE PASCAL asciiz Titre()",
]
DIRECTORY_NAMES = ["EA", "NEA", "EAD", "NEAD", "SA", "NSA", "SAD", "NSAD", "EB", "NEB", "SB", "NSB", "DETAIL", "TITRE"]


class Loading(MeterTestCase):
    def test_by_path_and_by_port_give_that_port_s_driver(self):
        for port in (1, 2):
            for how, args, kwargs in [("path", (library(port),), {}), ("port", (), {"port": port, "library_dir": LIBDIR})]:
                with self.subTest(port=port, how=how):
                    meter = self.load(*args, **kwargs)
                    self.assertEqual(meter.TITRE(), f"pHmètre PHM210 en Com{port}:")
                    self.assertEqual(meter.DETAIL(),
                                     f"DLL pour pHmètre Radiometer PHM210 en com{port}:, par Lorvanne, le 17 décembre 2005")

    def test_failures_name_the_file_and_the_cause(self):
        not_a_library = os.path.join(os.path.dirname(self.missing), "ACIDCOM2.so")
        with open(not_a_library, "w") as file:
            file.write("not a library\n")
        cases = [
            (os.path.join(LIBDIR, "no-such", "ACIDCOM2.so"), "No such file"),
            (not_a_library, "cannot load driver " + not_a_library),
            ("libm.so.6", "libm.so.6 is not a pH meter driver: it has no function DLLFUNCTIONDIRECTORY"),
        ]
        for path, message in cases:
            with self.subTest(path=path):
                with self.assertRaises(OSError) as raised:
                    acidcom.load(path)
                self.assertIn(message, str(raised.exception))
                self.assertIn(path, str(raised.exception))

    def test_device_needs_a_port_it_can_tell(self):
        with self.assertRaisesRegex(ValueError, "give port="):
            acidcom.load(os.path.join(LIBDIR, "driver.so"), device="/dev/ttyUSB0")

    def test_device_points_the_port_of_the_file_name_at_it(self):
        sim = self.simulator()
        meter = self.load(library(1), device=sim.device)
        self.assertEqual(os.environ["ACIDCOM_COM1"], sim.device)
        self.assertEqual(meter.EAD(0), PH)


class Readings(MeterTestCase):
    def test_each_reading_function_gives_the_meter_s_value(self):
        meter = self.load(library(2), device=self.simulator().device)
        for channel, value, scaled, name, scaled_name in [
            (0, PH, 401, "pH", "pH*100"),
            (1, MV, MV, "mV", "mV"),
            (2, CELSIUS, 210, "°C", "°C*10"),
        ]:
            with self.subTest(channel=channel):
                self.assertEqual(meter.EAD(channel), value)
                self.assertEqual(meter.EA(channel), scaled)
                self.assertEqual(meter.PEAD(channel), value)
                self.assertEqual(meter.NEAD(channel), name)
                self.assertEqual(meter.NEA(channel), scaled_name)

    def test_read_keys_values_by_channel_name(self):
        meter = self.load(library(2), device=self.simulator().device)
        self.assertEqual(meter.read(), {"pH": PH, "mV": MV, "°C": CELSIUS})
        self.assertEqual(meter.read([2, 0]), {"°C": CELSIUS, "pH": PH})
        self.assertEqual(meter.read(channel for channel in (1,)), {"mV": MV})

    def test_read_refuses_a_channel_the_meter_lacks(self):
        meter = self.load(library(2))
        for channels in ([3], [0, -1], [256], ["pH"], [1.5]):
            with self.subTest(channels=channels):
                with self.assertRaisesRegex(ValueError, "no channel"):
                    meter.read(channels)

    def test_no_value_without_a_meter(self):
        meter = self.load(library(2))
        self.assertEqual(meter.read(), {"pH": None, "mV": None, "°C": None})
        # EA scales the missing value like any other, beyond 16 bits for pH.
        self.assertEqual([meter.EA(channel) for channel in acidcom.CHANNELS], [-77700, -777, -7770])
        self.assertEqual(meter.PEAD(0), acidcom.NO_VALUE)
        self.assertEqual(meter.EAD(1), acidcom.NO_VALUE)

    def test_channels_without_names(self):
        meter = self.load(library(2))
        for channel in (3, -1, 256):
            with self.subTest(channel=channel):
                self.assertEqual(meter.NEA(channel), "")
                self.assertEqual(meter.NEAD(channel), "")


class InactiveChannels(MeterTestCase):
    def test_outputs_and_binary_channels_answer_no_value(self):
        meter = self.load(library(2))
        for name, args, expected in [
            ("SA", (0, 5), -777),
            ("SA", (-1, 32767), -777),
            ("SAD", (0, 1.5), -777.0),
            ("PSAD", (0, 3.25), -777.0),
            ("EB", (0,), -777),
            ("SB", (1, 1), -777),
            ("NSA", (0,), ""),
            ("NSAD", (0,), ""),
            ("NEB", (0,), ""),
            ("NSB", (1000,), ""),
            ("WEP", (0,), 1),
        ]:
            with self.subTest(function=name, args=args):
                result = getattr(meter, name)(*args)
                self.assertEqual(result, expected)
                self.assertIs(type(result), type(expected))


class Directory(MeterTestCase):
    def test_lists_the_fourteen_functions_at_their_export_addresses(self):
        meter = self.load(library(2))
        exports = ctypes.CDLL(library(2))
        self.addCleanup(ctypes.CDLL(None).dlclose, ctypes.c_void_p(exports._handle))
        directory = meter.directory()
        self.assertEqual([signature for signature, _ in directory], SIGNATURES)
        for (signature, address), name in zip(directory, DIRECTORY_NAMES):
            with self.subTest(signature=signature):
                self.assertEqual(address, ctypes.cast(getattr(exports, name), ctypes.c_void_p).value)
        self.assertEqual(meter.directory(), directory)

    def test_functions_called_through_the_directory_act_as_the_exports(self):
        meter = self.load(library(2), device=self.simulator().device)
        functions = meter.directory_functions()
        self.assertEqual(sorted(functions), sorted(DIRECTORY_NAMES))
        for name, args in [("EAD", (0,)), ("EA", (2,)), ("EAD", (1,)), ("NEAD", (2,)), ("NEA", (0,)), ("SAD", (0, 1.5)),
                           ("SB", (1, 1)), ("NSB", (0,)), ("TITRE", ()), ("DETAIL", ())]:
            with self.subTest(function=name, args=args):
                self.assertEqual(functions[name](*args), getattr(meter, name)(*args))
        self.assertEqual(functions["EA"](0), 401)


class Unloading(MeterTestCase):
    def assertHeld(self, device, held):
        line = os.open(device, os.O_RDWR | os.O_NOCTTY | os.O_NONBLOCK)
        try:
            fcntl.flock(line, fcntl.LOCK_EX | fcntl.LOCK_NB)
            taken = True
        except OSError as error:
            self.assertEqual(error.errno, errno.EWOULDBLOCK)
            taken = False
        finally:
            os.close(line)
        self.assertEqual(taken, not held)

    def test_close_unloads_and_gives_the_port_back(self):
        sim = self.simulator()
        meter = acidcom.load(library(2), device=sim.device)
        # The start-up of the library opened the port and holds it until a reading.
        self.assertHeld(sim.device, True)
        meter.close()
        self.assertHeld(sim.device, False)
        with self.assertRaisesRegex(ValueError, "is closed"):
            meter.EAD(0)
        meter.close()

    def test_with_block_closes(self):
        with acidcom.load(library(2)) as meter:
            self.assertEqual(meter.WEP(0), 1)
        self.assertIn("closed", repr(meter))
        with self.assertRaises(ValueError):
            meter.TITRE()


class Example(MeterTestCase):
    def run_example(self, *args):
        return subprocess.run([sys.executable, "-B", EXAMPLE, *args], capture_output=True, text=True, timeout=30)

    def test_prints_the_title_and_each_value(self):
        run = self.run_example("--library", library(2), "--device", self.simulator().device)
        self.assertEqual(run.returncode, 0, run.stderr)
        self.assertEqual(run.stdout, f"pHmètre PHM210 en Com2:\npH  {PH}\nmV  {MV}\n°C  {CELSIUS}\n")

    def test_no_value_gives_status_1(self):
        run = self.run_example("--library", library(1), "--device", self.missing)
        self.assertEqual(run.returncode, 1, run.stderr)
        self.assertEqual(run.stdout, "pHmètre PHM210 en Com1:\npH  no value\nmV  no value\n°C  no value\n")
        reasons = run.stderr.splitlines()
        self.assertEqual([line.split(":")[0:2] for line in reasons],
                         [["example.py", f" no value for {name}"] for name in ("pH", "mV", "°C")])
        for line in reasons:
            self.assertIn(f"COM1 is {self.missing} (chosen by the program), which does not exist; point COM1 at the "
                          "meter's device with acidcom.load(device=PATH) or ACIDCOM_COM1=PATH", line)

    def test_load_failure_is_reported_on_stderr(self):
        missing_library = os.path.join(LIBDIR, "no-such", "ACIDCOM2.so")
        run = self.run_example("--library", missing_library)
        self.assertEqual(run.returncode, 1)
        self.assertEqual(run.stdout, "")
        self.assertTrue(run.stderr.startswith(f"example.py: cannot load driver {missing_library}: "), run.stderr)


if __name__ == "__main__":
    run_tests("test_acidcom.py")
