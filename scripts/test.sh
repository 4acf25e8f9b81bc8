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
fuzz/run_short.sh build-fuzz 30

echo "== against a real BOINC client"
python3 tests/realclient/test_realclient.py build/tovrik

echo "== the metrics through a real node_exporter and Prometheus, for a real BOINC client"
python3 tests/realclient/test_prometheus.py build/tovrik

echo "== the Debian package"
tests/package.sh build-package
