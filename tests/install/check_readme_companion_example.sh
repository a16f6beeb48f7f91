#!/bin/sh
# SPDX-License-Identifier: MIT
# Builds the companion library's C example of the host authors' guide as it
# stands, links it with the built library and runs it with COM2 pointed at
# nothing by the example itself: it must say why there is no value.
#
# check_readme_companion_example.sh GUIDE INCLUDE_DIR LIBRARY_DIR
set -eu

readme=$1 include=$2 libraries=$3
work=$(mktemp -d "${TMPDIR:-/tmp}/acidcom-readme.XXXXXX")
trap 'rm -rf "$work"' EXIT

# The first ```c block after the companion library's heading.
awk '/^## The companion library/ { section = 1 } section && /^```c$/ { inside = 1; next }
     inside && /^```$/ { exit } inside' "$readme" >"$work/example.c"
[ -s "$work/example.c" ] || { echo "check_readme_companion_example.sh: no C example for the companion library" >&2; exit 1; }
cc -std=c99 -Wall -Wextra -Werror -I"$include" -o "$work/example" "$work/example.c" -L"$libraries" -lacidcom \
    -Wl,-rpath,"$libraries" || {
    echo "check_readme_companion_example.sh: the example does not build as it stands" >&2
    exit 1
}
# No meter here: the example's /dev/ttyUSB0 is missing, or is some other device.
printed=$(env ${ACIDCOM_CONSUMER_ENV:-} "$work/example")
case "$printed" in
"no value ("*"): COM2 is /dev/ttyUSB0"*) ;;
"pH "*) ;;
*)
    echo "check_readme_companion_example.sh: the example printed: $printed" >&2
    exit 1
    ;;
esac
