# SPDX-License-Identifier: MIT
"""What the Python tests share: the built libraries, the meter simulator on
a pseudo-terminal, and a test case that keeps every test off real serial ports.

From the environment: ACIDCOM_TEST_LIBDIR (the folder of ACIDCOM2.so and
ACIDCOM1.so) and ACIDCOM_TEST_METER_SIM (the meter-sim program).
"""

import os
import subprocess
import sys
import tempfile
import unittest

import acidcom

LIBDIR = os.environ["ACIDCOM_TEST_LIBDIR"]
METER_SIM = os.environ["ACIDCOM_TEST_METER_SIM"]

# Values that no default of the simulator or the driver gives by chance.
PH, MV, CELSIUS = 4.01, 171, 21


def library(port):
    return os.path.join(LIBDIR, f"ACIDCOM{port}.so")


class Simulator:
    """The meter-sim program on a pseudo-terminal of its own, until stop()."""

    def __init__(self, *options):
        self.process = subprocess.Popen(
            [METER_SIM, "--ph", str(PH), "--mv", str(MV), "--celsius", str(CELSIUS), *options],
            stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        self.device = self.process.stdout.readline().strip()
        if not self.device:
            self.process.wait(5)
            raise RuntimeError(f"meter-sim printed no device: {self.process.stderr.read().strip()}")

    def stop(self):
        self.process.terminate()
        self.process.communicate(timeout=5)


class MeterTestCase(unittest.TestCase):
    """Each test has its own missing device for both ports, so that no test
    reaches a real serial port, and a simulator when it asks for one."""

    def setUp(self):
        folder = tempfile.TemporaryDirectory()
        self.addCleanup(folder.cleanup)
        self.missing = os.path.join(folder.name, "no-such-device")
        for port in (1, 2):
            os.environ[f"ACIDCOM_COM{port}"] = self.missing

    def simulator(self, *options):
        sim = Simulator(*options)
        self.addCleanup(sim.stop)
        return sim

    def load(self, *args, **kwargs):
        meter = acidcom.load(*args, **kwargs)
        self.addCleanup(meter.close)
        return meter


def run_tests(program):
    """unittest's main, failing when no test ran (a wrong test case name)."""
    result = unittest.main(exit=False, verbosity=2).result
    if result.testsRun == 0:
        print(f"{program}: no tests ran", file=sys.stderr)
    sys.exit(0 if result.wasSuccessful() and result.testsRun > 0 else 1)
