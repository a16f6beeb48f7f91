# SPDX-License-Identifier: MIT
# The Wine set-up that the Windows host tests and the Wine bench share; sourced,
# not run, by a script that sets `me` (its name, for messages) first:
#   . wine_env.sh [WINDOWS_BUILD_DIR [NATIVE_BUILD_DIR]]
# sets root (the source tree), win_build (default build-win), native_build
# (default build) and simulator (its meter-sim), and defines:
#
#   wine_setup                     Wine installed if need be and possible (else
#                                  skip; under CI=true fail), a prefix in win_build, and the
#                                  folder $run for links and logs
#   start_process NAME COMMAND...  a helper in the background, stopped on exit;
#                                  its output goes to $run/NAME.out and .err
#   start_meter NAME OPTION...     meter-sim behind the link $run/NAME
#   stop_process NAME              stops one helper
#   wait_for_link NAME             waits (5 s at most) for a helper's link $run/NAME
#   map_ports [NUMBER LINK]...     COM1 and COM2 to the links $run/com1, $run/com2,
#                                  and each further COMnumber to its link
#   run_wine SECONDS PROGRAM ARG...  a Windows program, ended after SECONDS

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
win_build=$(realpath -m "${1:-$root/build-win}")
native_build=$(realpath -m "${2:-$root/build}")
simulator=$native_build/meter-sim

fail() {
    echo "$me: $*" >&2
    exit 1
}

# Under CI (CI=true) a test that cannot run is a failure; by hand it is a skip,
# noted in $win_build/wine-skipped so that build_and_test.sh says so at its end.
skip() {
    [ "${CI:-}" != true ] || fail "Wine is unavailable: $*; under CI that is a failure"
    echo "$me: Wine is unavailable: $*; skipped"
    echo "$me: $*" >>"$win_build/wine-skipped"
    exit 0
}

declare -A helpers=()

stop_all() {
    wineserver -k 2>/dev/null
    wineserver -w 2>/dev/null
    # The helpers go last: a wineserver that outlives its ports floods its log.
    [ ${#helpers[@]} -eq 0 ] || kill "${helpers[@]}" 2>/dev/null
    wait 2>/dev/null
}

# True when a package of Wine for either width is missing (or Wine is).
wine_missing() {
    command -v wine >/dev/null && command -v wineserver >/dev/null || return 0
    command -v dpkg-query >/dev/null || return 1
    for package in wine wine32:i386 wine64; do
        dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || return 0
    done
    return 1
}

wine_setup() {
    if wine_missing; then
        if [ "$(id -u)" -ne 0 ] || ! command -v apt-get >/dev/null; then
            skip "not installed, and installing it needs root and apt-get"
        fi
        local install_log=$win_build/wine-install.log
        echo "$me: installing Wine (log in $install_log)"
        { dpkg --add-architecture i386 && apt-get update &&
            DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends wine wine32:i386 wine64; } \
            >"$install_log" 2>&1 || skip "its installation failed (see $install_log)"
    fi
    run=$win_build/wine-run
    export WINEPREFIX=$win_build/wineprefix
    export WINEDEBUG=-all
    # No downloads of the .NET and HTML engines while the prefix is made.
    export WINEDLLOVERRIDES="mscoree=;mshtml="
    unset DISPLAY
    mkdir -p "$run"
    trap stop_all EXIT
}

start_process() {
    local name=$1
    shift
    "$@" >"$run/$name.out" 2>"$run/$name.err" &
    helpers[$name]=$!
}

stop_process() {
    [ -n "${helpers[$1]:-}" ] || return 0
    kill "${helpers[$1]}" 2>/dev/null
    wait "${helpers[$1]}" 2>/dev/null
    unset "helpers[$1]"
}

# wait_for_link NAME: the link $run/NAME that a helper makes, within 5 s.
wait_for_link() {
    for _ in $(seq 50); do
        [ -e "$run/$1" ] && return 0
        sleep 0.1
    done
    fail "$1 did not come up: $(cat "$run/$1.err" 2>/dev/null)"
}

start_meter() {
    local name=$1
    shift
    rm -f "$run/$name"
    start_process "$name" "$simulator" "$@" --link "$run/$name"
    wait_for_link "$name"
}

map_ports() {
    set -- 2 "$run/com2" 1 "$run/com1" "$@"
    while [ $# -ge 2 ]; do
        wine reg add 'HKLM\Software\Wine\Ports' /v "COM$1" /t REG_SZ /d "$2" /f >>"$run/wine-setup.log" 2>&1 ||
            skip "it cannot set up $WINEPREFIX (see $run/wine-setup.log)"
        shift 2
    done
    # Wine maps the ports when its server starts.
    wineserver -k
    wineserver -w
    wineserver -p 2>"$run/wineserver.log"
}

run_wine() {
    local seconds=$1
    shift
    timeout "$seconds" wine "$@"
}
