#!/bin/sh
# SPDX-License-Identifier: MIT
# Installs the Debian packages that the build and the tests need, when they
# are missing. As root it runs apt-get; otherwise it prints the one command to run.
# Usage: install-deps.sh [tests] [windows] [fuzz] [bench]
set -eu

need="cmake g++ make libgtest-dev libcli11-dev libfmt-dev pkg-config python3 groff-base locales"
# PNG charts of `acidcom plot` (the tool only; the driver libraries never link them).
need="$need librsvg2-dev libcairo2-dev"
for group in "$@"; do
    case "$group" in
    tests)
        # A fresh virtual environment and the build tools that pip installs into
        # it offline; the device server of the network tests; the programs that
        # must read acidcom's logs as they are; the terminal that watches `watch`.
        need="$need python3-venv python3-setuptools-whl python3-wheel-whl ser2net"
        need="$need python3-pandas libreoffice-calc-nogui tmux"
        # The C# host of the driver, under mono, and its Windows-1252 decoding.
        need="$need mono-mcs mono-runtime libmono-i18n-west4.0-cil"
        ;;
    windows)
        need="$need g++-mingw-w64-i686-win32 binutils-mingw-w64-i686 g++-mingw-w64-x86-64-win32 binutils-mingw-w64-x86-64"
        # The import libraries for MSVC (llvm-dlltool), and the MSVC-style host that tests them.
        need="$need llvm-14 clang-14 lld-14"
        ;;
    fuzz) need="$need clang-14 libclang-rt-14-dev" ;;
    bench) need="$need python3-serial strace" ;;
    *)
        echo "install-deps.sh: unknown group '$group' (tests, windows, fuzz, bench)" >&2
        exit 2
        ;;
    esac
done

missing=""
for package in $need; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
        missing="$missing $package"
    fi
done

if [ -n "$missing" ] && [ "$(id -u)" -ne 0 ]; then
    echo "missing packages:$missing" >&2
    echo "install them with: sudo apt-get install -y$missing" >&2
    exit 1
fi
if [ -n "$missing" ]; then
    echo "installing:$missing" >&2
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    # shellcheck disable=SC2086
    apt-get install -y -qq --no-install-recommends $missing >/dev/null
fi

# A locale whose decimal separator is a comma, for the test that numbers are
# read with a point whatever the locale.
if [ "$(id -u)" -eq 0 ] && ! locale -a 2>/dev/null | grep -qi '^fr_FR.utf-\?8$'; then
    localedef -i fr_FR -f UTF-8 fr_FR.UTF-8 || echo "could not make the fr_FR.UTF-8 locale" >&2
fi
