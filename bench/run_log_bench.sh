#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Time tovrik --log on generated event logs of 1 MiB and 1 GiB:
#   - "--log -n 50": the last messages, read from the end: the 1 GiB log should cost about what
#     the 1 MiB one does (target: within 2x);
#   - "--log -n all --project Milkyway": streaming the whole log against grep -F over it
#     (target: at most 1.5x);
# with the peak RSS of each (target: under 32 MiB).
#
#   bench/run_log_bench.sh [path/to/tovrik]      (default: build/tovrik of this checkout)
#
# Environment: BENCH_DIR (default /tmp/tovrik-bench) keeps the generated logs for reuse, RUNS
# (default 7) timed runs per figure, SIZES (default "1048576 1073741824" bytes), SEED (default 1).
set -euo pipefail
export LC_ALL=C # EPOCHREALTIME and printf must use a decimal point

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
repo=$(dirname "$here")
tovrik=${1:-$repo/build/tovrik}
bench_dir=${BENCH_DIR:-/tmp/tovrik-bench}
runs=${RUNS:-7}
read -r -a sizes <<<"${SIZES:-1048576 1073741824}"
seed=${SEED:-1}
gen=$here/gen_event_log.py
project=Milkyway

die() {
    echo "run_log_bench.sh: $*" >&2
    exit 2
}
[[ -x /usr/bin/time ]] || die "/usr/bin/time not found: apt-get install time"
command -v python3 >/dev/null || die "python3 not found: apt-get install python3"
[[ -x $tovrik ]] || die "$tovrik is not an executable: build it first"
[[ $runs =~ ^[1-9][0-9]*$ ]] || die "RUNS must be a positive number"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

stamp=$(sha256sum "$gen" | cut -c1-12)

datadir() { # BYTES -> sets dir to a data directory whose event log has about BYTES bytes
    dir=$bench_dir/eventlog-b$1-seed$seed-$stamp
    if [[ ! -f $dir/client_state.xml ]]; then
        mkdir -p "$bench_dir"
        rm -rf "$dir.part"
        echo "generating an event log of $1 bytes into $dir" >&2
        python3 "$gen" --bytes "$1" --seed "$seed" --out "$dir.part"
        mv "$dir.part" "$dir" # an interrupted run leaves only .part behind
    fi
}

# Run a command once, its output to a file; print "wall_seconds cpu_seconds peak_rss_kib".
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
echo "runs per figure: $runs (median wall and CPU time, largest peak RSS), data in $bench_dir"
printf '%-12s %-40s %10s %8s %10s\n' size command wall_s cpu_s rss_MiB
declare -A tail_wall
for size in "${sizes[@]}"; do
    datadir "$size"
    log=$dir/stdoutdae.txt
    measure "$tovrik" --log --log-source file -n 50 -d "$dir"
    tail_wall[$size]=$wall
    printf '%-12s %-40s %10.4f %8.3f %10.1f\n' "$size" "tovrik --log -n 50" "$wall" "$cpu" \
        "$(awk -v k="$rss" 'BEGIN { print k / 1024 }')"
    measure "$tovrik" --log --log-source file -n all --project "$project" -d "$dir"
    ours=$wall
    printf '%-12s %-40s %10.4f %8.3f %10.1f\n' "$size" "tovrik --log -n all --project $project" \
        "$wall" "$cpu" "$(awk -v k="$rss" 'BEGIN { print k / 1024 }')"
    measure grep -F "$project" "$log"
    printf '%-12s %-40s %10.4f %8.3f %10.1f\n' "$size" "grep -F $project" "$wall" "$cpu" \
        "$(awk -v k="$rss" 'BEGIN { print k / 1024 }')"
    awk -v a="$ours" -v b="$wall" 'BEGIN { printf "%-12s --project / grep -F: %.2fx\n", "", a / b }'
done
if ((${#sizes[@]} == 2)); then
    awk -v a="${tail_wall[${sizes[1]}]}" -v b="${tail_wall[${sizes[0]}]}" \
        'BEGIN { printf "-n 50: largest / smallest log: %.2fx\n", a / b }'
fi
