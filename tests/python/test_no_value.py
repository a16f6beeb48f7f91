# SPDX-License-Identifier: MIT
"""Why a reading gave no value: value() raises NoValueError with the cause,
the reason and the facts that the companion library gives, and this
module's own remedy (the causes themselves are the companion's, tested over
it; here, a few scenes show that each field comes through).

Run by CTest as: python3 test_no_value.py [TestCase ...], with the
environment of meter_fixture.py and PYTHONPATH (python/).
"""

import ctypes
import fcntl
import os
import stat
import subprocess
import sys

import acidcom
from acidcom import Cause
from meter_fixture import CELSIUS, MV, PH, MeterTestCase, library, run_tests

# A program that holds the device's lock until its stdin closes.
LOCKER = """
import fcntl, os, sys
fd = os.open(sys.argv[1], os.O_RDWR | os.O_NOCTTY | os.O_NONBLOCK)
fcntl.flock(fd, fcntl.LOCK_EX)
print("locked", flush=True)
sys.stdin.read()
"""

# Reads the pH through ACIDCOM2 on the device in argv[1]; prints the cause and the message.
READER = """
import sys, acidcom
try:
    print(acidcom.load(sys.argv[1], device=sys.argv[2]).value(0))
except acidcom.NoValueError as error:
    print(error.cause.value)
    print(error)
"""

NOBODY = 65534
PR_CAPBSET_DROP = 24
CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH = 1, 2


class DeviceReasons(MeterTestCase):
    def locked_simulator(self):
        """A simulated meter whose device another process holds; its PID is the holder."""
        device = self.simulator().device
        locker = subprocess.Popen([sys.executable, "-c", LOCKER, device], stdin=subprocess.PIPE,
                                  stdout=subprocess.PIPE, text=True)
        self.addCleanup(locker.communicate, timeout=5)
        self.assertEqual(locker.stdout.readline(), "locked\n")
        return device, [(locker.pid, os.path.basename(sys.executable)[:15])]

    def test_the_companion_s_reason_with_this_module_s_remedy(self):
        remedy = "; point COM2 at the meter's device with acidcom.load(device=PATH) or ACIDCOM_COM2=PATH"
        cases = [
            ("missing", lambda: (self.missing, []), Cause.MISSING, ", which does not exist" + remedy),
            ("held by another process", self.locked_simulator, Cause.BUSY, "; end it and try again"),
        ]
        for what, make, cause, text in cases:
            with self.subTest(what):
                device, holders = make()
                meter = self.load(library(2), device=device)
                for channel, name in enumerate(("pH", "mV", "°C")):
                    with self.assertRaises(acidcom.NoValueError) as raised:
                        meter.value(channel)
                    error = raised.exception
                    self.assertEqual((error.cause, error.channel, error.name, error.device, error.reply),
                                     (cause, channel, name, device, None))
                    self.assertEqual(error.holders, holders)
                    self.assertEqual(str(error), f"no value for {name}: {error.reason}")
                    self.assertIn(device, error.reason)
                    self.assertIn(text, error.reason)
                    self.assertEqual(error.reason.endswith(remedy), cause is Cause.MISSING, error.reason)
                meter.close()

    def test_each_cause_of_the_companion_is_a_cause(self):
        companion = self.load(library(2))._companion_library()
        names = []
        while companion.cause_name(len(names)) is not None:
            names.append(companion.cause_name(len(names)))
        self.assertEqual(sorted(names), sorted(cause.value for cause in Cause))

    def test_a_device_others_may_not_open(self):
        if os.geteuid() != 0:
            self.skipTest("needs root, to give the device to another user")
        # A node of the simulated meter's terminal that only its owner, nobody, may open.
        node = os.path.join(os.path.dirname(self.missing), "ttyUSB0")
        os.mknod(node, stat.S_IFCHR | 0o600, os.stat(self.simulator().device).st_rdev)
        os.chown(node, NOBODY, 0)
        run = subprocess.run([sys.executable, "-c", READER, library(2), node], capture_output=True,
                             text=True, timeout=30, preexec_fn=self.drop_file_access)
        self.assertEqual(run.returncode, 0, run.stderr)
        cause, message = run.stdout.splitlines()
        self.assertEqual(cause, Cause.NO_PERMISSION.value)
        self.assertIn(f"you may not open {node} (nobody:", message)
        self.assertIn("only nobody and root may; ask the administrator for a udev rule", message)

    @staticmethod
    def drop_file_access():
        """In the child: root without the right to pass over file permissions."""
        prctl = ctypes.CDLL(None, use_errno=True).prctl
        for capability in (CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH):
            if prctl(PR_CAPBSET_DROP, capability, 0, 0, 0) != 0:
                raise OSError(ctypes.get_errno(), "cannot drop a capability")

    def test_a_value_needs_no_reason(self):
        meter = self.load(library(2), device=self.simulator().device)
        self.assertEqual([meter.value(channel) for channel in acidcom.CHANNELS], [PH, MV, CELSIUS])
        for channel in (3, -1, "redox"):
            with self.subTest(channel=channel):
                with self.assertRaisesRegex(ValueError, "no channel"):
                    meter.value(channel)


class MeterReasons(MeterTestCase):
    def test_the_reply_that_decided_comes_with_the_cause(self):
        for options, cause, reply in [
            (("--fault", "late"), Cause.LATE, b"pH  4.01\r"),
            (("--reply", "ERR\\x01\\r"), Cause.NOT_A_NUMBER, b"ERR\x01\r"),
        ]:
            with self.subTest(options=options):
                sim = self.simulator(*options)
                meter = self.load(library(2), device=sim.device)
                # The first reading, which the library takes itself to let go of the port it holds since its load.
                with self.assertRaises(acidcom.NoValueError) as raised:
                    meter.value(0)
                error = raised.exception
                self.assertEqual((error.cause, error.device, error.reply, error.holders),
                                 (cause, sim.device, reply, []))
                self.assertEqual(str(error), f"no value for pH: {error.reason}")
                self.assertIn(f"the meter on {sim.device} ", error.reason)
                # The look gives the device back: nobody holds it afterwards.
                line = os.open(sim.device, os.O_RDWR | os.O_NOCTTY | os.O_NONBLOCK)
                try:
                    fcntl.flock(line, fcntl.LOCK_EX | fcntl.LOCK_NB)
                finally:
                    os.close(line)
                meter.close()


if __name__ == "__main__":
    run_tests("test_no_value.py")
