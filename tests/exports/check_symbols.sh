#!/bin/sh
# SPDX-License-Identifier: MIT
# Checks a built driver library: its dynamic symbol table defines exactly the
# 18 functions of the host interface, its SONAME is its file name, and it
# needs no library but libc and libm (the chart rendering of acidcom stays
# out of it).
# Usage: check_symbols.sh NM READELF LIBRARY [ALSO_ALLOWED...]
# ALSO_ALLOWED: libraries a sanitizer build links in (its runtimes).
set -eu

if [ $# -lt 3 ]; then
    echo "usage: $0 NM READELF LIBRARY [ALSO_ALLOWED...]" >&2
    exit 2
fi
nm=$1
readelf=$2
library=$3
shift 3
file=$(basename "$library")

expected="DETAIL T
DLLFUNCTIONDIRECTORY T
EA T
EAD T
EB T
NEA T
NEAD T
NEB T
NSA T
NSAD T
NSB T
PEAD T
PSAD T
SA T
SAD T
SB T
TITRE T
WEP T"

table=$("$nm" -D --defined-only "$library")
symbols=$(printf '%s\n' "$table" | awk 'NF { print $NF, $(NF-1) }' | LC_ALL=C sort)
status=0
extra=$(printf '%s\n' "$symbols" | grep -vxF -e "$expected" || true)
missing=$(printf '%s\n' "$expected" | grep -vxF -e "$symbols" || true)
if [ -n "$extra" ]; then
    printf '%s: exports what it must not (name, type):\n%s\n' "$file" "$extra" >&2
    status=1
fi
if [ -n "$missing" ]; then
    printf '%s: lacks exported functions (name, type):\n%s\n' "$file" "$missing" >&2
    status=1
fi

soname=$("$readelf" -d "$library" | sed -n 's/.*Library soname: \[\(.*\)\].*/\1/p')
if [ "$soname" != "$file" ]; then
    echo "$file: SONAME is '$soname', expected '$file'" >&2
    status=1
fi
needed=$("$readelf" -d "$library" | sed -n 's/.*(NEEDED).*Shared library: \[\(.*\)\].*/\1/p')
foreign=$(printf '%s\n' "$needed" | grep -vxF -e 'libc.so.6' -e 'libm.so.6' -e '' || true)
for allowed in "$@"; do
    foreign=$(printf '%s\n' "$foreign" | grep -vxF -e "$allowed" -e '' || true)
done
if [ -n "$foreign" ]; then
    printf '%s: needs libraries beyond libc and libm:\n%s\n' "$file" "$foreign" >&2
    status=1
fi
exit $status
