#!/bin/bash
# SPDX-License-Identifier: MIT
# The companion library of a Windows build under Wine: its export and import
# tables, then companion_causes.exe, which loads libacidcom-1.dll and reads
# and diagnoses a meter on COM2, no serial line behind COM1 (/dev/null), no
# such port, a silent meter (COM3), a late one (COM4), a device server that
# refuses, and COM2 pointed at COM12 by ACIDCOM_COM2.
#   run_companion_tests.sh [WINDOWS_BUILD_DIR [NATIVE_BUILD_DIR]]
# WINDOWS_BUILD_DIR (default build-win) holds the DLL and the test program;
# NATIVE_BUILD_DIR (default build) holds meter-sim. Exits non-zero when a
# check fails.
set -u

me=run_companion_tests.sh
# shellcheck source=wine_env.sh
. "$(dirname "$0")/wine_env.sh" "$@"
dll=$win_build/libacidcom-1.dll
run_limit=60

for file in "$dll" "$win_build/companion_causes.exe"; do
    [ -f "$file" ] || fail "$file is missing (build the Windows deliverables first)"
done
[ -x "$simulator" ] || fail "$simulator is missing (build the native tree first)"

failures=0
verdict() {
    if [ "$2" = yes ]; then
        echo "ok    $1"
    else
        echo "FAIL  $1: $3"
        failures=$((failures + 1))
    fi
}

# Exactly the functions of libacidcom.h, by their own names; imports from the system only (SETUPAPI: the Device Manager's names of the ports).
table=$(x86_64-w64-mingw32-objdump -p "$dll") || fail "cannot read $dll"
exports=$(sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' <<<"$table" | sed -n 's/^\s*\[ *[0-9]*\] //p' | sort)
# Beside them the internal export that the header names (the turns that the driver DLLs of a process share).
declared=$(grep -o -e 'LIBACIDCOM_CALL acidcom_[a-z_]*' -e 'also exports acidcom_[a-z_]*' "$root/include/libacidcom.h" |
    sed 's/.* //' | sort)
verdict "libacidcom-1.dll exports the functions of libacidcom.h, nothing else" \
    "$([ -n "$exports" ] && [ "$exports" = "$declared" ] && echo yes)" "$(diff <(echo "$declared") <(echo "$exports"))"
imports=$(sed -n 's/^\s*DLL Name: //p' <<<"$table" | sort | tr '\n' ' ')
verdict "libacidcom-1.dll imports from the system's DLLs only" \
    "$(grep -qvxE 'ADVAPI32.dll|KERNEL32.dll|msvcrt.dll|SETUPAPI.dll|WS2_32.dll' <(tr ' ' '\n' <<<"${imports% }") || echo yes)" \
    "$imports"

wine_setup
start_meter com2 --ph 7.02
start_meter silent --fault silent
start_meter late --fault late
start_meter com12 --ph 4.01
map_ports 1 /dev/null 3 "$run/silent" 4 "$run/late" 12 "$run/com12"
closed=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')

echo "== companion_causes.exe"
run_wine $run_limit "$win_build/companion_causes.exe" "$(winepath -w "$dll")" "$closed" || failures=$((failures + 1))
[ "$failures" -eq 0 ] || fail "$failures of the companion library's checks failed"
