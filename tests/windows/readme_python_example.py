# SPDX-License-Identifier: MIT
"""Runs the example for Python on Windows of the host authors' guide with a
library of the same functions in place of the DLL, as far as a machine
without Windows Python allows: the declarations of the functions and the use
of their results.

    readme_python_example.py GUIDE LIBRARY

ctypes.WinDLL, which only Windows has, loads LIBRARY (the Linux ACIDCOM2.so,
whose functions take and give the same types) whatever path the example names.
"""

import ctypes
import re
import sys


def main(readme, library):
    text = open(readme, encoding="utf-8").read()
    found = re.search(r"```python\n(import ctypes\n(?:(?!```).)*ctypes\.WinDLL(?:(?!```).)*)```", text, re.S)
    if not found:
        sys.stderr.write("readme_python_example.py: no ctypes.WinDLL example in %s\n" % readme)
        return 2
    ctypes.WinDLL = lambda path: ctypes.CDLL(library)
    exec(compile(found.group(1), readme, "exec"), {})
    return 0


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.stderr.write("usage: readme_python_example.py GUIDE LIBRARY\n")
        sys.exit(2)
    sys.exit(main(sys.argv[1], sys.argv[2]))
