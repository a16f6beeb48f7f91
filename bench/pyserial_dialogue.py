#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""The meter's dialogue done with pyserial, timed.

Each dialogue opens the device (a path, or a URL such as
socket://127.0.0.1:4001, through serial.serial_for_url), sets it to
9600 8N1, empties the input
buffer, writes the pH query, reads up to the CR (1 s at most) and closes the
device. For each one, a JSON line goes to stdout:

    {"wall_ms": 0.512, "cpu_ms": 0.498, "switches": 3, "reply": "pH  7.02"}

wall_ms runs from just before the open to just after the close; cpu_ms is
the CPU time of this thread over the same span, and switches the number of
times the thread left the CPU in it (voluntary and involuntary context
switches of getrusage for the thread); reply is what came before
the CR (or by the time limit), as Latin-1. Python's start-up and the import
of pyserial are not counted. Against a silent or a paced (9600 baud)
simulator, run it the same way.

pyserial's socket:// close sleeps 0.3 s after closing the connection (for
servers that need time before the next one); that pause is part of each
dialogue unless --no-close-pause leaves it out.

Usage: pyserial_dialogue.py [--count N | --on-request] [--no-close-pause] DEVICE_OR_URL
  --count N          N dialogues one after the other (default 1)
  --on-request       one dialogue for each line read from stdin, until its end
  --no-close-pause   skip the 0.3 s sleep of the socket:// close
"""

import argparse
import json
import resource
import sys
import time
import types

try:
    import serial
except ImportError as failure:
    sys.exit(f"pyserial_dialogue.py: cannot import pyserial ({failure}); "
             "install the Debian package python3-serial and run /usr/bin/python3")

QUERY = b"?RD pH\r"
LIMIT_S = 1.0


def thread_switches():
    usage = resource.getrusage(resource.RUSAGE_THREAD)
    return usage.ru_nvcsw + usage.ru_nivcsw


def skip_close_pause():
    from serial.urlhandler import protocol_socket
    # The module's only use of time is that sleep.
    protocol_socket.time = types.SimpleNamespace(sleep=lambda seconds: None)


def dialogue(device):
    wall = time.perf_counter_ns()
    cpu = time.thread_time_ns()
    switches = thread_switches()
    port = serial.serial_for_url(device, 9600, bytesize=serial.EIGHTBITS, parity=serial.PARITY_NONE,
                                 stopbits=serial.STOPBITS_ONE, timeout=LIMIT_S)
    port.reset_input_buffer()
    port.write(QUERY)
    reply = port.read_until(b"\r")
    port.close()
    switches = thread_switches() - switches
    cpu = time.thread_time_ns() - cpu
    wall = time.perf_counter_ns() - wall
    line = reply[:-1] if reply.endswith(b"\r") else reply
    return {"wall_ms": wall / 1e6, "cpu_ms": cpu / 1e6, "switches": switches,
            "reply": line.decode("latin-1")}


def main():
    parser = argparse.ArgumentParser(description="Times the meter's dialogue done with pyserial.")
    parser.add_argument("device", help="the serial device, e.g. the path that meter-sim prints, "
                        "or a URL such as socket://HOST:PORT")
    runs = parser.add_mutually_exclusive_group()
    runs.add_argument("--count", type=int, default=1, help="dialogues one after the other (default 1)")
    runs.add_argument("--on-request", action="store_true", help="one dialogue per line read from stdin")
    parser.add_argument("--no-close-pause", action="store_true",
                        help="skip the 0.3 s sleep of pyserial's socket:// close")
    options = parser.parse_args()
    if options.count < 1:
        parser.error("--count must be 1 or more")
    if options.no_close_pause:
        skip_close_pause()
    try:
        if options.on_request:
            while sys.stdin.readline():
                print(json.dumps(dialogue(options.device)), flush=True)
        else:
            for _ in range(options.count):
                print(json.dumps(dialogue(options.device)), flush=True)
    except serial.SerialException as failure:
        sys.exit(f"pyserial_dialogue.py: {options.device}: {failure}")
    except BrokenPipeError:
        sys.exit(1)


if __name__ == "__main__":
    main()
