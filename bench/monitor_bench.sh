#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# What the table monitor (tovrik -w -t) costs while it runs: its CPU time when idle, its memory
# over many passes, and whether a pass reads a state file that has not changed.
#
#   bench/monitor_bench.sh [path/to/tovrik]      (default: build/tovrik of this checkout)
#
# Environment: BENCH_DIR (default /tmp/tovrik-bench) keeps the generated directories, IDLE
# (default 60) seconds of the idle measure, PASSES (default 1000) passes of the memory measure,
# BIG (default 100000) tasks of the state-file measure, BIG_SECONDS (default 10) its run time.
set -euo pipefail
export LC_ALL=C

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
repo=$(dirname "$here")
tovrik=$(realpath "${1:-$repo/build/tovrik}")
bench_dir=${BENCH_DIR:-/tmp/tovrik-bench}
idle=${IDLE:-60}
passes=${PASSES:-1000}
big=${BIG:-100000}
big_seconds=${BIG_SECONDS:-10}
gen=$here/gen_datadir.py
hz=$(getconf CLK_TCK)

die() {
    echo "monitor_bench.sh: $*" >&2
    exit 2
}
[[ -x $tovrik ]] || die "$tovrik is not an executable"
command -v tmux >/dev/null || die "tmux not found: apt-get install tmux"
command -v strace >/dev/null || die "strace not found: apt-get install strace"

work=$(mktemp -d)
socket=tovrik-bench-$$
cleanup() {
    tmux -L "$socket" kill-server 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

stamp=$(sha256sum "$gen" | cut -c1-12)
datadir() { # N -> sets dir to a generated data directory with N tasks (16 of them running)
    dir=$bench_dir/n$1-seed1-$stamp
    if [[ ! -f $dir/client_state.xml ]]; then
        mkdir -p "$bench_dir"
        rm -rf "$dir.part"
        echo "generating $1 tasks into $dir" >&2
        python3 "$gen" --tasks "$1" --seed 1 --out "$dir.part"
        mv "$dir.part" "$dir"
    fi
}

# Starts a command in a 120x40 tmux pane; sets pid to the pane's process.
start() {
    tmux -L "$socket" -f /dev/null new-session -d -s bench -x 120 -y 40 "exec $*"
    pid=$(tmux -L "$socket" display-message -p -t bench '#{pane_pid}')
}
stop() {
    tmux -L "$socket" send-keys -t bench q
    local i
    for ((i = 0; i < 100; i++)); do
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
    done
    tmux -L "$socket" kill-server 2>/dev/null || true
}
wait_for_title() {
    local i
    for ((i = 0; i < 1200; i++)); do
        tmux -L "$socket" capture-pane -p -t bench | grep -q '^tovrik ' && return
        sleep 0.1
    done
    die "the monitor never showed its title"
}
ticks() { # CPU time of $1 so far, user and system, in clock ticks
    awk '{ print $14 + $15 }' "/proc/$1/stat"
}
rss() { awk '/^VmRSS/ { print $2 }' "/proc/$pid/status"; }
# Waits until the monitor has done every pass it was asked for: a second without CPU time.
wait_idle() {
    local a b
    b=$(ticks "$pid")
    while :; do
        sleep 1
        a=$b
        b=$(ticks "$pid")
        ((b - a <= 1)) && return
    done
}

echo "tovrik: $tovrik ($("$tovrik" -v))"

datadir 1000
start "$tovrik" -w -t -d "$dir"
wait_for_title
sleep 1
t0=$(ticks "$pid")
s0=$EPOCHREALTIME
sleep "$idle"
t1=$(ticks "$pid")
s1=$EPOCHREALTIME
awk -v t="$((t1 - t0))" -v hz="$hz" -v a="$s0" -v b="$s1" 'BEGIN {
    printf "1000 tasks, idle, interval 2 s: %.2f s of CPU in %.1f s = %.3f %% of one core\n",
        t / hz, b - a, 100 * t / hz / (b - a) }'

# Passes driven by r, each of which reads the state file again.
tmux -L "$socket" send-keys -t bench $(printf 'r %.0s' $(seq 10))
wait_idle
rss10=$(rss)
sent=10
while ((sent < passes)); do
    n=$((passes - sent < 50 ? passes - sent : 50))
    tmux -L "$socket" send-keys -t bench $(printf 'r %.0s' $(seq "$n"))
    sent=$((sent + n))
    ((sent % 200 == 0)) && wait_idle
done
wait_idle
rss_end=$(rss)
echo "1000 tasks, RSS after pass 10: $rss10 KiB, after pass $passes: $rss_end KiB"
stop

# The same idle measure on the big directory: a pass whose state file and slot files did not
# change should cost next to nothing.
datadir "$big"
start "$tovrik" -w -t -d "$dir"
wait_for_title
sleep 2
t0=$(ticks "$pid")
s0=$EPOCHREALTIME
sleep "$idle"
t1=$(ticks "$pid")
s1=$EPOCHREALTIME
awk -v t="$((t1 - t0))" -v hz="$hz" -v a="$s0" -v b="$s1" -v n="$big" 'BEGIN {
    printf "%d tasks, idle, interval 2 s: %.2f s of CPU in %.1f s = %.3f %% of one core\n",
        n, t / hz, b - a, 100 * t / hz / (b - a) }'
stop

trace=$work/trace
start strace -f -o "$trace" -e trace=openat,stat,newfstatat,statx "$tovrik" -w -t --interval 1 -d "$dir"
wait_for_title
tovrik_pid=$(pgrep -P "$pid" -x tovrik || true)
sleep "$big_seconds"
c0=$(ticks "$tovrik_pid")
sleep "$big_seconds"
c1=$(ticks "$tovrik_pid")
stop
# The state file is opened twice at the start: the look at its first and last bytes, the reading.
opens=$(grep -c 'openat(.*client_state[^"]*\.xml"' "$trace" || true)
looks=$(grep -Ec 'stat[a-z]*\(.*client_state\.xml"' "$trace" || true)
echo "$big tasks, interval 1 s, $((2 * big_seconds)) s: $looks looks at client_state.xml" \
    "without opening it, $opens opens of a state file in all (2 of them the first reading)"
awk -v t="$((c1 - c0))" -v hz="$hz" -v s="$big_seconds" -v n="$big" 'BEGIN {
    printf "%d tasks: %.2f s of CPU in %d s of passes, under strace\n", n, t / hz, s }'
