#!/bin/bash
# SPDX-License-Identifier: MIT
# Cross-builds ACIDCOM2.DLL, ACIDCOM1.DLL and the Windows test programs with
# mingw-w64 for one width, checks both export tables, then runs the host tests
# under Wine, and those of the download made from the build:
#   build_and_test.sh 32|64 [WINDOWS_BUILD_DIR [NATIVE_BUILD_DIR]]
# WINDOWS_BUILD_DIR defaults to build-win (32) or build-win64 (64), NATIVE_BUILD_DIR
# (the native tree, for meter-sim) to build, both in the source tree.
set -u

root=$(cd "$(dirname "$0")/../.." && pwd)
me=build_and_test.sh

fail() {
    echo "$me: $*" >&2
    exit 1
}

case "${1:-}" in
32) arch=i686 folder=build-win package=g++-mingw-w64-i686-win32 ;;
64) arch=x86_64 folder=build-win64 package=g++-mingw-w64-x86-64-win32 ;;
*)
    echo "usage: $me 32|64 [WINDOWS_BUILD_DIR [NATIVE_BUILD_DIR]]" >&2
    exit 2
    ;;
esac
win_build=$(realpath -m "${2:-$root/$folder}")
native_build=$(realpath -m "${3:-$root/build}")
prefix=$arch-w64-mingw32

command -v $prefix-g++ >/dev/null || fail "$prefix-g++ not found (Debian package $package)"

cmake -S "$root" -B "$win_build" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-$arch.cmake" -DACIDCOM_WERROR=ON ||
    fail "cannot configure the Windows build in $win_build"
cmake --build "$win_build" -j"$(nproc)" || fail "the Windows build failed"

OBJDUMP=$prefix-objdump WIDTH=$1 "$root/tests/windows/check_exports.sh" "$win_build/ACIDCOM2.DLL" "$win_build/ACIDCOM1.DLL" ||
    fail "the export tables are wrong"

# The simulator comes from the native tree; build it there when it is configured.
if [ ! -x "$native_build/meter-sim" ] && [ -f "$native_build/CMakeCache.txt" ]; then
    cmake --build "$native_build" --target meter-sim -j"$(nproc)" || fail "cannot build meter-sim in $native_build"
fi

rm -f "$win_build/wine-skipped"
"$root/tests/windows/run_wine_tests.sh" "$win_build" "$native_build" || fail "the Windows host tests failed"
"$root/tests/windows/run_companion_tests.sh" "$win_build" "$native_build" || fail "the companion library's tests failed"
"$root/tests/windows/run_acidcom_exe_tests.sh" "$win_build" "$native_build" || fail "the tests of acidcom.exe failed"
"$root/tests/windows/run_download_tests.sh" "$win_build" "$native_build" || fail "the tests of the download failed"
if [ -s "$win_build/wine-skipped" ]; then
    echo "$me: the $1-bit tests under Wine were SKIPPED, not passed: Wine is unavailable:" >&2
    sed 's/^/    /' "$win_build/wine-skipped" >&2
fi
