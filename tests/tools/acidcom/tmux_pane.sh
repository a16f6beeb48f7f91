# SPDX-License-Identifier: MIT
# What the tests of `acidcom watch` in a real terminal share: a tmux server of
# their own with one pane, simulated meters, and looks at the pane. Sourced;
# the script sets acidcom first.

scratch=$(mktemp -d)
server=acidcom-watch-$$
sims=""
cleanup() {
    tmux -L "$server" kill-server 2>/dev/null || true
    for sim in $sims; do kill "$sim" 2>/dev/null || true; done
    rm -rf "$scratch"
}
trap cleanup EXIT
fail() {
    echo "$(basename "$0"): $*" >&2
    tmux -L "$server" capture-pane -p >&2 2>/dev/null || true
    exit 1
}

# Starts a simulated meter with the options; sets device to its path.
start_meter() {
    out=$scratch/sim.$#.$(date +%s%N)
    "$acidcom" simulate "$@" >"$out" &
    sims="$sims $!"
    for _ in $(seq 50); do
        [ -s "$out" ] && break
        sleep 0.1
    done
    device=$(head -n 1 "$out")
    [ -n "$device" ] || fail "the simulator gave no device"
}

# A pane of COLUMNS by ROWS running sh.
open_pane() { tmux -L "$server" -f /dev/null new-session -d -x "$1" -y "$2" sh; }
# The shell in the pane ends when it reads an end of file: as it does when
# the terminal is left without its line editing.
alive() { tmux -L "$server" has-session 2>/dev/null || fail "the shell in the terminal ended ($1)"; }
pane() { tmux -L "$server" capture-pane -p; }
flag() { tmux -L "$server" display -p "#{$1}"; }
type_line() { tmux -L "$server" send-keys "$1" Enter; }
# The program that runs in the pane's shell.
program() { pgrep -P "$(flag pane_pid)"; }
# Waits up to 10 s until the pane shows the text.
await() {
    for _ in $(seq 100); do
        alive "awaiting '$1'"
        pane | grep -qF -- "$1" && return 0
        sleep 0.1
    done
    fail "the pane never showed '$1'"
}
# Milliseconds since the epoch.
now_ms() { echo $(($(date +%s%N) / 1000000)); }
