#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds tovrik and shows the report of the sample data directory shipped in the repository.
set -euo pipefail
cd "$(dirname "$0")/.."
TOVRIK_REAL_CLIENT=0 TOVRIK_FUZZ=0 scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)" --target tovrik >/dev/null
set +e
build/tovrik -s -d examples/boinc-data "$@"
