#!/bin/sh
# SPDX-License-Identifier: MIT
# Installs a build into a temporary prefix, checks that every file is in its
# place (the tool and the meter simulator run), then builds the C consumer against the installed libraries twice,
# with the CMake package and with pkg-config, and runs each program; last,
# the installed Python module loads the installed libraries, also once the
# whole prefix has moved.
#
# check_install.sh BUILD_DIR THIS_DIR LIBDIR INCLUDEDIR BINDIR MANDIR PYTHON PYTHONDIR INSTALL_PREFIX
set -eu

build=$1 here=$2 libdir=$3 includedir=$4 bindir=$5 mandir=$6 python=$7 pythondir=$8 configured=$9

work=$(mktemp -d "${TMPDIR:-/tmp}/acidcom-install.XXXXXX")
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix

fail() {
    echo "check_install.sh: $*" >&2
    exit 1
}

# Runs a step quietly; on failure shows what it printed.
step() {
    what=$1
    shift
    "$@" >"$work/step.log" 2>&1 || { cat "$work/step.log" >&2; fail "$what failed"; }
}

# No test may reach a real serial port: both ports point at nothing.
export ACIDCOM_COM1="$work/no-such-device" ACIDCOM_COM2="$work/no-such-device"

step "cmake --install" cmake --install "$build" --prefix "$prefix"

for file in "$libdir/ACIDCOM2.so" "$libdir/ACIDCOM1.so" "$includedir/acidcom.h" \
    "$libdir/libacidcom.so.1" "$includedir/libacidcom.h" "$libdir/pkgconfig/libacidcom.pc" \
    "$libdir/cmake/acidcom/acidcomConfig.cmake" "$libdir/cmake/acidcom/acidcomConfigVersion.cmake" \
    "$libdir/pkgconfig/acidcom2.pc" "$libdir/pkgconfig/acidcom1.pc" "$pythondir/acidcom/__init__.py" "$pythondir/acidcom/py.typed"; do
    [ -f "$prefix/$file" ] || fail "$file was not installed"
done

if [ -x "$build/acidcom" ]; then
    [ -x "$prefix/$bindir/acidcom" ] || fail "$bindir/acidcom was not installed"
    page=$prefix/$mandir/man1/acidcom.1
    [ -f "$page" ] || fail "$mandir/man1/acidcom.1 was not installed"
    groff -man -ww -z "$page" >"$work/groff.log" 2>&1 || true
    [ ! -s "$work/groff.log" ] || { cat "$work/groff.log" >&2; fail "acidcom.1 does not render cleanly"; }
    acidcom=$prefix/$bindir/acidcom
    version=$("$acidcom" --version) || fail "installed acidcom --version failed"
    grep -q "^\.TH ACIDCOM 1 .* \"$version\"" "$page" || fail "acidcom.1 is not the page of $version"
    # The page installed is the one that acidcom writes from its own help, not one written by hand.
    "$acidcom" help --roff | cmp -s - "$page" || fail "acidcom.1 is not the page that 'acidcom help --roff' writes"
    # The page documents every command and every long option of their --help.
    commands=$("$acidcom" --help | sed -n '/^Commands:/,/^$/s/^  \([a-z]*\) .*/\1/p')
    [ -n "$commands" ] || fail "installed acidcom --help lists no commands"
    for command in $commands; do
        grep -q "^\.SS \"acidcom $command\"" "$page" || fail "acidcom.1 has no section for acidcom $command"
        for option in $("$acidcom" "$command" --help | grep -o -- '--[a-z][a-z-]*' | sort -u); do
            grep -qF -- "$(echo "$option" | sed 's/-/\\-/g')" "$page" ||
                fail "acidcom.1 does not document $option of acidcom $command"
        done
    done
    # Found by port, the driver is the one installed beside the tool.
    for port in 2 1; do
        "$acidcom" info --port "$port" >"$work/info" 2>&1 || { cat "$work/info" >&2; fail "installed acidcom info failed"; }
        grep -q "^Library  *$prefix/$libdir/ACIDCOM$port.so\$" "$work/info" ||
            fail "installed acidcom info --port $port did not load $libdir/ACIDCOM$port.so: $(head -1 "$work/info")"
    done
    # A PNG comes from the plug-in installed beside the drivers.
    printf 'time,ph\n2026-12-22T06:36:20.114,7\n2026-12-22T06:36:25.114,7.1\n' >"$work/run.csv"
    "$acidcom" plot "$work/run.csv" -o "$work/run.png" >"$work/plot" 2>&1 ||
        { cat "$work/plot" >&2; fail "installed acidcom plot wrote no PNG"; }
    [ "$(head -c 4 "$work/run.png" | tail -c 3)" = PNG ] || fail "installed acidcom plot wrote no PNG image"
fi

# The simulator that the titration guide runs, installed beside the tool.
if [ -x "$build/meter-sim" ]; then
    [ -x "$prefix/$bindir/meter-sim" ] || fail "$bindir/meter-sim was not installed"
    "$prefix/$bindir/meter-sim" --help >"$work/sim-help" 2>&1 || { cat "$work/sim-help" >&2; fail "installed meter-sim --help failed"; }
    grep -q -- "--titration" "$work/sim-help" || fail "installed meter-sim --help does not offer --titration"
fi

# What the consumer prints when linked with the driver of port $1 (Windows-1252
# texts; no meter, so the pH reading is -777 scaled by 100).
expected() {
    printf 'pHm\350tre PHM210 en Com%s:\npH\nmV\n\260C\n-77700\n' "$1" >"$work/expected$1"
    echo "$work/expected$1"
}

# ACIDCOM_CONSUMER_ENV: settings the consumers run with (the sanitizer
# runtime, when the libraries were built with it).
check_output() {
    what=$1 port=$2
    shift 2
    # shellcheck disable=SC2086
    env ${ACIDCOM_CONSUMER_ENV:-} "$@" >"$work/output" 2>"$work/errors" || { cat "$work/errors" >&2; fail "$what consumer of ACIDCOM$port failed"; }
    cmp -s "$work/output" "$(expected "$port")" ||
        fail "$what consumer of ACIDCOM$port printed $(od -c "$work/output" | head -5)"
}

step "configuring the CMake consumer" cmake -S "$here/find_package" -B "$work/cmake" \
    -DCMAKE_PREFIX_PATH="$prefix" -DCONSUMER_SOURCE="$here/consumer.c"
step "building the CMake consumer" cmake --build "$work/cmake"
for port in 2 1; do
    check_output CMake "$port" "$work/cmake/consumer$port"
done

# Only the installed .pc files, none of the system's.
export PKG_CONFIG_LIBDIR="$prefix/$libdir/pkgconfig"
unset PKG_CONFIG_PATH
for port in 2 1; do
    flags=$(pkg-config --cflags --libs "acidcom$port") || fail "pkg-config does not know acidcom$port"
    # shellcheck disable=SC2086
    step "building the pkg-config consumer of ACIDCOM$port" \
        cc -std=c99 -Wall -Wextra -Wpedantic -Werror -o "$work/consumer-pc$port" "$here/consumer.c" $flags
    # Built for a prefix outside /usr, the consumer finds the libraries by
    # itself, as the CMake one does; for /usr, the installed copy is found by
    # the folder that pkg-config names.
    if [ "$configured" = /usr ]; then
        found=$(pkg-config --variable=libdir "acidcom$port")
        check_output pkg-config "$port" env LD_LIBRARY_PATH="$found" "$work/consumer-pc$port"
    else
        readelf -d "$work/consumer-pc$port" | grep -q "RUNPATH.*$libdir" ||
            fail "the pkg-config consumer of ACIDCOM$port has no RUNPATH to $libdir"
        check_output pkg-config "$port" env -u LD_LIBRARY_PATH "$work/consumer-pc$port"
    fi
done

# The companion library, by pkg-config: a port pointed at nothing reads as a missing device.
flags=$(pkg-config --cflags --libs libacidcom) || fail "pkg-config does not know libacidcom"
# shellcheck disable=SC2086
step "building the pkg-config consumer of libacidcom" \
    cc -std=c99 -Wall -Wextra -Wpedantic -Werror -o "$work/status-consumer" "$here/status_consumer.c" $flags
found=$(pkg-config --variable=libdir libacidcom)
# shellcheck disable=SC2086
env ${ACIDCOM_CONSUMER_ENV:-} LD_LIBRARY_PATH="$found" "$work/status-consumer" "$work/no-such-device" >"$work/output" 2>"$work/errors" ||
    { cat "$work/errors" >&2; fail "the libacidcom consumer failed"; }
printf '%s\nno-device\nmissing %s\n' "$(pkg-config --modversion libacidcom)" "$work/no-such-device" >"$work/expected"
cmp -s "$work/output" "$work/expected" || fail "the libacidcom consumer printed $(cat "$work/output")"

# The module finds the libraries of its prefix by itself, wherever the prefix lies.
unset PYTHONPATH ACIDCOM_LIBRARY_DIR
for where in installed moved; do
    if [ "$where" = moved ]; then
        mv "$prefix" "$work/moved"
        prefix=$work/moved
    fi
    for port in 2 1; do
        # shellcheck disable=SC2086
        found=$(cd "$work" && env ${ACIDCOM_CONSUMER_ENV:-} PYTHONPATH="$prefix/$pythondir" "$python" -B -c \
            "import acidcom; meter = acidcom.load(port=$port); print(acidcom.__file__, meter.path, meter.TITRE())" \
            2>"$work/errors") || { cat "$work/errors" >&2; fail "the $where Python module cannot load ACIDCOM$port"; }
        expected="$prefix/$pythondir/acidcom/__init__.py $prefix/$libdir/ACIDCOM$port.so pHmètre PHM210 en Com$port:"
        [ "$found" = "$expected" ] || fail "the $where Python module loaded: $found"
    done
done

echo "check_install.sh: installed files, CMake consumer, pkg-config consumers and Python module all good"
