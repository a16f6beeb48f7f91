#!/bin/sh
# SPDX-License-Identifier: MIT
# Compiles the first C example of the host authors' guide as a reader would
# paste it: its #include lines at the top, the rest as the body of main, with
# every warning an error, so that a missing header or a wrong type shows.
#
# check_readme_example.sh GUIDE INCLUDE_DIR
set -eu

readme=$1 include=$2
work=$(mktemp -d "${TMPDIR:-/tmp}/acidcom-readme.XXXXXX")
trap 'rm -rf "$work"' EXIT

# The first ```c block.
awk '/^```c$/ { inside = 1; next } inside && /^```$/ { exit } inside' "$readme" >"$work/example"
[ -s "$work/example" ] || { echo "check_readme_example.sh: no C example in $readme" >&2; exit 1; }
{
    grep '^#include' "$work/example"
    echo 'int main(void) {'
    grep -v '^#include' "$work/example"
    echo 'return 0; }'
} >"$work/example.c"
cc -std=c99 -Wall -Wextra -Werror -I"$include" -o "$work/example" "$work/example.c" -ldl || {
    echo "check_readme_example.sh: the C example of $readme does not compile as it stands" >&2
    exit 1
}
