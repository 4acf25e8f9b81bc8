#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Time tovrik --history on generated job logs against awk summing the same file.
#
#   bench/run_history_bench.sh [path/to/tovrik]      (default: build/tovrik of this checkout)
#
# Environment: BENCH_DIR (default /tmp/tovrik-bench) keeps the generated logs for reuse, RUNS
# (default 7) timed runs per program and size, LINES (default "100000 1000000"), SEED (default 1).
set -euo pipefail
export LC_ALL=C # EPOCHREALTIME and printf must use a decimal point

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
repo=$(dirname "$here")
tovrik=${1:-$repo/build/tovrik}
bench_dir=${BENCH_DIR:-/tmp/tovrik-bench}
runs=${RUNS:-7}
read -r -a sizes <<<"${LINES:-100000 1000000}"
seed=${SEED:-1}
gen=$here/gen_job_log.py
awk_program='{n++; e+=$10} END {print n, e}'

die() {
    echo "run_history_bench.sh: $*" >&2
    exit 2
}
[[ -x /usr/bin/time ]] || die "/usr/bin/time not found: apt-get install time"
command -v python3 >/dev/null || die "python3 not found: apt-get install python3"
[[ -x $tovrik ]] || die "$tovrik is not an executable: build it first"
[[ $runs =~ ^[1-9][0-9]*$ ]] || die "RUNS must be a positive number"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# A log is reused only if it came from this very generator.
stamp=$(sha256sum "$gen" | cut -c1-12)

datadir() { # N -> sets dir to a data directory whose job log has N lines
    dir=$bench_dir/joblog-n$1-seed$seed-$stamp
    if [[ ! -f $dir/client_state.xml ]]; then
        mkdir -p "$bench_dir"
        rm -rf "$dir.part"
        echo "generating $1 job log lines into $dir" >&2
        python3 "$gen" --lines "$1" --seed "$seed" --out "$dir.part"
        mv "$dir.part" "$dir" # an interrupted run leaves only .part behind
    fi
    log=$dir/job_log_setiathome.berkeley.edu.txt
}

# Run a command once; print "wall_seconds user_seconds peak_rss_kib". Wall time from
# EPOCHREALTIME around the run (GNU time's %e has 10 ms steps); CPU time and peak RSS from GNU
# time. A command that fails stops the script.
run_once() {
    local t0 t1 status=0
    t0=$EPOCHREALTIME
    /usr/bin/time -o "$work/time" -f '%U %S %M' "$@" >"$work/stdout" 2>"$work/stderr" || status=$?
    t1=$EPOCHREALTIME
    ((status == 0)) || die "$1 failed with status $status: $(cat "$work/stderr")"
    awk -v a="$t0" -v b="$t1" -v l="$(tail -n 1 "$work/time")" \
        'BEGIN { split(l, f, " "); printf "%.6f %.2f %d\n", b - a, f[1] + f[2], f[3] }'
}

# One untimed run to warm the page cache, then $runs timed runs; sets wall and cpu (medians)
# and rss (the largest peak, KiB).
measure() {
    local i
    run_once "$@" >/dev/null
    : >"$work/runs"
    for ((i = 0; i < runs; i++)); do run_once "$@" >>"$work/runs"; done
    read -r wall cpu rss < <(awk '{ w[NR] = $1; c[NR] = $2; if ($3 > m) m = $3 }
        function median(a, n,    i, j, t) {
            for (i = 2; i <= n; i++) for (j = i; j > 1 && a[j - 1] > a[j]; j--) {
                t = a[j]; a[j] = a[j - 1]; a[j - 1] = t }
            return (n % 2) ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2
        }
        END { printf "%.6f %.3f %d\n", median(w, NR), median(c, NR), m }' "$work/runs")
}

echo "tovrik: $tovrik ($("$tovrik" -v | head -n 1))"
echo "awk:    $(readlink -f "$(command -v awk)") '$awk_program'"
echo "runs per figure: $runs (median wall and CPU time, largest peak RSS), data in $bench_dir"
echo

printf '%9s %8s %9s %9s %10s %9s %9s %10s %8s\n' lines "log MiB" "tovrik s" "cpu s" "tovrik MiB" \
    "awk s" "cpu s" "awk MiB" ratio
for n in "${sizes[@]}"; do
    datadir "$n"
    size_mb=$(awk -v b="$(stat -c %s "$log")" 'BEGIN { printf "%.1f", b / 1048576 }')
    measure "$tovrik" --history --days 7 -d "$dir"
    tw=$wall tc=$cpu tm=$rss
    measure awk "$awk_program" "$log"
    aw=$wall ac=$cpu am=$rss
    awk -v n="$n" -v s="$size_mb" -v tw="$tw" -v tc="$tc" -v tm="$tm" -v aw="$aw" -v ac="$ac" \
        -v am="$am" 'BEGIN { printf "%9d %8s %9.3f %9.2f %10.1f %9.3f %9.2f %10.1f %8.2f\n",
            n, s, tw, tc, tm / 1024, aw, ac, am / 1024, tw / aw }'
done
