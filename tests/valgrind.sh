#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs tovrik under valgrind's memcheck on the sample data directory (report, -p, -s,
# --metrics) and on broken state files, and fails on any invalid access, use of uninitialised memory or leak
# that is definitely or indirectly lost.
#
#   tests/valgrind.sh BINARY      (a build without sanitizers)
set -eu

if [ $# -ne 1 ]; then
    echo "usage: $0 BINARY" >&2
    exit 2
fi
binary=$1
source_dir=$(cd "$(dirname "$0")/.." && pwd)

if ! command -v valgrind >/dev/null 2>&1; then
    sudo=""
    [ "$(id -u)" -ne 0 ] && sudo=sudo
    $sudo apt-get install -y -qq valgrind >/dev/null
fi
if grep -q __asan_init "$binary"; then
    echo "$0: $binary is built with AddressSanitizer, which valgrind cannot run" >&2
    exit 2
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT INT TERM
mkdir "$work/truncated" "$work/doctype" "$work/mended"
printf '<client_state>\n<workunit><name>wu_a</name></workunit>\n<result><name>wu_a_0</name><wu_na' \
    >"$work/truncated/client_state.xml"
printf '<?xml version="1.0"?>\n<!DOCTYPE client_state [<!ENTITY e "x">]>\n<client_state/>\n' \
    >"$work/doctype/client_state.xml"
printf '<client_state>\n<workunit><name>a \377 & b</name></workunit>\n<result><wu_name>a \377 & b</wu_name><state>x</state></result>\n<active_task_set><active_task><result_name></result_name><slot>-1</slot></active_task></active_task_set>\n</client_state>\n' \
    >"$work/mended/client_state.xml"

failed=0
# check EXPECTED_STATUS ARGS...: the run must end with the program's own status.
check() {
    expected=$1
    shift
    status=0
    TZ=UTC valgrind -q --error-exitcode=99 --leak-check=full \
        --errors-for-leak-kinds=definite,indirect --track-origins=yes \
        "$binary" "$@" >"$work/out" 2>"$work/err" || status=$?
    if [ "$status" -ne "$expected" ]; then
        echo "FAIL (status $status, expected $expected): tovrik $*" >&2
        cat "$work/err" >&2
        failed=1
    else
        echo "ok: tovrik $*"
    fi
}

check 0 -d "$source_dir/examples/boinc-data"
check 0 -p -d "$source_dir/examples/boinc-data"
check 0 -s -d "$source_dir/examples/boinc-data"
check 0 -s -d "$work/mended"
check 1 -d "$work/truncated"
check 1 -d "$work/doctype"
check 1 -d "$work/nowhere"
check 0 --metrics -d "$source_dir/examples/boinc-data" --output "$work/tovrik.prom"
check 1 --metrics -d "$work/truncated"
exit $failed
