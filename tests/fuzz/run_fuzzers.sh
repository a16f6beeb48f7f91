#!/bin/sh
# SPDX-License-Identifier: MIT
# Builds the fuzzing harnesses with clang-14, libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer, runs each for SECONDS on a copy of its seed corpus
# and past findings (all at once), and fails when any finds anything.
# Usage: tests/fuzz/run_fuzzers.sh SECONDS [BUILD_FOLDER]   (default build-fuzz)
set -eu

usage() {
    echo "usage: $0 SECONDS [BUILD_FOLDER]" >&2
    exit 2
}
if [ $# -lt 1 ] || [ $# -gt 2 ]; then usage; fi
seconds=$1
case "$seconds" in
'' | *[!0-9]* | 0) echo "$0: SECONDS must be a whole number above 0, not '$seconds'" >&2 && exit 2 ;;
esac

root=$(cd "$(dirname "$0")/../.." && pwd)
fuzz="$root/tests/fuzz"
build=${2:-$root/build-fuzz}
harnesses="parse_number reading rfc2217 own_answer"

"$root/scripts/install-deps.sh" fuzz

mkdir -p "$build"
flags="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all"
if ! cmake -S "$root" -B "$build" -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 \
    -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" -DACIDCOM_FUZZ=ON -DACIDCOM_WERROR=ON \
    >"$build/configure.log" 2>&1; then
    cat "$build/configure.log" >&2
    echo "$0: configuring the fuzz build in $build failed" >&2
    exit 1
fi
targets=""
for harness in $harnesses; do targets="$targets ${harness}_fuzz"; done
# shellcheck disable=SC2086
if ! cmake --build "$build" -j "$(nproc)" --target $targets >"$build/build.log" 2>&1; then
    cat "$build/build.log" >&2
    echo "$0: building the harnesses in $build failed" >&2
    exit 1
fi

# New inputs go to a copy; the corpus in the repository stays as committed.
for harness in $harnesses; do
    work="$build/run/$harness"
    rm -rf "$work"
    mkdir -p "$work/corpus" "$work/findings"
    for folder in "$fuzz/corpus/$harness" "$fuzz/regressions/$harness"; do
        [ -d "$folder" ] && find "$folder" -maxdepth 1 -type f -exec cp {} "$work/corpus/" \;
    done
    dict=""
    [ -f "$fuzz/$harness.dict" ] && dict="-dict=$fuzz/$harness.dict"
    echo "fuzzing $harness for $seconds s"
    # shellcheck disable=SC2086
    "$build/${harness}_fuzz" -max_total_time="$seconds" -timeout=10 -print_final_stats=1 $dict \
        -artifact_prefix="$work/findings/" "$work/corpus" >"$work/log" 2>&1 &
    echo $! >"$work/pid"
done

failed=0
for harness in $harnesses; do
    work="$build/run/$harness"
    if wait "$(cat "$work/pid")"; then echo 0 >"$work/status"; else echo $? >"$work/status"; fi
done

echo
echo "fuzzing summary ($seconds s each):"
for harness in $harnesses; do
    work="$build/run/$harness"
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/log" | tail -n 1)
    rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$work/log" | tail -n 1)
    findings=$(find "$work/findings" -type f | wc -l)
    if [ "$(cat "$work/status")" -eq 0 ] && [ "$findings" -eq 0 ]; then
        echo "  $harness: ${runs:-?} executions (${rate:-?}/s), no finding"
    else
        failed=1
        echo "  $harness: ${runs:-?} executions, FAILED (exit status $(cat "$work/status"))"
        grep -E -m 6 '^finding: |^ +(expected|found|channel)[: ]|^==[0-9]+== ?ERROR|runtime error' "$work/log" | sed 's/^/    /'
        find "$work/findings" -type f | sed 's/^/    input saved as: /'
        echo "    log: $work/log"
    fi
done
disagreements=$(grep -c '^finding: oracle disagreement' "$build/run/parse_number/log" || true)
echo "oracle disagreements: $disagreements"
if [ "$failed" -ne 0 ]; then
    echo "$0: the fuzzers found faults; add each finding to tests/fuzz/regressions/<harness>/" >&2
    exit 1
fi
