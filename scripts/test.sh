#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds tovrik and runs every test: the unit and end-to-end tests in a normal build and in a
# build with AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
jobs="$(nproc)"

build_and_test() {
  local dir="$1"
  shift
  echo "== build $dir"
  cmake -S . -B "$dir" "$@" >/dev/null
  cmake --build "$dir" -j"$jobs" >/dev/null
  echo "== tests in $dir"
  (cd "$dir" && ctest --output-on-failure -j"$jobs")
}

build_and_test build -DCMAKE_BUILD_TYPE=RelWithDebInfo
build_and_test build-sanitize -DCMAKE_BUILD_TYPE=Debug -DTOVRIK_SANITIZE=ON

echo "== valgrind"
tests/valgrind.sh build/tovrik

echo "== fuzzing, briefly"
fuzz/run_short.sh build-fuzz 20

echo "== against a real BOINC client, and the metrics through node_exporter and Prometheus"
# Independent suites, each with its own client on free ports, in two lines run side by side;
# each suite's output is shown whole once both lines are done.
logs="$(mktemp -d)"
run_suites() {
  local suite status
  for suite in "$@"; do
    status=0
    python3 "tests/realclient/$suite.py" build/tovrik >"$logs/$suite.log" 2>&1 || status=$?
    echo "$status" >"$logs/$suite.status"
  done
}
run_suites test_realclient test_prometheus test_doctor &
first=$!
run_suites test_actions test_eventlog test_host_views &
second=$!
wait "$first" "$second"
failed=0
for suite in test_realclient test_prometheus test_doctor test_actions test_eventlog test_host_views; do
  echo "-- $suite"
  cat "$logs/$suite.log"
  [[ "$(cat "$logs/$suite.status")" == 0 ]] || failed=1
done
rm -rf "$logs"
((failed == 0))

echo "== the Debian package"
tests/package.sh build-package
