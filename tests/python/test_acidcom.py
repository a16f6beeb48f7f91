# SPDX-License-Identifier: MIT
"""The Python module against the built driver libraries and the meter simulator.

Run by CTest as: python3 test_acidcom.py [TestCase ...], with ACIDCOM_TEST_LIBDIR
(the folder of ACIDCOM2.so and ACIDCOM1.so), ACIDCOM_TEST_METER_SIM (the
meter-sim program) and PYTHONPATH (python/, the folder of the package) in the
environment.
"""

import ctypes
import datetime
import errno
import fcntl
import inspect
import os
import pickle
import pydoc
import re
import subprocess
import sys
import threading
import time
import typing
import unittest
import warnings

import acidcom
from meter_fixture import CELSIUS, LIBDIR, MV, PH, MeterTestCase, Simulator, library, run_tests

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
# Arguments that each export takes.
ARGUMENTS = {"DLLFUNCTIONDIRECTORY": (0,), "EA": (0,), "NEA": (0,), "EAD": (0,), "NEAD": (0,), "SA": (0, 1),
             "NSA": (0,), "SAD": (0, 1.5), "NSAD": (0,), "EB": (0,), "NEB": (0,), "SB": (0, 1), "NSB": (0,),
             "DETAIL": (), "TITRE": (), "PEAD": (0,), "PSAD": (0, 1.5), "WEP": (0,)}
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

    def test_a_port_without_a_driver_library_is_refused(self):
        for port in (0, 3, 4, "2"):
            with self.subTest(port=port):
                with self.assertRaisesRegex(ValueError, f"no port {port!r}: .* port is 1 or 2"):
                    acidcom.load(port=port, library_dir=LIBDIR)
                with self.assertRaisesRegex(ValueError, "port is 1 or 2"):
                    acidcom.load(library(2), port=port, device=self.missing)

    def test_device_points_the_port_of_the_file_name_at_it(self):
        sim = self.simulator()
        meter = self.load(library(1), device=sim.device)
        self.assertEqual(os.environ["ACIDCOM_COM1"], sim.device)
        self.assertEqual(meter.EAD(0), PH)


    def test_each_driver_reads_its_own_device_and_moves_no_other(self):
        first = self.simulator()
        second = Simulator("--ph", "9.18")
        self.addCleanup(second.stop)
        a = self.load(library(2), device=first.device)
        self.assertEqual(a.value("ph"), PH)
        b = self.load(library(2), device=second.device)
        for _ in range(2):
            self.assertEqual(b.value("ph"), 9.18)
            self.assertEqual(a.value("ph"), PH)
            self.assertEqual(a.read("ph")["ph"], PH)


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

    def test_channels_go_by_number_or_by_the_logs_keys(self):
        meter = self.load(library(2), device=self.simulator().device)
        self.assertEqual(meter.read(), {"ph": PH, "mv": MV, "celsius": CELSIUS})
        self.assertEqual(meter.read([2, "ph"]), {"celsius": CELSIUS, "ph": PH})
        self.assertEqual(meter.read(channel for channel in (1,)), {"mv": MV})
        # One channel alone, by key or number: a key is no list of letters.
        self.assertEqual(meter.read("ph"), {"ph": PH})
        self.assertEqual(meter.read("celsius"), {"celsius": CELSIUS})
        self.assertEqual(meter.read(1), {"mv": MV})
        self.assertEqual([meter.value(key) for key in acidcom.CHANNEL_KEYS], [PH, MV, CELSIUS])

    def test_every_word_of_a_channel_reads_it_as_acidcom_takes_it(self):
        meter = self.load(library(2), device=self.simulator().device)
        for words, key, value in [(("ph", "pH", "PH", "0", 0), "ph", PH), (("mv", "mV", "MV", "1", 1), "mv", MV),
                                  (("celsius", "t", "T", "°C", "2", 2), "celsius", CELSIUS)]:
            for word in words:
                with self.subTest(word=word):
                    self.assertEqual(meter.read(word), {key: value})
                    self.assertEqual(meter.value(word), value)
        self.assertEqual(list(meter.read(["t", "pH", "mV"]).items()), [("celsius", CELSIUS), ("ph", PH), ("mv", MV)])

    def test_the_units_as_keys_still_find_a_reading_with_a_warning(self):
        meter = self.load(library(2), device=self.simulator().device)
        readings = meter.read()
        for unit, key in zip(["pH", "mV", "°C"], acidcom.CHANNEL_KEYS):
            with self.subTest(unit=unit):
                value = readings[key]
                for look, expected in [(lambda: readings[unit], value), (lambda: readings.get(unit), value),
                                       (lambda: unit in readings, True)]:
                    with self.assertWarnsRegex(DeprecationWarning, f"'{unit}' is now '{key}'") as warned:
                        self.assertEqual(look(), expected)
                    self.assertEqual(warned.filename, __file__)
        # Pickled, they find them still.
        with self.assertWarnsRegex(DeprecationWarning, "'°C' is now 'celsius'"):
            self.assertEqual(pickle.loads(pickle.dumps(readings))["°C"], CELSIUS)
        with warnings.catch_warnings():
            warnings.simplefilter("error")
            self.assertEqual([readings[key] for key in acidcom.CHANNEL_KEYS], [PH, MV, CELSIUS])
            self.assertNotIn("ph*100", readings)
            self.assertIsNone(readings.get("ph*100"))

    def test_sample_gives_the_time_the_reading_began_with_the_values(self):
        meter = self.load(library(2), device=self.simulator().device)
        before = datetime.datetime.now(datetime.timezone.utc)
        sample = meter.sample()
        self.assertLessEqual(before, sample.time)
        self.assertLessEqual(sample.time, datetime.datetime.now(datetime.timezone.utc))
        self.assertEqual(sample.time.utcoffset(), datetime.timedelta(0))
        self.assertEqual(sample[1:], (PH, MV, CELSIUS))
        self.assertEqual(sample._asdict().keys(), {"time", *acidcom.CHANNEL_KEYS})

    def test_values_show_themselves_as_the_meter_sent_them(self):
        # (simulator options, channel, the value's text, its decimals); the float is the same as EAD's.
        for options, channel, text, decimals in [
            (("--ph", "7"), "ph", "7.00", 2),
            (("--ph", "7.1"), "ph", "7.10", 2),
            (("--mv", "-123"), "mv", "-123", 0),
            (("--celsius", "25"), "celsius", "25", 0),
            (("--ph", "7.1", "--fault", "no-cr"), "ph", "7.10", 2),
            (("--reply", r"pH  7.1\r"), "ph", "7.1", 1),
        ]:
            with self.subTest(options=options):
                meter = self.load(library(2), device=self.simulator(*options).device)
                value = meter.value(channel)
                self.assertIsInstance(value, acidcom.Value)
                self.assertIsInstance(value, float)
                self.assertEqual((str(value), repr(value), f"{value}", value.decimals), (text, text, text, decimals))
                self.assertEqual(value, float(text))
                # A meter whose lines never end takes seconds a reading: one is enough.
                if "no-cr" not in options:
                    self.assertEqual(value, meter.EAD(acidcom.CHANNEL_KEYS.index(channel)))
                    self.assertEqual(repr(meter.read(channel)), f"{{'{channel}': {text}}}")
                    self.assertEqual(str(getattr(meter.sample(), channel)), text)
                meter.close()
        # A format of its own formats the float; arithmetic gives a float; pickling keeps the decimals.
        value = acidcom.Value(7.1, 2)
        self.assertEqual((f"{value:>6}", f"{value:.1f}", repr(value + 0), repr(acidcom.Value(7.1))),
                         ("  7.10", "7.1", "7.1", "7.1"))
        self.assertEqual(pickle.loads(pickle.dumps(value)).decimals, 2)

    def test_read_and_value_refuse_a_channel_the_meter_lacks(self):
        meter = self.load(library(2))
        for channel in (3, -1, 256, 65536, "3", "redox", "p", "", 1.5, True, None):
            with self.subTest(channel=channel):
                with self.assertRaisesRegex(ValueError, "no channel .*'ph', 'mv' and 'celsius'"):
                    meter.read([0, channel])
                with self.assertRaisesRegex(ValueError, "no channel"):
                    meter.value(channel)
                if isinstance(channel, (str, int)):
                    with self.assertRaisesRegex(ValueError, f"^no channel {re.escape(repr(channel))}:"):
                        meter.read(channel)

    def test_no_value_without_a_meter(self):
        meter = self.load(library(2))
        self.assertEqual(meter.read(), {"ph": None, "mv": None, "celsius": None})
        self.assertEqual(meter.sample()[1:], (None, None, None))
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


class Arguments(MeterTestCase):
    def test_an_integer_that_16_bits_cannot_hold_is_refused(self):
        meter = self.load(library(2), device=self.simulator().device)
        for name, args, error, message in [
            ("EAD", (65536,), ValueError, "EAD: channel 65536 is out of range: the library takes -32768 to 32767"),
            ("EA", (-32769,), ValueError, "EA: channel -32769 is out of range"),
            ("PEAD", (2**32,), ValueError, "PEAD: channel 4294967296 is out of range"),
            ("SA", (0, 65537), ValueError, "SA: value 65537 is out of range"),
            ("WEP", (1 << 16,), ValueError, "WEP: reason 65536 is out of range"),
            ("EAD", (0.0,), TypeError, "EAD: channel must be an integer, not float"),
            ("NEAD", ("0",), TypeError, "NEAD: channel must be an integer, not str"),
            ("EAD", (), TypeError, "missing a required argument: 'channel'"),
            ("SAD", (0, 1.0, 2), TypeError, "too many positional arguments"),
        ]:
            with self.subTest(function=name, args=args):
                with self.assertRaisesRegex(error, re.escape(message)):
                    getattr(meter, name)(*args)
        self.assertEqual([meter.NEAD(-32768), meter.NEAD(32767)], ["", ""])
        self.assertEqual(meter.EAD(channel=0), PH)
        self.assertEqual(meter.DLLFUNCTIONDIRECTORY(), meter.directory())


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

    def test_every_function_refuses_after_close_even_one_taken_before(self):
        meter = acidcom.load(library(2), device=self.simulator().device)
        exports = {name: getattr(meter, name) for name in ARGUMENTS}
        through_directory = meter.directory_functions()
        meter.close()
        calls = [(f"{name} taken before", function, ARGUMENTS[name]) for name, function in exports.items()]
        calls += [(f"{name} through the directory", function, ARGUMENTS[name])
                  for name, function in through_directory.items()]
        calls += [(name, getattr(meter, name), ARGUMENTS[name]) for name in ARGUMENTS]
        calls += [("read", meter.read, ()), ("value", meter.value, ("ph",)), ("sample", meter.sample, ()),
                  ("directory", meter.directory, ())]
        for what, function, args in calls:
            with self.subTest(what):
                with self.assertRaisesRegex(ValueError, f"driver {library(2)} is closed"):
                    function(*args)

    def test_threads_reading_while_another_closes_end_with_value_error(self):
        sim = self.simulator()
        # The driver's own readings beside the companion's.
        reads = [lambda meter: meter.EAD(0), lambda meter: meter.read()["ph"], lambda meter: meter.sample().ph,
                 lambda meter: meter.PEAD(0)]
        for round in range(10):
            meter = acidcom.load(library(2), device=sim.device)
            started = [threading.Event() for _ in range(4)]
            outcomes = [[] for _ in started]

            def read(index):
                try:
                    while True:
                        outcomes[index].append(reads[(index + len(outcomes[index])) % len(reads)](meter))
                        started[index].set()
                except Exception as error:
                    outcomes[index].append(error)
                    started[index].set()

            threads = [threading.Thread(target=read, args=(index,)) for index in range(len(started))]
            for thread in threads:
                thread.start()
            for event in started:
                event.wait(30)
            meter.close()
            for thread in threads:
                thread.join(30)
            for index, outcome in enumerate(outcomes):
                with self.subTest(round=round, thread=index):
                    self.assertIsInstance(outcome[-1], ValueError)
                    self.assertIn("is closed", str(outcome[-1]))
                    self.assertEqual(set(outcome[:-1]), {PH})

    def test_close_ends_the_readings_that_wait_for_their_turn_at_once(self):
        # Six threads at a silent meter: one reads for its second, five wait their turn behind it.
        sim = self.simulator("--fault", "silent")
        meter = acidcom.load(library(2), device=sim.device)
        reads = [lambda: meter.EAD(0), lambda: meter.read("ph")["ph"], lambda: meter.sample().ph,
                 lambda: meter.value("ph"), lambda: meter.PEAD(0), lambda: meter.EA(0)]
        outcomes = [None] * len(reads)

        def read(index):
            try:
                outcomes[index] = reads[index]()
            except Exception as error:
                outcomes[index] = error

        threads = [threading.Thread(target=read, args=(index,)) for index in range(len(reads))]
        for thread in threads:
            thread.start()
        # Well inside the first reading's second, and long enough for the others to queue.
        time.sleep(0.3)
        meter.close()
        for thread in threads:
            thread.join(30)
        closed = [outcome for outcome in outcomes if isinstance(outcome, ValueError)]
        self.assertEqual(len(closed), len(reads) - 1, outcomes)
        for error in closed:
            self.assertRegex(str(error), f"^driver {re.escape(library(2))} is closed: the meter was closed while "
                             "this reading waited for its turn$")

    def test_close_waits_for_a_reading_that_is_running(self):
        meter = acidcom.load(library(2), device=self.simulator("--fault", "silent").device)
        calling, results = threading.Event(), []

        def read():
            calling.set()
            results.append(meter.EAD(0))

        thread = threading.Thread(target=read)
        thread.start()
        calling.wait(30)
        # Well inside the reading's one second, so that close() meets it running.
        time.sleep(0.2)
        meter.close()
        self.assertEqual(results, [acidcom.NO_VALUE])
        thread.join(30)


class NotebookFace(MeterTestCase):
    def test_each_export_is_listed_named_typed_and_told(self):
        meter = self.load(library(2))
        hints = typing.get_type_hints(acidcom.Driver)
        self.assertEqual(sorted(name for name in dir(meter) if name.isupper()), sorted(ARGUMENTS))
        for name in ARGUMENTS:
            with self.subTest(name):
                export = getattr(meter, name)
                self.assertEqual(export.__name__, name)
                self.assertIn(f"{name}(", pydoc.render_doc(export, renderer=pydoc.plaintext))
                self.assertGreater(len(inspect.getdoc(export)), 20)
                signature = inspect.signature(export)
                self.assertEqual(len(signature.parameters), len(ARGUMENTS[name]))
                # What a type checker is told of the export is what it takes and gives.
                declared = typing.get_args(hints[name])
                if declared[0] is not Ellipsis:
                    self.assertEqual(declared[0], [parameter.annotation for parameter in signature.parameters.values()])
                self.assertEqual(declared[1], signature.return_annotation)
                self.assertIsInstance(export(*ARGUMENTS[name]), typing.get_origin(declared[1]) or declared[1])

    def test_every_public_function_has_a_docstring(self):
        public = [getattr(acidcom, name) for name in acidcom.__all__ if callable(getattr(acidcom, name))]
        public += [function for name, function in vars(acidcom.Driver).items()
                   if callable(function) and not name.startswith("_")]
        for function in public:
            with self.subTest(function.__name__):
                self.assertTrue(inspect.getdoc(function), f"{function.__name__} has no docstring")

    def test_the_channel_keys_are_listed_and_asked_of_the_companion_library_when_used(self):
        self.assertIn("CHANNEL_KEYS", dir(acidcom))
        self.assertEqual(acidcom.CHANNEL_KEYS, ("ph", "mv", "celsius"))
        with self.assertRaisesRegex(AttributeError, "has no attribute 'CHANNEL_KEY'"):
            acidcom.CHANNEL_KEY

    def test_the_package_is_typed_and_its_version_is_the_libraries(self):
        self.assertTrue(os.path.isfile(os.path.join(os.path.dirname(acidcom.__file__), "py.typed")))
        companion = acidcom.companion.load_companion(library(2))
        self.assertEqual(acidcom.__version__, companion.version())
        self.assertRegex(acidcom.__version__, r"^\d+\.\d+\.\d+$")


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
            self.assertIn(f"{self.missing}, which does not exist; point COM1 at the "
                          "meter's device with acidcom.load(device=PATH) or ACIDCOM_COM1=PATH", line)

    def test_load_failure_is_reported_on_stderr(self):
        missing_library = os.path.join(LIBDIR, "no-such", "ACIDCOM2.so")
        run = self.run_example("--library", missing_library)
        self.assertEqual(run.returncode, 1)
        self.assertEqual(run.stdout, "")
        self.assertTrue(run.stderr.startswith(f"example.py: cannot load driver {missing_library}: "), run.stderr)


if __name__ == "__main__":
    run_tests("test_acidcom.py")
