# SPDX-License-Identifier: MIT
"""A simulated meter at pH 4.01, -87 mV and 21 degrees for the interop tests."""
import contextlib
import subprocess


@contextlib.contextmanager
def simulated_meter(meter_sim, link, fail):
    """Runs meter-sim with its pty at link for the block; fail(message) when it made none."""
    sim = subprocess.Popen([meter_sim, "--ph", "4.01", "--mv", "-87", "--celsius", "21", "--link", link],
                           stdout=subprocess.PIPE, text=True)
    try:
        sim.stdout.readline()
        if sim.stdout.readline().strip() != link:
            fail("the simulator made no link")
        yield
    finally:
        sim.terminate()
        sim.wait(10)
