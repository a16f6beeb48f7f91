#!/bin/bash
# SPDX-License-Identifier: MIT
# Runs acidcom.exe of one Windows build (32-bit or 64-bit) under Wine, as a
# Windows user would: one table of cases (read and log on COM2 mapped to a
# simulated meter and on socket:// to one listening, info, ports with the
# COM ports of Wine's device map, the causes of no value: absent, silent,
# late, refused; --device values that Windows would not open and variables
# it ignores; file names that Windows takes for devices, for every command
# that writes; a DLL of the other width), the logs read by pandas on the
# Linux side, one with a non-ASCII name; then the sidecar and chart of a log
# run from a folder with accents, a reading through an ignored ACIDCOM_COM1,
# two logs on one file, and logs whose file is deleted or replaced under
# them; then watch in tmux, ended by q, Ctrl-C and SIGINT; last simulate
# --listen, read by another acidcom.exe and ended by SIGINT.
#   run_acidcom_exe_tests.sh [WINDOWS_BUILD_DIR [NATIVE_BUILD_DIR]]
# Installs Wine when it is missing and that is possible; otherwise says so in
# one line and exits 0 (under CI=true: 1). Exits non-zero when a case fails.
set -u

me=run_acidcom_exe_tests.sh
# shellcheck source=wine_env.sh
. "$(dirname "$0")/wine_env.sh" "$@"
exe=$win_build/acidcom.exe

com2_meter=(7.02 -123 25)
com1_meter=(4.01 172 21)
run_limit=60

[ -f "$exe" ] || fail "$exe is missing (build the Windows deliverables first)"
[ -x "$simulator" ] || fail "$simulator is missing (build the native tree first)"
command -v tmux >/dev/null || fail "tmux is missing (scripts/install-deps.sh tests)"
# The logs are read as a lab reads them; the Python with pandas (Debian's python3-pandas).
for python in python3 /usr/bin/python3; do
    "$python" -c 'import pandas' 2>/dev/null && break
    python=
done
[ -n "$python" ] || fail "no python3 with pandas (Debian package python3-pandas)"

wine_setup
start_meter com2 --ph "${com2_meter[0]}" --mv "${com2_meter[1]}" --celsius "${com2_meter[2]}"
start_meter com1 --ph "${com1_meter[0]}" --mv "${com1_meter[1]}" --celsius "${com1_meter[2]}"
start_meter net --ph "${com2_meter[0]}" --mv "${com2_meter[1]}" --celsius "${com2_meter[2]}" --listen 127.0.0.1:0
start_meter silent --fault silent
start_meter late --fault late --late-ms 1500
# COM7 is in Wine's device map but leads nowhere: only the registry lists it.
map_ports 5 "$run/silent" 6 "$run/late" 7 "$run/nowhere"
for _ in $(seq 50); do
    url=$(sed -n 3p "$run/net.out")
    [ -n "$url" ] && break
    sleep 0.1
done
[[ $url == socket://* ]] || fail "the listening meter printed no URL: $(cat "$run/net.err")"
refused=socket://127.0.0.1:$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')

run_wine $run_limit "$exe" --version >/dev/null 2>&1 ||
    skip "it cannot run $exe (are wine32:i386 and wine64 installed?)"

logs=$run/logs
rm -rf "$logs"
mkdir -p "$logs"
log_path() { winepath -w "$logs/$1"; }

# ACIDCOM2.DLL as the other width's: its machine field says x64 in a 32-bit build, x86 in a 64-bit one.
mkdir -p "$logs/other-width"
widths=$(python3 - "$win_build/ACIDCOM2.DLL" "$logs/other-width/ACIDCOM2.DLL" <<'PY'
import struct, sys
image = bytearray(open(sys.argv[1], "rb").read())
at = struct.unpack_from("<I", image, 0x3C)[0] + 4
own = {0x14C: 32, 0x8664: 64}[struct.unpack_from("<H", image, at)[0]]
struct.pack_into("<H", image, at, 0x8664 if own == 32 else 0x14C)
open(sys.argv[2], "wb").write(image)
print(own, 96 - own)
PY
) || fail "cannot write the DLL of the other width"
read -r own_width other_width <<<"$widths"

# check_log FILE ROWS: pandas reads FILE with ROWS rows, the COM2 meter's values and times.
check_log() {
    "$python" - "$1" "$2" "${com2_meter[@]}" <<'PY'
import sys
import pandas as pd
path, rows, values = sys.argv[1], int(sys.argv[2]), [float(v) for v in sys.argv[3:]]
# A log for a comma-decimal locale (--csv-locale comma) is read as such a spreadsheet reads it.
comma = open(path, encoding="utf-8").readline().startswith("time;")
frame = pd.read_csv(path, sep=";" if comma else ",", decimal="," if comma else ".")
assert list(frame.columns) == ["time", "ph", "mv", "celsius", "note"], list(frame.columns)
assert len(frame) == rows, "%d rows" % len(frame)
for key, value in zip(["ph", "mv", "celsius"], values):
    assert list(frame[key]) == [value] * rows, "%s: %s" % (key, list(frame[key]))
assert not pd.to_datetime(frame["time"]).isna().any(), list(frame["time"])
PY
}

runs=0
failures=0
# matches FILE PATTERN: the whole of FILE (CRs dropped) matches the Perl regex; "^$": FILE is empty.
matches() {
    if [ "$2" = '^$' ]; then
        [ ! -s "$1" ]
    else
        tr -d '\r' <"$1" | grep -Pzq -- "(?s)$2"
    fi
}

# One case a line: title | expected status | pattern of stdout | pattern of stderr | arguments.
# In the arguments {FILE:NAME} is the Windows path of a file NAME in $logs; {LOG:NAME} too, and
# pandas then reads it as the log of the COM2 meter, with as many rows as the last argument says.
# Leading words NAME=VALUE are set in the environment of that case alone.
while IFS='|' read -r title status out err args; do
    [ -n "$title" ] || continue
    title=${title% }
    read -r -a words <<<"$args"
    settings=()
    while [ ${#words[@]} -gt 0 ] && [[ ${words[0]} =~ ^[A-Z][A-Z0-9_]*= ]]; do
        settings+=("${words[0]}")
        words=("${words[@]:1}")
    done
    log=
    for i in "${!words[@]}"; do
        if [[ ${words[$i]} =~ ^\{(LOG|FILE):(.*)\}$ ]]; then
            [ "${BASH_REMATCH[1]}" = FILE ] || log=$logs/${BASH_REMATCH[2]}
            words[i]=$(log_path "${BASH_REMATCH[2]}")
        fi
        words[i]=${words[i]//\{URL\}/$url}
        words[i]=${words[i]//\{REFUSED\}/$refused}
    done
    runs=$((runs + 1))
    (
        [ ${#settings[@]} -eq 0 ] || export "${settings[@]}"
        run_wine $run_limit "$exe" "${words[@]}" </dev/null >"$run/case.out" 2>"$run/case.err"
    )
    got=$?
    problem=
    if [ "$got" != "$status" ]; then
        problem="exit status $got, not $status"
    elif ! matches "$run/case.out" "$out"; then
        problem="stdout does not match /$out/"
    elif ! matches "$run/case.err" "$err"; then
        problem="stderr does not match /$err/"
    elif [ -n "$log" ] && ! check_log "$log" "${words[-1]}" 2>"$run/pandas.err"; then
        problem="pandas: $(tail -n 1 "$run/pandas.err")"
    fi
    if [ -z "$problem" ]; then
        echo "ok    $title"
    else
        echo "FAIL  $title: $problem"
        sed 's/^/      out: /' "$run/case.out"
        sed 's/^/      err: /' "$run/case.err"
        failures=$((failures + 1))
    fi
done <<CASES
read COM2 |0|^pH +7\.02\nPotential +-123 mV\nTemperature +25 °C\n$|^$|read
read --port 1 as csv |0|^time,ph,mv,celsius,note\n[-0-9T:.]+,4\.01,172,21,\n$|^$|read --port 1 -f csv
read socket:// to meter-sim --listen |0|"ph": 7\.02, "mv": -123, "celsius": 25|^$|read -d {URL} -f json
log COM2 to CSV, read by pandas |0|^$|^$|log -i 0.2s -o {LOG:meter2.csv} -n 3
log socket:// to a non-ASCII name, read by pandas |0|^$|^$|log -d {URL} -i 0.2s -o {LOG:mesures_été_pH.csv} -n 2
log COM2 for a comma-decimal spreadsheet, read by pandas |0|^$|^$|log --csv-locale comma -i 0.2s -o {LOG:komma.csv} -n 2
plot the comma-decimal log |0|acidcom plot: wrote .*komma\.svg|^$|plot {FILE:komma.csv}
info COM2 |0|Port +COM2\n.*\* COM2  COM2 +default|^$|info
info --device COM12 |0|\* COM2  COM12 +from --device|^$|info --device COM12
--device /dev/ttyUSB0 is a usage error |2|^$|/dev/ttyUSB0: Windows opens no such device: give a COM port|read -d /dev/ttyUSB0
--device C:\Labo is a usage error |2|^$|C:.Labo: Windows opens no such device|log -n 1 -d C:\Labo -o {FILE:never.csv}
--device "COM5" with cmd's quotes is a usage error |2|^$|"COM5": Windows opens no such device|info -d "COM5"
info names an ACIDCOM_COM2 that is ignored |0|\* COM2  COM2 +default\n.*ACIDCOM_COM2="COM5" is ignored: .*the system's own COM2 \(in cmd, set it without quotes: set ACIDCOM_COM2=COM5\)|^$|ACIDCOM_COM2="COM5" info
info: an ACIDCOM_COM1 of a Linux path is ignored |0|ACIDCOM_COM1=/dev/ttyUSB0 is ignored|^$|ACIDCOM_COM1=/dev/ttyUSB0 info
ports: the registry's COM1, COM2, COM7 |0|^COM1 +can be opened\nCOM2 +can be opened\n.*COM5 +can be opened\nCOM6 +can be opened\nCOM7 +[a-z]|^$|ports
ports -v: each with its device in the map |0|COM2 +can be opened\n +.Device.Serial1\n|^$|ports -v
absent: COM9 does not exist |1|pH +no value|COM2 is COM9 \(--device\), which does not exist; 'acidcom ports' lists the COM ports of this machine \(the Device Manager .*--device COMn points COM2 at one|read -c ph -d COM9
silent meter on COM5 |1|pH +no value|the meter on COM5 did not answer|read -d COM5
watch: the silent meter on COM5 is silent, not unplugged |0|  silent  pH --|^$|watch -d COM5 -n 1
watch: COM9, which does not exist, is unplugged |0|  unplugged  pH --|^$|watch -d COM9 -n 1
late meter on COM6 |1|pH +no value|the meter on COM6 answers, but after more than 1 s|read -c ph -d COM6
refused: no device server |1|pH +no value|refused the connection|read -c ph -d {REFUSED}
plot the COM2 log as SVG |0|acidcom plot: wrote .*meter2\.svg|^$|plot {FILE:meter2.csv}
plot the non-ASCII log beside it |0|acidcom plot: wrote .*mesures_été_pH\.svg|^$|plot {FILE:mesures_été_pH.csv}
plot PNG needs cairo |1|^$|PNG needs a build of acidcom with cairo|plot {FILE:meter2.csv} -o {FILE:meter2.png}
a DLL of the other width says which zip to take |1|^$|cannot load .*ACIDCOM2\.DLL: .*it is a ${other_width}-bit DLL, and this acidcom\.exe is ${own_width}-bit: .*acidcom-windows-|read -l {FILE:other-width/ACIDCOM2.DLL}
a library that does not exist: the system's words |1|^$|cannot load .*nothing\.DLL: [A-Z][^\n]* \(error [0-9]+\)\n|info -l {FILE:nothing.DLL}
help: the commands, and examples that cmd and PowerShell 5.1 run |0|^Usage: acidcom COMMAND \[OPTIONS\]\n(?!.*&&).*\n  read +one reading.*-o run\.csv\n  acidcom plot run\.csv\n$|^$|help
/? is --help |0|^Usage: acidcom COMMAND \[OPTIONS\]\n.*\n  read +one reading|^$|/?
read /? is read --help |0|^Usage: acidcom read |^$|read /?
help titrate quotes as cmd does |0|^(?!.*'vinegar).*--sample "vinegar, 10 mL"|^$|help titrate
help plot: an SVG, which this build writes |0|^(?!.*\.png --channels).*-o titration\.svg --channels ph,t|^$|help plot
help watch: no tee |0|^(?!.*tee).*--count 3 > readings\.txt|^$|help watch
demo reads the simulated meter through socket:// |0|^A simulated PHM210 answers on socket://127\.0\.0\.1:[0-9]+; COM2 points at it\.\n.*pH +7\.02\n.*time,ph,mv,celsius,note\n([-0-9T:.]+,7\.02,-123,25,\n){3}$|^$|demo
simulate needs --listen on Windows |2|^$|acidcom simulate: on Windows the simulated meter needs --listen HOST:PORT|simulate
simulate: a fault needs Linux |2|^$|--fault needs the pseudo-terminal of Linux|simulate --listen 127.0.0.1:0 --fault silent
log to com2.csv, a device's name |1|^$|com2\.csv is no file's name on Windows: Windows takes it for the device COM2|log -n 1 -o {FILE:com2.csv}
titrate to lpt1.csv, a device's name |1|^$|Windows takes it for the device LPT1|titrate -o {FILE:lpt1.csv}
log to a bare com6, a device's name |1|^$|com6 is no file's name on Windows: Windows takes it for the device COM6|log -n 1 -o {FILE:com6}
titrate to a bare aux, a device's name |1|^$|Windows takes it for the device AUX|titrate -o {FILE:aux}
plot to com8.svg, a device's name |1|^$|com8\.svg is no file's name on Windows: Windows takes it for the device COM8|plot {FILE:meter2.csv} -o {FILE:com8.svg}
plot to a bare com8, a device's name |1|^$|Windows takes it for the device COM8|plot {FILE:meter2.csv} -o {FILE:com8}
CASES

# The records name things as Windows does: run from a folder with accents, a log's sidecar gives the
# library's path in UTF-8 and the port as COM2 (not a path made of it), and so does its chart.
runs=$((runs + 1))
accented=$logs/José
mkdir -p "$accented"
cp "$win_build/acidcom.exe" "$win_build/ACIDCOM2.DLL" "$win_build/libacidcom-1.dll" "$accented/"
run_wine $run_limit "$accented/acidcom.exe" log -n 1 -d COM2 -o "$(log_path José/run.csv)" </dev/null >"$run/accented.out" 2>"$run/accented.err" &&
    run_wine $run_limit "$accented/acidcom.exe" plot "$(log_path José/run.csv)" </dev/null >>"$run/accented.out" 2>>"$run/accented.err"
status=$?
sidecar=$(tr -d '\r' <"$accented/run.csv.meta" 2>/dev/null)
if [ $status -eq 0 ] && grep -qx 'device: COM2' <<<"$sidecar" && grep -q '^library: .*\\José\\ACIDCOM2\.DLL$' <<<"$sidecar" &&
    grep -q '· COM2' "$accented/run.svg" && ! grep -q '\\COM2' "$accented/run.svg"; then
    echo "ok    the sidecar and the chart of a log in a folder with accents say COM2 and the library in UTF-8"
else
    echo "FAIL  the sidecar in a folder with accents: status $status, $(tr -d '\r' <"$run/accented.err")"
    sed 's/^/      /' <<<"$sidecar"
    failures=$((failures + 1))
fi

# A reading of a port whose variable is ignored gives no value from the system's own port, and
# says that the variable was ignored; COM1's meter is gone from here on.
runs=$((runs + 1))
stop_process com1
ACIDCOM_COM1=\"COM5\" run_wine $run_limit "$exe" read -p 1 -c ph </dev/null >"$run/ignored.out" 2>"$run/ignored.err"
status=$?
if [ $status -eq 1 ] && tr -d '\r' <"$run/ignored.err" | grep -q 'ACIDCOM_COM1="COM5" is ignored: .*the system.s own COM1'; then
    echo "ok    a reading without value names the ignored ACIDCOM_COM1"
else
    echo "FAIL  a reading without value and an ignored ACIDCOM_COM1: status $status, $(tr -d '\r' <"$run/ignored.err")"
    failures=$((failures + 1))
fi

# Two logs on one file: the second (an --append beside the running one) is refused at once,
# saying that another program logs into it, and the first keeps every row: the lock on the file
# holds on Windows as on Linux.
runs=$((runs + 1))
shared=$logs/shared.csv
run_wine $run_limit "$exe" log -i 0.2s -n 10 -o "$(log_path shared.csv)" </dev/null >"$run/first.out" 2>"$run/first.err" &
first=$!
for _ in $(seq 200); do
    [ -s "$shared" ] && break
    sleep 0.05
done
run_wine $run_limit "$exe" log -i 0.2s -n 2 --append -o "$(log_path shared.csv)" </dev/null >"$run/second.out" 2>"$run/second.err"
second=$?
wait $first
first=$?
if [ $second -ne 1 ] || ! grep -q 'is being logged into by another program' "$run/second.err"; then
    problem="the second log: status $second, $(tr -d '\r' <"$run/second.err")"
elif [ $first -ne 0 ]; then
    problem="the first log: status $first, $(tr -d '\r' <"$run/first.err")"
elif ! check_log "$shared" 10 2>"$run/pandas.err"; then
    problem="the first log's file: $(tail -n 1 "$run/pandas.err")"
else
    problem=
fi
if [ -z "$problem" ]; then
    echo "ok    a second log on a file being logged is refused; the first keeps its 10 rows"
else
    echo "FAIL  two logs on one file: $problem"
    failures=$((failures + 1))
fi

# A log whose file is deleted under it says so at the next row and stops with status 1, and
# one whose file is replaced by another writes nothing into either.
for fate in deleted replaced; do
    runs=$((runs + 1))
    target=$logs/$fate.csv
    run_wine $run_limit "$exe" log -i 0.2s -n 100 -o "$(log_path $fate.csv)" </dev/null >"$run/$fate.out" 2>"$run/$fate.err" &
    logger=$!
    for _ in $(seq 200); do
        [ -f "$target" ] && [ "$(wc -l <"$target")" -ge 3 ] && break
        sleep 0.05
    done
    rm -f "$target"
    [ $fate = deleted ] || echo "another file" >"$target"
    wait $logger
    status=$?
    if [ $status -eq 1 ] && grep -q "was $fate" "$run/$fate.err" &&
        { [ $fate = deleted ] || [ "$(cat "$target")" = "another file" ]; }; then
        echo "ok    a log whose file is $fate under it stops with status 1, saying so"
    else
        echo "FAIL  a log whose file is $fate under it: status $status, $(tr -d '\r' <"$run/$fate.err")"
        failures=$((failures + 1))
    fi
done

# watch in a real terminal (tmux): the view shows the COM2 meter, and q, Ctrl-C (the console's
# key) and SIGINT (which Wine gives the program as Ctrl-C) each end it with status 0 at once.
quit_limit_ms=2000
server=acidcom-exe-$$
trap 'tmux -L "$server" kill-server 2>/dev/null; stop_all' EXIT
tmux -L "$server" -f /dev/null new-session -d -x 100 -y 30 sh
pane() { tmux -L "$server" capture-pane -p; }
literal() { sed 's/[][\\.^$*+?(){}|]/\\&/g' <<<"$1"; }
await() {
    for _ in $(seq 150); do
        pane | grep -qF -- "$1" && return 0
        sleep 0.1
    done
    return 1
}
for ending in q C-c INT; do
    runs=$((runs + 1))
    ended=$run/watch.$ending
    rm -f "$ended"
    tmux -L "$server" send-keys "clear; timeout $run_limit wine '$exe' watch -i 0.2; echo \$? > '$ended'" Enter
    problem=
    for shown in "meter answering" "now ${com2_meter[0]} pH" "now ${com2_meter[1]} mV" "max ${com2_meter[2]}"; do
        await "$shown" || problem="the view never showed '$shown'"
    done
    started=$(date +%s%N)
    if [ $ending = INT ]; then
        # Wine's process of this acidcom.exe, by its whole command line: the path given, or the
        # Windows path when Wine starts it through start.exe.
        kill -INT "$(pgrep -x -f "($(literal "$exe")|$(literal "$(winepath -w "$exe")")) watch -i 0\.2")"
    else
        tmux -L "$server" send-keys $ending
    fi
    until [ -s "$ended" ] || [ $((($(date +%s%N) - started) / 1000000)) -gt $((quit_limit_ms * 5)) ]; do
        sleep 0.02
    done
    took=$((($(date +%s%N) - started) / 1000000))
    if [ -n "$problem" ]; then
        :
    elif [ ! -s "$ended" ]; then
        problem="still running $took ms after $ending"
    elif [ "$(cat "$ended")" != 0 ]; then
        problem="exit status $(cat "$ended") after $ending"
    elif [ $took -gt $quit_limit_ms ]; then
        problem="ended $took ms after $ending, more than $quit_limit_ms ms"
    fi
    if [ -z "$problem" ]; then
        echo "ok    watch in tmux ends with status 0 on $ending, after $took ms"
    else
        echo "FAIL  watch in tmux: $problem"
        pane | sed 's/^/      /'
        failures=$((failures + 1))
    fi
done

# acidcom simulate --listen on Windows: the simulated meter behind a TCP port, printing its URL, read
# through socket:// by another acidcom.exe, and ended by SIGINT (Ctrl-C for Wine) with status 0.
runs=$((runs + 1))
rm -f "$run/simulate.out"
run_wine $run_limit "$exe" simulate --listen 127.0.0.1:0 --ph 4.5 --mv 88 </dev/null >"$run/simulate.out" 2>"$run/simulate.err" &
simulator_pid=$!
sim_url=
for _ in $(seq 100); do
    sim_url=$(tr -d '\r' <"$run/simulate.out" | sed -n 1p)
    [ -n "$sim_url" ] && break
    sleep 0.1
done
printed=$(run_wine $run_limit "$exe" read -d "$sim_url" -c ph,mv </dev/null 2>&1 | tr -d '\r')
kill -INT "$(pgrep -x -f "($(literal "$exe")|$(literal "$(winepath -w "$exe")")) simulate --listen 127\.0\.0\.1:0 --ph 4\.5 --mv 88")" 2>/dev/null
wait $simulator_pid
status=$?
if [[ $sim_url =~ ^socket://127\.0\.0\.1:[0-9]+$ ]] && grep -Pzq '^pH +4\.50?\nPotential +88 mV\n$' <<<"$printed" && [ $status -eq 0 ]; then
    echo "ok    simulate --listen serves a meter that acidcom.exe reads through $sim_url, and ends on Ctrl-C"
else
    echo "FAIL  simulate --listen: URL '$sim_url', status $status, read: $printed; $(tr -d '\r' <"$run/simulate.err")"
    failures=$((failures + 1))
fi

if [ "$failures" -ne 0 ]; then
    echo "$me: $failures of $runs cases failed" >&2
    exit 1
fi
