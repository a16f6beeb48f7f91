# SPDX-License-Identifier: MIT
"""acidcom.ports(): the serial devices as the companion library lists them
(the listing itself is tested over the library; here, that its fields come
through).

Run by CTest as: python3 test_ports.py [TestCase ...], with the environment
of meter_fixture.py and PYTHONPATH (python/).
"""

import os

import acidcom
from acidcom import Cause
from meter_fixture import LIBDIR, MeterTestCase, run_tests


class Ports(MeterTestCase):
    def test_each_mapped_device_says_whether_it_opens(self):
        sim = self.simulator()
        os.environ["ACIDCOM_COM1"] = sim.device
        listed = {port.com_port: port for port in acidcom.ports(library_dir=LIBDIR) if port.com_port}
        self.assertEqual(listed[1].device, sim.device)
        self.assertEqual(listed[1].cause, Cause.FINE)
        self.assertEqual(listed[1].state, "can be opened")
        self.assertEqual(listed[2].device, self.missing)
        self.assertEqual(listed[2].cause, Cause.MISSING)
        self.assertEqual(listed[2].vid_pid, "")


if __name__ == "__main__":
    run_tests("test_ports.py")
