#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Time tovrik's report (-s) against a streaming well-formedness check by xmllint
# on generated data directories of 1000, 10000 and 100000 workunits.
#
#   bench/run_bench.sh [path/to/tovrik]      (default: build/tovrik of this checkout)
#
# Environment: BENCH_DIR (default /tmp/tovrik-bench) keeps the generated directories
# for reuse, RUNS (default 5) timed runs per program and size, SIZES (default
# "1000 10000 100000"), SEED (default 1).
set -euo pipefail
export LC_ALL=C # EPOCHREALTIME and printf must use a decimal point

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
repo=$(dirname "$here")
tovrik=${1:-$repo/build/tovrik}
bench_dir=${BENCH_DIR:-/tmp/tovrik-bench}
runs=${RUNS:-5}
read -r -a sizes <<<"${SIZES:-1000 10000 100000}"
seed=${SEED:-1}
gen=$here/gen_datadir.py

die() {
    echo "run_bench.sh: $*" >&2
    exit 2
}
[[ -x /usr/bin/time ]] || die "/usr/bin/time not found: apt-get install time"
command -v xmllint >/dev/null || die "xmllint not found: apt-get install libxml2-utils"
command -v python3 >/dev/null || die "python3 not found: apt-get install python3"
[[ $runs =~ ^[1-9][0-9]*$ ]] || die "RUNS must be a positive number"

have_tovrik=1
if [[ ! -x $tovrik ]]; then
    echo "run_bench.sh: $tovrik is not an executable; measuring xmllint only" >&2
    have_tovrik=0
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# A directory is reused only if it came from this very generator, so a change to
# the generator never benchmarks stale data.
stamp=$(sha256sum "$gen" | cut -c1-12)

datadir() { # N -> sets dir to a generated data directory with N tasks
    dir=$bench_dir/n$1-seed$seed-$stamp
    if [[ ! -f $dir/client_state.xml ]]; then
        mkdir -p "$bench_dir"
        rm -rf "$dir.part"
        echo "generating $1 tasks into $dir" >&2
        python3 "$gen" --tasks "$1" --seed "$seed" --out "$dir.part"
        mv "$dir.part" "$dir" # an interrupted run leaves only .part behind
    fi
}

# Run a command once; print "wall_seconds peak_rss_kib". Wall time comes from
# EPOCHREALTIME around the run (GNU time's %e has 10 ms steps, too coarse for
# the small sizes); the peak RSS from GNU time's %M. Leaves the command's exit
# status in status.
run_once() {
    local t0 t1 line
    status=0
    t0=$EPOCHREALTIME
    # tovrik ends with a non-zero status after a normal report: not a failure here.
    /usr/bin/time -o "$work/time" -f '%e %M' "$@" >/dev/null 2>"$work/stderr" || status=$?
    t1=$EPOCHREALTIME
    if ((status == 126 || status == 127)); then
        die "could not run $1: $(cat "$work/stderr")"
    fi
    # After a non-zero status GNU time writes "Command exited with non-zero
    # status N" before the format line.
    line=$(tail -n 1 "$work/time")
    awk -v a="$t0" -v b="$t1" -v l="$line" 'BEGIN { split(l, f, " "); printf "%.6f %d\n", b - a, f[2] }'
}

# Warm the page cache with one untimed run, then time $runs runs; sets wall
# (median seconds) and rss (largest peak, KiB).
measure() {
    local i
    run_once "$@" >/dev/null
    : >"$work/runs"
    for ((i = 0; i < runs; i++)); do run_once "$@" >>"$work/runs"; done
    read -r wall rss < <(sort -g -k1,1 "$work/runs" |
        awk '{ w[NR] = $1; if ($2 > m) m = $2 }
             END { med = (NR % 2) ? w[(NR + 1) / 2] : (w[NR / 2] + w[NR / 2 + 1]) / 2
                   printf "%.6f %d\n", med, m }')
}

echo "tovrik:  $tovrik$( ((have_tovrik)) && printf ' (%s)' "$("$tovrik" -v 2>/dev/null | head -n 1)")"
echo "xmllint: $(command -v xmllint) ($(xmllint --version 2>&1 | head -n 1))"
echo "runs per figure: $runs (median wall time, largest peak RSS), data in $bench_dir"
echo

rows=()
for n in "${sizes[@]}"; do
    datadir "$n"
    state=$dir/client_state.xml
    size_mb=$(awk -v b="$(stat -c %s "$state")" 'BEGIN { printf "%.1f", b / 1048576 }')
    measure xmllint --stream --noout "$state"
    ((status == 0)) || die "xmllint finds $state not well-formed"
    xw=$wall xm=$rss
    if ((have_tovrik)); then
        measure "$tovrik" -s -d "$dir"
        tw=$wall tm=$rss
        rows+=("$(awk -v n="$n" -v s="$size_mb" -v tw="$tw" -v tm="$tm" -v xw="$xw" -v xm="$xm" 'BEGIN {
            printf "%8d %9s %10.3f %10.1f %10.3f %10.1f %8s %10.2f\n", n, s, tw, tm / 1024, xw,
                xm / 1024, (xw > 0 ? sprintf("%.2f", tw / xw) : "-"), tw * 1e6 / n }')")
    else
        rows+=("$(awk -v n="$n" -v s="$size_mb" -v xw="$xw" -v xm="$xm" 'BEGIN {
            printf "%8d %9s %10s %10s %10.3f %10.1f %8s %10s\n", n, s, "-", "-", xw, xm / 1024, "-", "-" }')")
    fi
done

printf '%8s %9s %10s %10s %10s %10s %8s %10s\n' \
    N "file MiB" "tovrik s" "tovrik MiB" "xmllint s" "xmllnt MiB" ratio "us/task"
printf '%s\n' "${rows[@]}"
