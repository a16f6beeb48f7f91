"""Why a reading gave no value: value() raises NoValueError with the cause,
found on real devices (files, links, a pseudo-terminal held by another
process, the meter simulator misbehaving).

Run by CTest as: python3 test_no_value.py [TestCase ...], with the
environment of meter_fixture.py and PYTHONPATH (python/).
"""

import ctypes
import fcntl
import os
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
        return device, [f"{device} is held by another program: {locker.pid} (", "; end it and try again"]

    def test_each_unusable_device_gives_its_cause(self):
        folder = os.path.dirname(self.missing)
        link, gone = os.path.join(folder, "by-id-link"), os.path.join(folder, "ttyUSB9")
        os.symlink(gone, link)
        regular = os.path.join(folder, "regular-file")
        open(regular, "w").close()
        missing_text = (f"COM2 is {self.missing} (ACIDCOM_COM2), which does not exist; point COM2 at the meter's "
                        "device with acidcom.load(device=PATH) or ACIDCOM_COM2=PATH")
        cases = [
            ("missing", lambda: (self.missing, [missing_text]), Cause.MISSING),
            ("link to an unplugged adapter", lambda: (link, [f"a link to {gone}, which is gone"]), Cause.GONE),
            ("regular file", lambda: (regular, ["which is not a serial device"]), Cause.NOT_TERMINAL),
            ("null device", lambda: ("/dev/null", ["COM2 is /dev/null (ACIDCOM_COM2), which is not a serial"]),
             Cause.NOT_TERMINAL),
            ("folder", lambda: (folder, ["which is not a serial device"]), Cause.NOT_TERMINAL),
            ("held by another process", self.locked_simulator, Cause.BUSY),
        ]
        for what, make, cause in cases:
            with self.subTest(what):
                device, texts = make()
                meter = self.load(library(2), device=device)
                for channel, name in enumerate(("pH", "mV", "°C")):
                    with self.assertRaises(acidcom.NoValueError) as raised:
                        meter.value(channel)
                    error = raised.exception
                    self.assertEqual((error.cause, error.channel, error.name, error.device, error.reply),
                                     (cause, channel, name, device, None))
                    self.assertTrue(str(error).startswith(f"no value for {name}: "), str(error))
                    for text in texts:
                        self.assertIn(text, str(error))
                meter.close()

    def test_a_device_others_may_not_open(self):
        if os.geteuid() != 0:
            self.skipTest("needs root, to give the device to another user")
        node = os.path.join(os.path.dirname(self.missing), "ttyUSB0")
        open(node, "w").close()
        os.chown(node, NOBODY, os.getgid())
        for mode, group, text in [
            (0o600, 0, "only nobody and root may; ask the administrator for a udev rule"),
            (0o660, 20, "join its group with 'sudo usermod -aG dialout $USER', then log in again"),
        ]:
            with self.subTest(mode=oct(mode)):
                os.chown(node, NOBODY, group)
                os.chmod(node, mode)
                run = subprocess.run([sys.executable, "-c", READER, library(2), node], capture_output=True,
                                     text=True, timeout=30, preexec_fn=self.drop_file_access)
                self.assertEqual(run.returncode, 0, run.stderr)
                cause, message = run.stdout.splitlines()
                self.assertEqual(cause, Cause.NO_PERMISSION.value)
                self.assertIn(f"you may not open {node} (nobody:", message)
                self.assertIn(text, message)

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
        for channel in (3, -1, "pH"):
            with self.subTest(channel=channel):
                with self.assertRaisesRegex(ValueError, "no channel"):
                    meter.value(channel)


class MeterReasons(MeterTestCase):
    def test_each_misbehaving_meter_gives_its_cause(self):
        for options, cause, text, reply in [
            (("--fault", "silent"), Cause.SILENT, "did not answer within 2 s: is it switched on", None),
            (("--fault", "late"), Cause.LATE, "answers, but after more than 1 s, longer than the driver waits",
             b"pH  4.01\r"),
            (("--reply", "ERR"), Cause.NO_LINE_END, 'sent "ERR" but did not end the line (CR) within 2 s', b"ERR"),
            (("--reply", "ERR\\x01\\r"), Cause.NOT_A_NUMBER,
             'answered "ERR\\x01\\r", which the driver does not read as a value', b"ERR\x01\r"),
            # A long line is quoted in part, with its length.
            (("--reply", "X" * 50 + "\\r"), Cause.NOT_A_NUMBER, f'answered "{"X" * 40}"... (51 bytes), which',
             b"X" * 40),
        ]:
            with self.subTest(options=options):
                sim = self.simulator(*options)
                meter = self.load(library(2), device=sim.device)
                with self.assertRaises(acidcom.NoValueError) as raised:
                    meter.value(0)
                error = raised.exception
                self.assertEqual((error.cause, error.device, error.reply), (cause, sim.device, reply))
                self.assertIn(f"the meter on {sim.device} ", str(error))
                self.assertIn(text, str(error))
                # The second look gives the device back: nobody holds it afterwards.
                line = os.open(sim.device, os.O_RDWR | os.O_NOCTTY | os.O_NONBLOCK)
                try:
                    fcntl.flock(line, fcntl.LOCK_EX | fcntl.LOCK_NB)
                finally:
                    os.close(line)
                meter.close()


if __name__ == "__main__":
    run_tests("test_no_value.py")
