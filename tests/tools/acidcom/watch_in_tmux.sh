#!/bin/sh
# SPDX-License-Identifier: MIT
# `acidcom watch` in a real terminal (tmux) against a simulated meter: the
# values show, and q, Ctrl-C and SIGTERM each end it with the screen, the
# cursor and the terminal modes as they were before.
# Usage: watch_in_tmux.sh ACIDCOM
set -eu

acidcom=$1
. "$(dirname "$0")/tmux_pane.sh"

start_meter --ph 4.01 --mv -87 --celsius 21
open_pane 100 30

for ending in q C-c TERM; do
    tmux -L "$server" send-keys "clear; stty -a > $scratch/before; $acidcom watch -i 0.2 -d $device" Enter
    await "now 4.01 pH"
    await "now -87 mV"
    await "now 21 °C"
    await "meter answering"
    await "max 4.01"
    await "▄▄▄"
    [ "$(flag alternate_on)" = 1 ] || fail "watch is not on the alternate screen"
    [ "$(flag cursor_flag)" = 0 ] || fail "the cursor shows while watch draws"
    if [ "$ending" = TERM ]; then
        kill -TERM "$(program)"
    else
        tmux -L "$server" send-keys "$ending"
    fi
    for _ in $(seq 50); do
        alive "after $ending"
        [ "$(flag alternate_on)" = 0 ] && break
        sleep 0.1
    done
    [ "$(flag alternate_on)" = 0 ] || fail "after $ending: still on the alternate screen"
    [ "$(flag cursor_flag)" = 1 ] || fail "after $ending: the cursor stays hidden"
    tmux -L "$server" send-keys "stty -a > $scratch/after; echo status \$?" Enter
    await "status 0"
    cmp -s "$scratch/before" "$scratch/after" ||
        fail "after $ending: the terminal modes changed: $(diff "$scratch/before" "$scratch/after")"
    pane | grep -q "now 4.01" && fail "after $ending: the view stays on the screen"
done
echo "watch_in_tmux: q, Ctrl-C and SIGTERM each gave the terminal back"
