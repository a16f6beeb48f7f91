#!/bin/sh
# SPDX-License-Identifier: MIT
# `acidcom watch` in a real terminal (tmux) ends within 200 ms of q, Ctrl-C,
# SIGTERM or SIGHUP while its reading waits for a meter that is silent, late,
# sends no CR or trickles, with the screen and the cursor given back; and it
# draws before that first reading ends.
# Usage: watch_quits_in_tmux.sh ACIDCOM
set -eu

acidcom=$1
. "$(dirname "$0")/tmux_pane.sh"

BoundMs=200
open_pane 80 24
# The fault of the meter, what ends the view (a key or a signal), and the
# simulator's options that make each reading outlast the driver's limit.
while read -r fault ending options; do
    start_meter --fault "$fault" $options
    ended=$scratch/ended.$fault.$ending
    type_line "clear; $acidcom watch -i 0.2 -d $device; echo \"\$? \$(date +%s%N)\" > $ended"
    await "asking the meter"
    started=$(now_ms)
    case $ending in
    q | C-c) tmux -L "$server" send-keys "$ending" ;;
    *) kill -s "$ending" "$(program)" ;;
    esac
    for _ in $(seq 100); do
        [ -s "$ended" ] && break
        sleep 0.01
    done
    [ -s "$ended" ] || fail "$fault meter, $ending: watch still runs after a second"
    read -r status at <"$ended"
    took=$((at / 1000000 - started))
    [ "$status" = 0 ] || fail "$fault meter, $ending: exit status $status"
    [ "$took" -le "$BoundMs" ] || fail "$fault meter, $ending: ended after $took ms"
    [ "$(flag alternate_on)" = 0 ] || fail "$fault meter, $ending: still on the alternate screen"
    [ "$(flag cursor_flag)" = 1 ] || fail "$fault meter, $ending: the cursor stays hidden"
    echo "watch_quits_in_tmux: $fault meter, $ending: ended after $took ms"
done <<'CASES'
silent q
silent C-c
silent TERM
silent HUP
late q --late-ms 3000
no-cr C-c
trickle q --trickle-ms 400
CASES
