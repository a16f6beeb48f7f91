#!/bin/bash
# SPDX-License-Identifier: MIT
# Tests the download of one Windows build as a host author meets it: builds
# its zip (target dist), checks what the zip holds and that README-windows.txt
# has CRLF line ends, that acidcom.exe has a version resource, builds the
# zip's examples/read_meter.c as README-windows.txt says and runs it, and
# examples/ReadMeter.cs under mono; then links three hosts against the zip's import
# libraries (no LoadLibrary) and runs them under Wine from the zip's bin/,
# reading a simulated meter on COM2: linked_host.c built by mingw-w64 against
# libACIDCOM2.dll.a, and, built as MSVC builds (clang for the MSVC target,
# lld-link), msvc_linked_host.c against ACIDCOM2.lib and
# msvc_linked_companion.c against libacidcom.lib (the reply it prints is the
# meter's pH line as sent).
#   run_download_tests.sh WINDOWS_BUILD_DIR NATIVE_BUILD_DIR
set -u

me=run_download_tests.sh
# shellcheck source=wine_env.sh
. "$(dirname "$0")/wine_env.sh" "$@"
here=$root/tests/windows

meter=(7.02 -123 25)
# The companion library says the version of the project it was built with.
version=$(sed -n "s/^CMAKE_PROJECT_VERSION:STATIC=//p" "$win_build/CMakeCache.txt")
run_limit=60

prefix=$(sed -n 's/^ACIDCOM_MINGW_PREFIX:STRING=//p' "$win_build/CMakeCache.txt")
case "$prefix" in
i686-*) arch=x86 msvc_target=i686-pc-windows-msvc machine=i386 safeseh=/safeseh ;;
x86_64-*) arch=x64 msvc_target=x86_64-pc-windows-msvc machine=i386:x86-64 safeseh= ;;
*) fail "$win_build is not a mingw-w64 build (configure it with cmake/mingw-i686.cmake or mingw-x86_64.cmake)" ;;
esac
pick() { # the first of the named programs found
    for program in "$@"; do command -v "$program" && return 0; done
    fail "none of $* is installed (scripts/install-deps.sh windows)"
}
clang=$(pick clang clang-14)
lld_link=$(pick lld-link lld-link-14)
llvm_dlltool=$(pick llvm-dlltool llvm-dlltool-14)

failures=0
# verdict TITLE OK [DETAILS]: one check, counted.
verdict() {
    if [ "$2" = yes ]; then
        echo "ok    $1"
    else
        echo "FAIL  $1"
        [ -z "${3:-}" ] || sed 's/^/      /' <<<"$3"
        failures=$((failures + 1))
    fi
}
same() { [ "$1" = "$2" ] && echo yes || echo no; }

name=acidcom-windows-$arch
cmake --build "$win_build" --target dist >/dev/null || fail "cannot build $name.zip in $win_build"
download=$win_build/download-test
rm -rf "$download"
mkdir -p "$download"
unzip -q "$win_build/$name.zip" -d "$download" || fail "cannot unzip $win_build/$name.zip"
tree=$download/$name

listing=$(cd "$download" && find . -type f | sort)
expected="./$name/LICENSE.txt
./$name/README-windows.txt
./$name/bin/ACIDCOM1.DLL
./$name/bin/ACIDCOM2.DLL
./$name/bin/acidcom.exe
./$name/bin/libacidcom-1.dll
./$name/docs/call-by-signature.md
./$name/examples/ReadMeter.cs
./$name/examples/read_meter.c
./$name/include/acidcom.h
./$name/include/libacidcom.h
./$name/lib/ACIDCOM1.lib
./$name/lib/ACIDCOM2.lib
./$name/lib/libACIDCOM1.dll.a
./$name/lib/libACIDCOM2.dll.a
./$name/lib/libacidcom.dll.a
./$name/lib/libacidcom.lib
./$name/python/example.py
./$name/python/pyproject.toml
$(cd "$root" && find python/acidcom -type f ! -path '*/__pycache__/*' | sed "s|^|./$name/|")"
expected=$(sort <<<"$expected")
verdict "$name.zip holds the DLLs, acidcom.exe, the headers, the import libraries, the examples, the docs, the licence and the Python package" "$(same "$listing" "$expected")" \
    "$(diff <(echo "$expected") <(echo "$listing"))"
bare=$(grep -c -v $'\r$' "$tree/README-windows.txt")
verdict "README-windows.txt ends every line with CRLF" "$(same "$bare" 0)" "$bare lines end in LF alone"

resource=$(strings -el "$tree/bin/acidcom.exe")
verdict "acidcom.exe has a version resource: $version" \
    "$(grep -qx "$version" <<<"$resource" && grep -qx acidcom.exe <<<"$resource" && echo yes || echo no)"

# The zip's own example, built as README-windows.txt says, in the zip's folder.
(cd "$tree" && "$prefix-gcc" -std=c11 -Wall -Werror examples/read_meter.c -Iinclude -Llib -lACIDCOM2 \
    -o bin/read_meter.exe -static-libgcc) || fail "examples/read_meter.c does not build as README-windows.txt says"
grep -q 'gcc examples\\read_meter.c -Iinclude -Llib -lACIDCOM2' "$tree/README-windows.txt" ||
    fail "README-windows.txt does not build examples\read_meter.c as this test does"
# The zip's C# example, under mono against the native ACIDCOM2.so (no .NET runs under Wine here).
echo "== the zip's examples/ReadMeter.cs"
"$root/tests/csharp/run_csharp_host.sh" "$native_build" "$simulator" "$download/csharp" "$tree/examples/ReadMeter.cs" ||
    failures=$((failures + 1))

"$prefix-gcc" -std=c11 -Wall -Werror -I"$tree/include" -I"$root/tests" -o "$tree/bin/linked_host.exe" \
    "$here/linked_host.c" "$here/checks.c" -L"$tree/lib" -lACIDCOM2 -static-libgcc ||
    fail "linked_host.c does not link against $name/lib/libACIDCOM2.dll.a"
imports=$("$prefix-objdump" -p "$tree/bin/linked_host.exe" | grep -c 'DLL Name: ACIDCOM2.DLL')
verdict "the mingw-w64 host imports from ACIDCOM2.DLL" "$(same "$imports" 1)"

# The system's three functions that the MSVC-style host calls, in MSVC's own import format.
kernel32=(GetStdHandle@4 WriteFile@20 ExitProcess@4)
[ $arch = x86 ] || kernel32=("${kernel32[@]%@*}")
printf 'LIBRARY KERNEL32.dll\nEXPORTS\n%s\n' "${kernel32[@]}" >"$download/kernel32.def"
"$llvm_dlltool" -k -m $machine -d "$download/kernel32.def" -l "$download/kernel32.lib" || fail "cannot write kernel32.lib"
# The driver's host and the companion's, each against its import library.
for linked in msvc_linked_host:ACIDCOM2.lib msvc_linked_companion:libacidcom.lib; do
    host=${linked%%:*} library=${linked#*:}
    "$clang" --target=$msvc_target -ffreestanding -Wall -Werror -I"$tree/include" -c "$here/$host.c" \
        -o "$download/$host.obj" || fail "$host.c does not compile for $msvc_target"
    # A 32-bit image that MSVC links with /SAFESEH takes no import objects of binutils.
    "$lld_link" /nologo /entry:Start /subsystem:console /nodefaultlib $safeseh \
        "$download/$host.obj" "$tree/lib/$library" "$download/kernel32.lib" \
        /out:"$tree/bin/$host.exe" 2>&1 | sed 's/^/      /'
    [ -f "$tree/bin/$host.exe" ] || fail "$host.c does not link against $name/lib/$library"
done

wine_setup
start_meter com2 --ph "${meter[0]}" --mv "${meter[1]}" --celsius "${meter[2]}"
map_ports
cd "$tree/bin" || fail "no $tree/bin"
echo "== the mingw-w64 host linked against libACIDCOM2.dll.a, on COM2: ${meter[*]}"
run_wine $run_limit ./linked_host.exe "${meter[@]}" || failures=$((failures + 1))
printed=$(run_wine $run_limit ./read_meter.exe | tr -d '\r')
expected=$(printf 'pHm\xe8tre PHM210 en Com2:\npH %s\nmV %s\n\xb0C %s' "${meter[@]}")
verdict "the zip's examples/read_meter.c reads COM2" "$(same "$printed" "$expected")" \
    "$(diff <(echo "$expected") <(echo "$printed"))"
printed=$(run_wine $run_limit ./msvc_linked_host.exe | tr -d '\r')
expected=$(printf 'pHm\xe8tre PHM210 en Com2:\n702\n-123\n250')
verdict "the MSVC-style host linked against ACIDCOM2.lib reads COM2" "$(same "$printed" "$expected")" \
    "$(diff <(echo "$expected") <(echo "$printed"))"
printed=$(run_wine $run_limit ./msvc_linked_companion.exe | tr -d '\r')
expected=$(printf '%s\n0\npH  %s' "$version" "${meter[0]}")
verdict "the MSVC-style host linked against libacidcom.lib reads COM2 through the companion" \
    "$(same "$printed" "$expected")" "$(diff <(echo "$expected") <(echo "$printed"))"

if [ "$failures" -ne 0 ]; then
    echo "$me: $failures check(s) of $name failed" >&2
    exit 1
fi
