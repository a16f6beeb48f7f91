#!/bin/bash
# SPDX-License-Identifier: MIT
# Builds ReadMeter.cs (examples/, or the one given: a download's) and
# ReadMeterHandle.cs with mcs and runs them under mono against ACIDCOM2.so and
# libacidcom.so.1, with a simulated meter on COM2: the first must print the
# title and the meter's three readings, the degree sign decoded from
# Windows-1252; the second the companion's structs of the header's sizes, the
# three readings of one call and the meter found fine.
#   run_csharp_host.sh LIBRARY_DIR METER_SIM WORK_DIR [SOURCE]
set -u

me=run_csharp_host.sh
fail() {
    echo "$me: $*" >&2
    exit 1
}
[ $# -eq 3 ] || [ $# -eq 4 ] || fail "usage: $me LIBRARY_DIR METER_SIM WORK_DIR [SOURCE]"
here=$(cd "$(dirname "$0")" && pwd)
library_dir=$1 simulator=$2 work=$3 source=${4:-$here/../../examples/ReadMeter.cs}
for program in mcs mono; do
    command -v $program >/dev/null || fail "$program is missing (scripts/install-deps.sh tests installs it)"
done

mkdir -p "$work"
for host in ReadMeter ReadMeterHandle; do
    file=$here/$host.cs
    [ $host = ReadMeter ] && file=$source
    mcs -nologo -warnaserror -out:"$work/$host.exe" "$file" || fail "$host.cs does not compile"
    # The sources name the DLLs as on Windows; mono finds them by this map.
    cat >"$work/$host.exe.config" <<END
<configuration>
  <dllmap dll="ACIDCOM2.DLL" target="$library_dir/ACIDCOM2.so"/>
  <dllmap dll="libacidcom-1.dll" target="$library_dir/libacidcom.so.1"/>
</configuration>
END
done

coproc meter { exec "$simulator" --ph 7.02 --mv -123 --celsius 25; }
trap 'kill $meter_PID 2>/dev/null' EXIT
read -r device <&"${meter[0]}" || fail "meter-sim printed no device"

printed=$(ACIDCOM_COM2=$device mono "$work/ReadMeter.exe") || fail "ReadMeter.exe failed: $printed"
expected="pHmètre PHM210 en Com2:
pH 7.02
mV -123
°C 25
pH from the directory 7.02"
if [ "$printed" != "$expected" ]; then
    echo "FAIL  ReadMeter.exe printed something else:"
    diff <(echo "$expected") <(echo "$printed")
    exit 1
fi
echo "ok    ReadMeter.exe read COM2 through ACIDCOM2.so: $(tr '\n' ' ' <<<"$printed")"

printed=$(ACIDCOM_COM2=$device mono "$work/ReadMeterHandle.exe") || fail "ReadMeterHandle.exe failed: $printed"
expected="version 010300, structs of 56 and 1408 bytes
read_all value
channel 0: 7.02 (2 decimals)
channel 1: -123 (0 decimals)
channel 2: 25 (0 decimals)
the meter is fine
channel 7: bad-channel"
if [ "$printed" != "$expected" ]; then
    echo "FAIL  ReadMeterHandle.exe printed something else:"
    diff <(echo "$expected") <(echo "$printed")
    exit 1
fi
echo "ok    ReadMeterHandle.exe read COM2 through libacidcom.so.1: $(tr '\n' ' ' <<<"$printed")"
