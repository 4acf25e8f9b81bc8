#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs two tovrik builds on the same data directories and says where their outputs differ.
"""Compare what two tovrik builds print, byte for byte.

    bench/compare_outputs.py OLD NEW [--seeds 1,2,3] [--sizes 200,1000]

Both binaries run, with the clock stopped at one second, on:
  - data directories made by gen_datadir.py for every seed and size,
  - examples/boinc-data and every directory under tests/fixtures/real-client,
  - every case of the hostile-input table (tests/e2e/test_hostile.py),
each with the report, -s, -p, -p -s, --json and --json -p, and -t, -t -p, -t -s and
-t --sort task when both builds take -t. Standard output, standard error and the exit status must match. Prints one
line per data directory and a summary; exits 1 on the first difference, which it shows.
"""

import argparse
import os
import subprocess
import sys
import tempfile
from pathlib import Path

HERE = Path(__file__).resolve().parent
REPO = HERE.parent
NOW = 1797400000  # the second both builds take as the present

# gettimeofday, time and clock_gettime all answer NOW, so that estimated completion times
# do not depend on when each build happens to run.
CLOCK_SHIM = r"""
#define _GNU_SOURCE
#include <sys/time.h>
#include <time.h>
static const time_t kNow = %d;
int gettimeofday(struct timeval* tv, void* tz) {
    (void)tz;
    if (tv) { tv->tv_sec = kNow; tv->tv_usec = 0; }
    return 0;
}
time_t time(time_t* t) { if (t) *t = kNow; return kNow; }
int clock_gettime(clockid_t id, struct timespec* ts) {
    (void)id;
    ts->tv_sec = kNow; ts->tv_nsec = 0;
    return 0;
}
""" % NOW

OPTION_SETS = [[], ["-s"], ["-p"], ["-p", "-s"], ["--json"], ["--json", "-p"]]
TABLE_OPTION_SETS = [["-t"], ["-t", "-p"], ["-t", "-s"], ["-t", "--sort", "task"]]


def build_shim(work):
    source = work / "clock.c"
    source.write_text(CLOCK_SHIM)
    library = work / "clock.so"
    subprocess.run(["cc", "-shared", "-fPIC", "-O1", "-o", str(library), str(source)], check=True)
    return library


def takes_table(binary):
    done = subprocess.run([binary, "-h"], capture_output=True, text=True)
    return "-t" in done.stdout.split()


def run(binary, args, env, wrap):
    done = subprocess.run(wrap([binary, *args]), env=env, capture_output=True, timeout=600,
                          stdin=subprocess.DEVNULL)
    return done.returncode, done.stdout, done.stderr


def compare(binaries, directory, option_sets, env, label, wrap=lambda command: command):
    for options in option_sets:
        args = [*options, "-d", str(directory)]
        old, new = (run(b, args, env, wrap) for b in binaries)
        if old != new:
            print(f"DIFFERENT: {label} with {' '.join(options) or '(report)'}")
            for name, index in (("status", 0), ("stdout", 1), ("stderr", 2)):
                if old[index] != new[index]:
                    print(f"  {name}: old {old[index]!r:.600}\n  {name}: new {new[index]!r:.600}")
            sys.exit(1)
    return len(option_sets)


def hostile_cases():
    sys.path.insert(0, str(REPO / "tests" / "e2e"))
    import test_hostile  # noqa: E402  (the table of cases, with its ways to build them)
    return test_hostile


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("old")
    parser.add_argument("new")
    parser.add_argument("--seeds", default="1,2,3,4,5")
    parser.add_argument("--sizes", default="300,2000")
    arguments = parser.parse_args()
    binaries = [os.path.abspath(arguments.old), os.path.abspath(arguments.new)]
    option_sets = list(OPTION_SETS)
    if all(takes_table(b) for b in binaries):
        option_sets += TABLE_OPTION_SETS
    compared = runs = 0
    with tempfile.TemporaryDirectory(prefix="tovrik-compare-") as tmp:
        work = Path(tmp)
        env = dict(os.environ, TZ="UTC", LD_PRELOAD=str(build_shim(work)))
        env.pop("BOINCDIR", None)
        directories = [(REPO / "examples" / "boinc-data", "examples/boinc-data")]
        directories += [(d, f"real-client/{d.name}")
                        for d in sorted((REPO / "tests" / "fixtures" / "real-client").iterdir())]
        for seed in arguments.seeds.split(","):
            for size in arguments.sizes.split(","):
                out = work / f"gen-{size}-{seed}"
                subprocess.run([sys.executable, str(HERE / "gen_datadir.py"), "--tasks", size,
                                "--seed", seed, "--out", str(out)], check=True)
                directories.append((out, f"generated {size} tasks, seed {seed}"))
        for directory, label in directories:
            runs += compare(binaries, directory, option_sets, env, label)
            compared += 1
            print(f"same: {label}")
        hostile = hostile_cases()
        work.chmod(0o755)  # the clock for the cases run as nobody
        builder = hostile.HostileInput()
        for case in hostile.CASES:
            wrap = hostile.unprivileged if case.as_nobody else (lambda command: command)
            with tempfile.TemporaryDirectory(prefix="tovrik-hostile-") as case_tmp:
                root = Path(case_tmp)
                builder.build(root, case)
                data_dir = (root / case.data_dir).resolve() if case.data_dir != "." else root
                runs += compare(binaries, data_dir, option_sets, env, f"hostile: {case.name}",
                                wrap)
                for relative in case.files:
                    path = root / relative
                    if path.exists() and not path.is_symlink():
                        path.chmod(0o755)
            compared += 1
        print(f"same: all {len(hostile.CASES)} hostile-input cases")
    print(f"{compared} data directories, {runs} runs of each build: no difference")


if __name__ == "__main__":
    main()
