#!/bin/bash
# SPDX-License-Identifier: MIT
# Checks the export and import tables of ACIDCOMn.DLL files:
#   check_exports.sh DLL...
# Each DLL must be a PE32 image (PE32+ with WIDTH=64), be named ACIDCOMn in its
# export directory and export exactly the 18 names below at their ordinals,
# undecorated, with nothing else and no forwarders, and import from
# KERNEL32.dll, msvcrt.dll and WS2_32.dll only. OBJDUMP names the PE objdump
# (default i686-w64-mingw32-objdump).
set -u

objdump=${OBJDUMP:-i686-w64-mingw32-objdump}
case "${WIDTH:-32}" in
32) expected_format="magic 010b (PE32)" ;;
64) expected_format="magic 020b (PE32+)" ;;
*)
    echo "check_exports.sh: WIDTH is 32 or 64, not $WIDTH" >&2
    exit 2
    ;;
esac
expected_exports='1 DLLFUNCTIONDIRECTORY
2 EA
3 NEA
4 EAD
5 NEAD
6 SA
7 NSA
8 SAD
9 NSAD
10 EB
11 NEB
12 SB
13 NSB
14 DETAIL
15 TITRE
16 PEAD
17 PSAD
18 WEP'
# Sorted as the imports found are.
expected_imports=$(printf '%s\n' KERNEL32.dll msvcrt.dll WS2_32.dll | sort -u)

if [ $# -eq 0 ]; then
    echo "usage: check_exports.sh DLL..." >&2
    exit 2
fi
if ! command -v "$objdump" >/dev/null; then
    echo "check_exports.sh: $objdump not found (set OBJDUMP)" >&2
    exit 2
fi

failures=0

# Compares one table with what it must be; prints the difference on failure.
compare() { # dll what expected actual
    if [ "$3" = "$4" ]; then
        echo "ok    $(basename "$1"): $2"
    else
        echo "FAIL  $(basename "$1"): $2"
        diff <(printf '%s\n' "$3") <(printf '%s\n' "$4") | sed -n 's/^[<>]/      &/p'
        failures=$((failures + 1))
    fi
}

for dll in "$@"; do
    if ! dump=$("$objdump" -p "$dll" 2>&1); then
        echo "check_exports.sh: cannot read $dll: $dump" >&2
        exit 2
    fi
    module=$(basename "$dll")
    module=${module%.*}

    compare "$dll" "image format" "$expected_format" "$(awk '/^Magic/ { print "magic", $2, $3; exit }' <<<"$dump")"

    # binutils numbers the name pointer table by index into the address table,
    # so an ordinal is that index plus the ordinal base.
    header=$(awk '
        /^Name[ \t]/ && edata { print "name " $3 }
        /^Ordinal Base/ { print "base " $3 }
        /^The Export Tables/ { edata = 1 }' <<<"$dump")
    base=$(awk '$1 == "base" { print $2 }' <<<"$header")
    compare "$dll" "module name and ordinal base" "name $module.dll
base 1" "$header"

    address_table=$(awk '
        /^Export Address Table -- Ordinal Base/ { on = 1; next }
        on && /^$/ { exit }
        on { gsub(/[][]/, " "); print $3, $5, $6 }' <<<"$dump")
    compare "$dll" "address table: ordinals 1 to 18, no forwarders" \
        "$(seq 1 18 | sed 's/$/ Export RVA/')" "$address_table"

    names=$(awk -v base="${base:-1}" '
        /^\[Ordinal\/Name Pointer\] Table/ { on = 1; next }
        on && /^$/ { exit }
        on { gsub(/[][]/, " "); print $1 + base, $2 }' <<<"$dump" | sort -n)
    compare "$dll" "the 18 names at their ordinals, nothing else" "$expected_exports" "$names"

    imports=$(awk '/^[ \t]*DLL Name:/ { print $3 }' <<<"$dump" | sort -u)
    compare "$dll" "imports from KERNEL32.dll, msvcrt.dll and WS2_32.dll only" "$expected_imports" "$imports"
done

if [ "$failures" -ne 0 ]; then
    echo "check_exports.sh: $failures check(s) failed" >&2
    exit 1
fi
