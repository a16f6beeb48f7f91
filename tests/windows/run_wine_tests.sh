#!/bin/bash
# Runs the Windows host test under Wine: ACIDCOM2.DLL reads a meter simulator
# through COM2, ACIDCOM1.DLL another one through COM1, then ACIDCOM1.DLL once
# more with no device behind COM1.
#   run_wine_tests.sh [WINDOWS_BUILD_DIR [NATIVE_BUILD_DIR]]
# WINDOWS_BUILD_DIR (default build-win) holds ACIDCOM2.DLL, ACIDCOM1.DLL and
# host_test.exe; NATIVE_BUILD_DIR (default build) holds meter-sim. Installs
# Wine when it is missing and that is possible; otherwise says so in one line
# and exits 0. Exits non-zero when a host test fails.
set -u

root=$(cd "$(dirname "$0")/../.." && pwd)
win_build=$(realpath -m "${1:-$root/build-win}")
native_build=$(realpath -m "${2:-$root/build}")
me=run_wine_tests.sh

# What each simulated meter reports: pH, mV, degrees C. The two differ, so that
# a DLL that reads the wrong port fails.
com2_meter=(7.02 -123 25)
com1_meter=(4.01 172 21)

fail() {
    echo "$me: $*" >&2
    exit 1
}

skip() {
    echo "$me: Wine is unavailable: $*; Windows host tests skipped"
    exit 0
}

for file in ACIDCOM2.DLL ACIDCOM1.DLL host_test.exe; do
    [ -f "$win_build/$file" ] || fail "$win_build/$file is missing (build the Windows deliverables first)"
done
simulator=$native_build/meter-sim
[ -x "$simulator" ] || fail "$simulator is missing (build the native tree first)"

if ! command -v wine >/dev/null || ! command -v wineserver >/dev/null; then
    if [ "$(id -u)" -ne 0 ] || ! command -v apt-get >/dev/null; then
        skip "not installed, and installing it needs root and apt-get"
    fi
    install_log=$win_build/wine-install.log
    echo "$me: installing Wine (log in $install_log)"
    { dpkg --add-architecture i386 && apt-get update &&
        DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends wine wine32:i386; } \
        >"$install_log" 2>&1 || skip "its installation failed (see $install_log)"
fi

run=$win_build/wine-run
export WINEPREFIX=$win_build/wineprefix
export WINEDEBUG=-all
# No downloads of the .NET and HTML engines while the prefix is made.
export WINEDLLOVERRIDES="mscoree=;mshtml="
unset DISPLAY
mkdir -p "$run"

simulators=()
stop_all() {
    wineserver -k 2>/dev/null
    wineserver -w 2>/dev/null
    # The simulators go last: a wineserver that outlives its ports floods its log.
    [ ${#simulators[@]} -eq 0 ] || kill "${simulators[@]}" 2>/dev/null
    wait 2>/dev/null
}
trap stop_all EXIT

# start_simulator PORT PH MV CELSIUS: a meter behind the stable link $run/comPORT.
start_simulator() {
    local link=$run/com$1
    rm -f "$link"
    "$simulator" --ph "$2" --mv "$3" --celsius "$4" --link "$link" >"$run/sim$1.out" 2>"$run/sim$1.err" &
    simulators+=($!)
    for _ in $(seq 50); do
        [ -e "$link" ] && return 0
        sleep 0.1
    done
    fail "meter-sim for COM$1 did not come up: $(cat "$run/sim$1.err")"
}

start_simulator 2 "${com2_meter[@]}"
start_simulator 1 "${com1_meter[@]}"

for port in 2 1; do
    wine reg add 'HKLM\Software\Wine\Ports' /v COM$port /t REG_SZ /d "$run/com$port" /f >>"$run/wine-setup.log" 2>&1 ||
        skip "it cannot set up $WINEPREFIX (see $run/wine-setup.log)"
done
# Wine maps the ports when its server starts.
wineserver -k
wineserver -w
wineserver -p 2>"$run/wineserver.log"

# Without arguments the host test prints its usage and exits with 2.
wine "$win_build/host_test.exe" >/dev/null 2>&1
[ $? -eq 2 ] || skip "it cannot run 32-bit Windows programs (is wine32:i386 installed?)"

failures=0
# run_host_test PORT (PH MV CELSIUS | absent)
run_host_test() {
    local dll
    dll=$(winepath -w "$win_build/ACIDCOM$1.DLL")
    echo "== ACIDCOM$1.DLL on COM$1: ${*:2}"
    wine "$win_build/host_test.exe" "$dll" "$@" || failures=$((failures + 1))
}
run_host_test 2 "${com2_meter[@]}"
run_host_test 1 "${com1_meter[@]}"

# Without its meter, COM1 names a device that is gone: readings fail at once.
kill "${simulators[1]}"
wait "${simulators[1]}" 2>/dev/null
rm -f "$run/com1"
run_host_test 1 absent

if [ "$failures" -ne 0 ]; then
    echo "$me: the host test failed in $failures of 3 runs" >&2
    exit 1
fi
