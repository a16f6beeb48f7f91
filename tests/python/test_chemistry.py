# SPDX-License-Identifier: MIT
"""Settled readings and equivalence points from Python, through the
companion library: the answers of acidcom's own rules.

Run by CTest as: python3 test_chemistry.py [TestCase ...], in the environment
of meter_fixture."""

import math

import acidcom
from meter_fixture import PH, MeterTestCase, library, run_tests


class Settling(MeterTestCase):
    def test_settled_waits_for_the_electrode(self):
        # From pH 7.00 the electrode heads for 4.01; a reading at once would show neither.
        meter = self.load(library(2), device=self.simulator("--settle", "0.1").device)
        reading = meter.settled(0, window=0.3, timeout=10)
        self.assertEqual(reading.value, PH)
        self.assertLessEqual(reading.drift, 0.01 * 60 / 0.3)
        self.assertGreaterEqual(reading.seconds, 0.3)

    def test_a_reading_that_never_settles_raises_with_its_drift(self):
        meter = self.load(library(2), device=self.simulator("--settle", "30").device)
        with self.assertRaises(acidcom.NotSettledError) as raised:
            meter.settled(1, delta=1, window=0.5, timeout=1)
        self.assertGreater(raised.exception.drift, 1)
        self.assertIsInstance(raised.exception, TimeoutError)
        # Named as the logs name it.
        self.assertRegex(str(raised.exception), r"^mv did not settle within 1 s: it drifts [0-9.e+-]+ per minute over the window$")

    def test_no_meter_raises_why(self):
        meter = self.load(library(2))
        with self.assertRaisesRegex(acidcom.NoValueError, "does not exist"):
            meter.settled(0, window=0.5, timeout=1)

    def test_a_wait_that_could_not_end_is_refused(self):
        meter = self.load(library(2), device=self.simulator().device)
        for arguments in [dict(timeout=math.nan), dict(timeout=math.inf), dict(window=math.nan, timeout=1),
                          dict(window=math.inf, timeout=1), dict(delta=math.nan, window=0.5, timeout=1),
                          dict(timeout=10)]:
            with self.subTest(**arguments):
                with self.assertRaises(ValueError):
                    meter.settled(0, **arguments)


class EquivalencePoints(MeterTestCase):
    def test_the_steepest_step_refined_by_the_second_derivative(self):
        points = acidcom.equivalence_points((0, 1, 2, 3, 4), [3, 4, 7, 9, 9.5])
        self.assertEqual(len(points), 1)
        self.assertAlmostEqual(points[0].volume, 1 + 2 / 3, places=12)
        self.assertAlmostEqual(points[0].ph, 6, places=12)
        self.assertEqual(points[0].slope, 3)

    def test_a_diprotic_curve_gives_two(self):
        volumes = [0, 4, 8, 9, 9.5, 10, 10.5, 11, 12, 16, 18, 19, 19.5, 20, 20.5, 21, 22, 24]
        ph = [3.0, 3.6, 4.0, 4.3, 4.6, 5.5, 6.4, 6.7, 7.0, 7.6, 8.0, 8.3, 8.6, 10.2, 11.2, 11.4, 11.6, 11.8]
        self.assertEqual([round(point.volume) for point in acidcom.equivalence_points(volumes, ph)], [10, 20])

    def test_a_weak_jump_is_flagged_by_the_least_jump_asked(self):
        volumes = [0, 1, 2, 3, 4, 5, 6, 7, 8]
        ph = [3.0, 3.1, 3.2, 3.3, 3.9, 4.5, 4.6, 4.7, 4.8]
        clear, = acidcom.equivalence_points(volumes, ph)
        self.assertEqual(clear.weak, "")
        self.assertAlmostEqual(clear.rise, 1.0, places=6)
        weak, = acidcom.equivalence_points(volumes, ph, min_jump=2)
        self.assertEqual(weak.weak, "its jump changes the pH by 1.00, less than 2")

    def test_a_volume_that_adds_nothing_is_refused_with_the_library_s_reason(self):
        for volumes, ph, reason in [
            ([0, 1, 1, 2], [3, 4, 5, 6],
             "the volume of reading 3, 1 mL, is the same as the 1 mL before it: each reading must add titrant"),
            ([0, 2, 1], [3, 4, 5], "the volume of reading 3, 1 mL, is less than the 2 mL before it"),
            ([0, 1], [3, 4], "2 readings: a curve needs at least 3"),
            ([0, 1, 2], [3, 4], "3 volumes and 2 pH values"),
        ]:
            with self.subTest(volumes=volumes):
                with self.assertRaisesRegex(ValueError, "^" + reason.replace("(", r"\(")):
                    acidcom.equivalence_points(volumes, ph)


if __name__ == "__main__":
    run_tests("test_chemistry")
