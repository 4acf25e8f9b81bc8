#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs each fuzz target for a short, bounded time on its seed corpus (every seed, the
# regression inputs among them, runs first) and fails on any crash, leak, hang or
# sanitizer report.
#
#   fuzz/run_short.sh [BUILD_DIR] [SECONDS_PER_TARGET]
#
# BUILD_DIR (default build-fuzz in the source tree) is configured with clang and
# TOVRIK_FUZZ=ON and built when the targets are missing.
set -eu

source_dir=$(cd "$(dirname "$0")/.." && pwd)
build_dir=${1:-$source_dir/build-fuzz}
seconds=${2:-30}

targets="fuzz_state_file fuzz_progress_line fuzz_job_log fuzz_metrics fuzz_rpc_reply fuzz_event_log fuzz_statistics fuzz_notice_text fuzz_prefs"
if [ ! -f "$build_dir/CMakeCache.txt" ]; then
    CC=clang CXX=clang++ cmake -S "$source_dir" -B "$build_dir" -DTOVRIK_FUZZ=ON -DTOVRIK_TESTS=OFF >/dev/null
fi
# A list of targets may be given in TOVRIK_FUZZ_TARGETS.
targets=${TOVRIK_FUZZ_TARGETS:-$targets}
# shellcheck disable=SC2086
cmake --build "$build_dir" --target $targets -j2 >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT INT TERM

status=0
for target in $targets; do
    corpus=$target
    case $target in
        fuzz_state_file) dict=state_file.dict; max_len=65536 ;;
        fuzz_progress_line) dict=progress_line.dict; max_len=4096 ;;
        fuzz_job_log) dict=job_log.dict; max_len=16384 ;;
        fuzz_metrics) dict=state_file.dict; max_len=65536; corpus=fuzz_state_file ;;
        fuzz_rpc_reply) dict=rpc_reply.dict; max_len=16384 ;;
        fuzz_event_log) dict=event_log.dict; max_len=16384 ;;
        fuzz_statistics) dict=notices.dict; max_len=16384 ;;
        fuzz_notice_text) dict=notices.dict; max_len=16384 ;;
        fuzz_prefs) dict=prefs.dict; max_len=16384 ;;
    esac
    # New inputs go to a scratch directory first in the list, so the seed corpus stays as it is.
    mkdir -p "$work/$target" "$work/artifacts-$target"
    if "$build_dir/fuzz/$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
        -max_len="$max_len" -dict="$source_dir/fuzz/$dict" -print_final_stats=1 \
        -artifact_prefix="$work/artifacts-$target/" \
        "$work/$target" "$source_dir/fuzz/corpus/$corpus" >"$work/$target.log" 2>&1; then
        grep -E '^(Done|stat::number_of_executed_units|stat::peak_rss_mb)' "$work/$target.log" |
            sed "s/^/$target: /"
        grep -E '^#[0-9]+[[:space:]]+DONE' "$work/$target.log" | tail -n 1 | sed "s/^/$target: /"
    else
        status=1
        echo "$target: FAILED" >&2
        grep -vE '^#[0-9]+[[:space:]]+(NEW|REDUCE|pulse)' "$work/$target.log" | tail -n 60 >&2
        for artifact in "$work/artifacts-$target"/*; do
            [ -e "$artifact" ] || continue
            echo "$target: failing input (base64) $(basename "$artifact"):" >&2
            base64 "$artifact" | head -c 4000 >&2
            echo >&2
        done
    fi
done
exit $status
