#!/bin/bash
# SPDX-License-Identifier: MIT
# Runs the Windows host tests of one build (32-bit or 64-bit) under Wine:
# ACIDCOM2.DLL reads a meter simulator through COM2, ACIDCOM1.DLL another one
# through COM1, and the host examples of docs/hosts.md read COM2 (the Python one with
# the native ACIDCOM2.so in place of the DLL: there is no Windows Python under
# Wine); then threads of one host with ACIDCOM2.DLL: 16 taking turns on the
# COM2 meter, 4 reading names at once, 4 taking turns on a silent meter, and an
# exit while a thread reads the silent meter; then ACIDCOM2.DLL through a line
# that floods backspaces and reads nothing, and through one that hangs up
# halfway through the reply; then ACIDCOM2.DLL with COM2 on the network
# (ACIDCOM_COM2 holding a URL takes the port over from Wine's device map): raw
# TCP to the simulator's own listener, by address and by host name, RFC 2217
# through ser2net, and a server that is down; then ACIDCOM2.DLL with
# ACIDCOM_COM2 naming COM12 (led to the COM1 meter); then ACIDCOM1.DLL with no
# device behind COM1.
#   run_wine_tests.sh [WINDOWS_BUILD_DIR [NATIVE_BUILD_DIR]]
# WINDOWS_BUILD_DIR (default build-win) holds the DLLs and the test programs;
# NATIVE_BUILD_DIR (default build) holds meter-sim. Installs Wine when it is
# missing and that is possible; otherwise says so in one line and exits 0
# (under CI=true: 1).
# Exits non-zero when a host test fails.
set -u

me=run_wine_tests.sh
# shellcheck source=wine_env.sh
. "$(dirname "$0")/wine_env.sh" "$@"
faulty_line=$root/tests/windows/faulty_line.py

# What each simulated meter reports: pH, mV, degrees C. The two differ, so that
# a DLL that reads the wrong port fails.
com2_meter=(7.02 -123 25)
com1_meter=(4.01 172 21)
# A hung program fails its run instead of holding up the suite.
run_limit=60

for file in ACIDCOM2.DLL ACIDCOM1.DLL host_test.exe host_threads.exe line_faults.exe readme_host_example.exe; do
    [ -f "$win_build/$file" ] || fail "$win_build/$file is missing (build the Windows deliverables first)"
done
[ -x "$simulator" ] || fail "$simulator is missing (build the native tree first)"
command -v python3 >/dev/null || fail "python3 is missing (for $faulty_line)"

wine_setup
start_meter com2 --ph "${com2_meter[0]}" --mv "${com2_meter[1]}" --celsius "${com2_meter[2]}"
start_meter com1 --ph "${com1_meter[0]}" --mv "${com1_meter[1]}" --celsius "${com1_meter[2]}"
# COM12 leads to the COM1 meter too, for a port that ACIDCOM_COM2 points elsewhere.
map_ports 12 "$run/com1"

# Without arguments the host test prints its usage and exits with 2.
run_wine $run_limit "$win_build/host_test.exe" >/dev/null 2>&1
[ $? -eq 2 ] || skip "it cannot run the programs of $win_build (are wine32:i386 and wine64 installed?)"

runs=0
failures=0
# check_run TITLE PROGRAM ARG...: one test program, counted.
check_run() {
    echo "== $1"
    shift
    runs=$((runs + 1))
    run_wine $run_limit "$@" || failures=$((failures + 1))
}
dll() { winepath -w "$win_build/ACIDCOM$1.DLL"; }

check_run "ACIDCOM2.DLL on COM2: ${com2_meter[*]}" "$win_build/host_test.exe" "$(dll 2)" 2 "${com2_meter[@]}"
check_run "ACIDCOM1.DLL on COM1: ${com1_meter[*]}" "$win_build/host_test.exe" "$(dll 1)" 1 "${com1_meter[@]}"

# check_output TITLE EXPECTED COMMAND...: a program whose output (CRs dropped) must be EXPECTED.
check_output() {
    local printed expected=$2
    echo "== $1"
    shift 2
    runs=$((runs + 1))
    if ! printed=$("$@" | tr -d '\r'); then
        echo "FAIL  it failed"
        failures=$((failures + 1))
    elif [ "$printed" != "$expected" ]; then
        echo "FAIL  it printed something else:"
        diff <(printf '%s\n' "$expected") <(printf '%s\n' "$printed") | sed -n 's/^[<>]/      &/p'
        failures=$((failures + 1))
    else
        echo "ok    it printed the three readings"
    fi
}
readme_example() { cd "$win_build" && run_wine $run_limit ./readme_host_example.exe; }
check_output "the guide's host example on COM2" "$(printf 'pH %s\nmV %s\n\xb0C %s' "${com2_meter[@]}")" readme_example
check_output "the guide's Python example on COM2, with ACIDCOM2.so" \
    "$(printf 'pH %s\nmV %s.0\n\xc2\xb0C %s.0' "${com2_meter[@]}")" \
    env ACIDCOM_COM2="$run/com2" python3 "$root/tests/windows/readme_python_example.py" "$root/docs/hosts.md" \
    "$native_build/ACIDCOM2.so"

# A host's exit must not wait for a thread's reading. Its limit is 1 s; Wine
# ends a process within some 20 ms of its exit, so 2 s more leave room for a
# loaded machine, while one that waits for the reading thread never ends.
exit_limit_ms=3000
# check_exit TITLE PROGRAM ARG...: a program that prints "exiting" as it exits
# must end with status 0 within exit_limit_ms of that line; one that does not is ended.
check_exit() {
    local out=$run/exit.out pid start waited_ms status
    echo "== $1"
    shift
    runs=$((runs + 1))
    # Wine itself in the background, not run_wine's subshell, so that the kill reaches it.
    timeout $run_limit wine "$@" >"$out" &
    pid=$!
    until grep -q '^exiting' "$out"; do
        kill -0 $pid 2>/dev/null || break
        sleep 0.01
    done
    start=$(date +%s%N)
    while kill -0 $pid 2>/dev/null && [ $((($(date +%s%N) - start) / 1000000)) -le $exit_limit_ms ]; do
        sleep 0.01
    done
    waited_ms=$((($(date +%s%N) - start) / 1000000))
    kill $pid 2>/dev/null
    wait $pid
    status=$?
    cat "$out"
    if ! grep -q '^exiting' "$out"; then
        echo "FAIL  it ended (status $status) before it came to its exit"
    elif [ $waited_ms -gt $exit_limit_ms ]; then
        echo "FAIL  it was still running $exit_limit_ms ms after it said it exits"
    elif [ $status -ne 0 ]; then
        echo "FAIL  it exited with status $status"
    else
        echo "ok    it ended with status 0, $waited_ms ms after it said it exits"
        return 0
    fi
    failures=$((failures + 1))
}

# threads TITLE ARG...: host_threads with ACIDCOM2.DLL and ARG..., counted.
threads() { check_run "ACIDCOM2.DLL: $1" "$win_build/host_threads.exe" "$(dll 2)" "${@:2}"; }
threads "16 threads take turns on the COM2 meter" turns prompt "${com2_meter[1]}"
threads "4 threads read names at once" names
stop_process com2
start_meter com2 --fault silent
threads "4 threads take turns on a silent meter" turns silent -777
check_exit "ACIDCOM2.DLL: the host exits while a thread reads a silent meter" "$win_build/host_threads.exe" "$(dll 2)" \
    exit-reading

# COM2 now leads to a faulty line with the COM2 meter behind it.
stop_process com2
start_meter meter --ph "${com2_meter[0]}"
release=$run/release
rm -f "$release"
start_process com2 python3 "$faulty_line" backspace-flood "$run/com2" "$run/meter" "$release"
wait_for_link com2
check_run "ACIDCOM2.DLL on a line that floods backspaces" "$win_build/line_faults.exe" "$(dll 2)" \
    backspace-flood "${com2_meter[0]}" "$(winepath -w "$release")"
stop_process com2
start_process com2 python3 "$faulty_line" hangup "$run/com2" "$run/meter"
wait_for_link com2
check_run "ACIDCOM2.DLL on a line that hangs up mid-reply" "$win_build/line_faults.exe" "$(dll 2)" hangup
stop_process com2

# url_of NAME: the socket:// URL that the meter NAME (started with --listen) printed after its path and link.
url_of() {
    for _ in $(seq 50); do
        sed -n 3p "$run/$1.out" | grep '^socket://' && return 0
        sleep 0.1
    done
    fail "$1 printed no URL: $(cat "$run/$1.err")"
}
# free_port: a port on 127.0.0.1 where nothing listens now.
free_port() {
    python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

start_meter net --ph "${com2_meter[0]}" --mv "${com2_meter[1]}" --celsius "${com2_meter[2]}" --listen 127.0.0.1:0
url=$(url_of net)
ACIDCOM_COM2=$url check_run "ACIDCOM2.DLL on COM2 at $url" "$win_build/host_test.exe" "$(dll 2)" 2 "${com2_meter[@]}"
# By name, each reading's open looks localhost up first (a few ms under Wine), which the host test's
# bound on a silent line's end does not allow for: the guide's example reads the three channels.
url=${url/127.0.0.1/localhost}
ACIDCOM_COM2=$url check_output "the guide's host example on COM2 at $url" \
    "$(printf 'pH %s\nmV %s\n\xb0C %s' "${com2_meter[@]}")" readme_example
stop_process net

ser2net=$(PATH=$PATH:/usr/sbin:/sbin command -v ser2net) || fail "ser2net is missing (scripts/install-deps.sh installs it)"
start_meter rfc2217_meter --ph "${com2_meter[0]}" --mv "${com2_meter[1]}" --celsius "${com2_meter[2]}"
port=$(free_port)
# -Y takes the configuration line by line, '#' standing for a line break.
start_process ser2net "$ser2net" -n -u -Y "connection: &meter#  accepter: telnet(rfc2217),tcp,127.0.0.1,$port#  \
connector: serialdev,$run/rfc2217_meter,9600n81,local#  options:#    chardelay: false#    kickolduser: true"
for _ in $(seq 50); do
    python3 -c "import socket; socket.create_connection(('127.0.0.1', $port)).close()" 2>/dev/null && break
    sleep 0.1
done
ACIDCOM_COM2=rfc2217://127.0.0.1:$port check_run "ACIDCOM2.DLL on COM2 at rfc2217://127.0.0.1:$port (ser2net)" \
    "$win_build/host_test.exe" "$(dll 2)" 2 "${com2_meter[@]}"
stop_process ser2net
stop_process rfc2217_meter

port=$(free_port)
ACIDCOM_COM2=socket://127.0.0.1:$port check_run "ACIDCOM2.DLL on COM2 at socket://127.0.0.1:$port: down" \
    "$win_build/host_test.exe" "$(dll 2)" 2 absent

# ACIDCOM_COM2 naming another of the system's ports reads that port, in each of its forms;
# a port's name that names none is refused.
for device in COM12 com12 '\\.\COM12'; do
    ACIDCOM_COM2=$device check_run "ACIDCOM2.DLL on COM2 at $device: the COM1 meter" \
        "$win_build/host_test.exe" "$(dll 2)" 2 "${com1_meter[@]}"
done
ACIDCOM_COM2=COM300 check_run "ACIDCOM2.DLL on COM2 at COM300: no such port" "$win_build/host_test.exe" "$(dll 2)" 2 absent

# Without its meter, COM1 names a device that is gone: readings fail at once.
stop_process com1
rm -f "$run/com1"
check_run "ACIDCOM1.DLL on COM1: absent" "$win_build/host_test.exe" "$(dll 1)" 1 absent

if [ "$failures" -ne 0 ]; then
    echo "$me: $failures of $runs host test runs failed" >&2
    exit 1
fi
