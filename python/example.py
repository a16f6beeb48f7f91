#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Reads each channel of a PHM210 once through its driver library.

    python3 python/example.py --library build/ACIDCOM2.so --device /dev/ttyUSB0
    py python\\example.py --library C:\\acidcom\\bin\\ACIDCOM2.DLL --device COM5

Exit status 0 when every channel gave a value, 1 otherwise; stderr says why
a channel gave none.
"""

import argparse
import sys

import acidcom


def main():
    parser = argparse.ArgumentParser(description="Read a PHM210 pH meter once through its driver library.")
    parser.add_argument("--library", metavar="PATH", help="driver library to load (default: ACIDCOM<port>.so, on Windows ACIDCOM<port>.DLL)")
    parser.add_argument("--port", type=int, choices=(1, 2), help="COM port of the meter (default: 2)")
    parser.add_argument("--device", metavar="PATH",
                        help="device to use for that port: a serial device, on Windows a COM port (COM5), or a URL")
    args = parser.parse_args()

    try:
        meter = acidcom.load(args.library, port=args.port, device=args.device)
    except (OSError, ValueError) as error:
        print(f"example.py: {error}", file=sys.stderr)
        return 1
    missing = 0
    with meter:
        print(meter.TITRE())
        for channel in acidcom.CHANNELS:
            try:
                shown = f"{meter.value(channel):g}"
            except acidcom.NoValueError as error:
                print(f"example.py: {error}", file=sys.stderr)
                shown = "no value"
                missing += 1
            print(f"{meter.NEAD(channel):<3} {shown}")
    return 0 if missing == 0 else 1


if __name__ == "__main__":
    sys.exit(main())
