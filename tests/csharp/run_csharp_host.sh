#!/bin/bash
# Builds ReadMeter.cs (examples/, or the one given: a download's) with mcs and
# runs it under mono against ACIDCOM2.so, with a simulated meter on COM2; what
# it prints must be the title and the meter's three readings, the degree sign
# decoded from Windows-1252.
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
mcs -nologo -warnaserror -out:"$work/ReadMeter.exe" "$source" || fail "ReadMeter.cs does not compile"
# The source names ACIDCOM2.DLL as on Windows; mono finds it by this map.
cat >"$work/ReadMeter.exe.config" <<END
<configuration>
  <dllmap dll="ACIDCOM2.DLL" target="$library_dir/ACIDCOM2.so"/>
</configuration>
END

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
