#!/bin/sh
# SPDX-License-Identifier: MIT
# `acidcom read --stable` on a real terminal (tmux): while the electrode
# settles, one live line, redrawn in place, shows the value and its drift;
# then the settled value is printed.
# Usage: stable_in_tmux.sh ACIDCOM
set -eu

acidcom=$1
. "$(dirname "$0")/tmux_pane.sh"

start_meter --ph 4.01 --mv -87 --celsius 21 --settle 0.5
open_pane 80 24
type_line "$acidcom read --stable=0.01/1s -c ph -d $device"
await "drift"
# Redrawn in place: however long it settles, the live line is one line.
drawn=$(pane | grep -c "drift" || true)
[ "$drawn" = 1 ] || fail "the live line took $drawn lines of the terminal"
await "settled in"
pane | grep -q "^pH  *4.01$" || fail "the settled pH 4.01 is not shown: $(pane)"
echo "stable_in_tmux: one live line while it settles, then the settled value"
