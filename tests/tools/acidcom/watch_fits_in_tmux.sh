#!/bin/sh
# SPDX-License-Identifier: MIT
# `acidcom watch` in a real terminal (tmux) fits it: at 80x24 and after a
# resize to 60x15 no line wraps, even with a full trend line, the first row
# names the meter and the last row is the status line, with the local time
# of the last reading in its zone.
# Usage: watch_fits_in_tmux.sh ACIDCOM
set -eu

acidcom=$1
. "$(dirname "$0")/tmux_pane.sh"

# The widest line of the pane once wrapped lines are joined, in characters.
widest() { tmux -L "$server" capture-pane -p -J | python3 -c 'import sys; print(max(len(l.rstrip()) for l in sys.stdin.read().split("\n")))'; }
row() { pane | sed -n "$1p"; }
# Waits up to 10 s until the view has taken more readings than the count.
await_readings() {
    for _ in $(seq 100); do
        alive "awaiting $1 readings"
        taken=$(pane | sed -n 's/.* \([0-9][0-9]*\) readings, .*/\1/p')
        [ "${taken:-0}" -gt "$1" ] && return 0
        sleep 0.1
    done
    fail "the view never took $1 readings"
}
check_fit() {
    columns=$1
    rows=$2
    [ "$(widest)" -lt "$columns" ] || fail "at ${columns}x$rows: a line of $(widest) characters"
    row 1 | grep -qF "acidcom watch" || fail "at ${columns}x$rows: the first row is not the meter's"
    row "$rows" | grep -qE "readings, last at [0-9]{2}:[0-9]{2}:[0-9]{2} LAB .+ q or Ctrl-C quits" ||
        fail "at ${columns}x$rows: the last row is not the status line in local time"
}

start_meter --ph 4.01 --mv -87 --celsius 21 --drift
open_pane 80 24
# A zone of its own, three hours east of UTC, with a name no other zone has.
type_line "TZ=LAB-3 $acidcom watch -i 0.02 -d $device"
await "meter answering"
await_readings 80
check_fit 80 24
utc=$(date -u +%H)
shown=$(row 24 | sed -n 's/.*last at \([0-9][0-9]\):.*/\1/p')
# Three hours ahead; two when the hour of UTC turned since the reading.
ahead=$(((${shown#0} - ${utc#0} + 24) % 24))
[ "$ahead" = 3 ] || [ "$ahead" = 2 ] ||
    fail "the hour $shown is not local to a zone three hours east of UTC ($utc)"
tmux -L "$server" resize-window -x 60 -y 15
await_readings $((taken + 5))
check_fit 60 15
echo "watch_fits_in_tmux: 80x24 and 60x15 fit, the status line last"
