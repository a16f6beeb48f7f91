#!/bin/sh
# `acidcom watch` in a real terminal (tmux) against a simulated meter: the
# values show, and q, Ctrl-C and SIGTERM each end it with the screen, the
# cursor and the terminal modes as they were before.
# Usage: watch_in_tmux.sh ACIDCOM
set -eu

acidcom=$1
scratch=$(mktemp -d)
server=acidcom-watch-$$
sim=""
cleanup() {
    tmux -L "$server" kill-server 2>/dev/null || true
    [ -z "$sim" ] || kill "$sim" 2>/dev/null || true
    rm -rf "$scratch"
}
trap cleanup EXIT
fail() {
    echo "watch_in_tmux: $*" >&2
    tmux -L "$server" capture-pane -p >&2 2>/dev/null || true
    exit 1
}

"$acidcom" simulate --ph 4.01 --mv -87 --celsius 21 >"$scratch/sim" &
sim=$!
for _ in $(seq 50); do
    [ -s "$scratch/sim" ] && break
    sleep 0.1
done
device=$(head -n 1 "$scratch/sim")
[ -n "$device" ] || fail "the simulator gave no device"

tmux -L "$server" -f /dev/null new-session -d -x 100 -y 30 sh
# The shell in the pane ends when it reads an end of file: as it does when
# the terminal is left without its line editing.
alive() { tmux -L "$server" has-session 2>/dev/null || fail "the shell in the terminal ended ($1)"; }
pane() { tmux -L "$server" capture-pane -p; }
flag() { tmux -L "$server" display -p "#{$1}"; }
# Waits up to 10 s until the pane shows the text.
await() {
    for _ in $(seq 100); do
        alive "awaiting '$1'"
        pane | grep -qF -- "$1" && return 0
        sleep 0.1
    done
    fail "the pane never showed '$1'"
}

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
        shell=$(flag pane_pid)
        kill -TERM "$(pgrep -P "$shell")"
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
