#!/bin/bash
# Cross-builds ACIDCOM2.DLL, ACIDCOM1.DLL and the host test with mingw-w64,
# checks both export tables, then runs the host test under Wine:
#   build_and_test.sh [WINDOWS_BUILD_DIR [NATIVE_BUILD_DIR]]
# WINDOWS_BUILD_DIR defaults to build-win, NATIVE_BUILD_DIR (the native tree,
# for meter-sim) to build, both in the source tree.
set -u

root=$(cd "$(dirname "$0")/../.." && pwd)
win_build=$(realpath -m "${1:-$root/build-win}")
native_build=$(realpath -m "${2:-$root/build}")
me=build_and_test.sh
prefix=i686-w64-mingw32

fail() {
    echo "$me: $*" >&2
    exit 1
}

command -v $prefix-g++ >/dev/null ||
    fail "$prefix-g++ not found (Debian package g++-mingw-w64-i686-win32)"

cmake -S "$root" -B "$win_build" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-i686.cmake" -DACIDCOM_WERROR=ON ||
    fail "cannot configure the Windows build in $win_build"
cmake --build "$win_build" -j"$(nproc)" || fail "the Windows build failed"

OBJDUMP=$prefix-objdump "$root/tests/windows/check_exports.sh" "$win_build/ACIDCOM2.DLL" "$win_build/ACIDCOM1.DLL" ||
    fail "the export tables are wrong"

# The simulator comes from the native tree; build it there when it is configured.
if [ ! -x "$native_build/meter-sim" ] && [ -f "$native_build/CMakeCache.txt" ]; then
    cmake --build "$native_build" --target meter-sim -j"$(nproc)" || fail "cannot build meter-sim in $native_build"
fi

"$root/tests/windows/run_wine_tests.sh" "$win_build" "$native_build" || fail "the Windows host tests failed"
