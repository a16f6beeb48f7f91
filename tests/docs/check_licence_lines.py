# SPDX-License-Identifier: MIT
"""Every source file of the tree names its licence in its first lines, as
LICENSE gives it; prints the files that do not and fails."""
import pathlib
import subprocess
import sys

LINE = "SPDX-License-Identifier: MIT"
SOURCES = ("*.c", "*.h", "*.cpp", "*.cs", "*.py", "*.sh", "*.cmake", "CMakeLists.txt", "*/CMakeLists.txt", "Makefile")
# Inputs and expected outputs of tests, not sources.
DATA = ("/corpus/", "/regressions/", "/logs/", "/sysfs/")


def main(root: str) -> int:
    listed = subprocess.run(["git", "-C", root, "ls-files", "--", *SOURCES],
                            capture_output=True, text=True, check=True).stdout.split()
    missing = []
    for name in sorted(set(listed)):
        if any(part in f"/{name}" for part in DATA):
            continue
        head = (pathlib.Path(root) / name).read_text(encoding="utf-8", errors="replace").split("\n", 3)[:3]
        if not any(LINE in line for line in head):
            missing.append(name)
    for name in missing:
        print(f"{name}: no '{LINE}' line at its top")
    print(f"{len(listed)} sources, {len(missing)} without the licence line")
    return 1 if missing or not listed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
