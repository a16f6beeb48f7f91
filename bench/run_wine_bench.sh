#!/bin/bash
# SPDX-License-Identifier: MIT
# Runs the Wine bench (bench/wine_bench.c) of one Windows build against the
# meter simulator on COM2, by hand:
#   run_wine_bench.sh [WINDOWS_BUILD_DIR [NATIVE_BUILD_DIR]]
# WINDOWS_BUILD_DIR (default build-win) holds ACIDCOM2.DLL and wine_bench.exe;
# NATIVE_BUILD_DIR (default build) holds meter-sim.
set -u

me=run_wine_bench.sh
# shellcheck source=../tests/windows/wine_env.sh
. "$(dirname "$0")/../tests/windows/wine_env.sh" "$@"

for file in ACIDCOM2.DLL wine_bench.exe; do
    [ -f "$win_build/$file" ] || fail "$win_build/$file is missing (build the Windows deliverables first)"
done
[ -x "$simulator" ] || fail "$simulator is missing (build the native tree first)"

wine_setup
start_meter com2 --ph 7.02
start_meter com1
map_ports

# The bench reads its own thread's processor time through its Unix process id,
# which only this side knows. The loader of the program's own width becomes the
# program, so it is $! (wine would start a 64-bit program as another process).
bench_exe=$win_build/wine_bench.exe
pe_header=$(od -An -tu4 -j60 -N4 "$bench_exe")
loader=wine
[ "$(od -An -tx2 -j$((pe_header + 24)) -N2 "$bench_exe" | tr -d ' ')" = 020b ] && loader=/usr/lib/wine/wine64
pid_file=$run/wine_bench.pid
rm -f "$pid_file"
"$loader" "$bench_exe" "$(winepath -w "$win_build/ACIDCOM2.DLL")" "$(winepath -w "$pid_file")" &
bench=$!
echo "$bench" >"$pid_file"
wait "$bench"
