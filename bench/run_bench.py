#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
# Times tovrik's reading of large state files against libxml2's own streaming checker and a
# bare SAX2 parser, in alternating runs on the same generated data directories.
"""Benchmark: tovrik -s, -t and --json against xmllint --stream and a SAX2 floor.

    bench/run_bench.py [path/to/tovrik]     (default: build/tovrik of this checkout)

Environment: BENCH_DIR (default /tmp/tovrik-bench) keeps the generated directories, RUNS
(default 7) rounds per size, SIZES (default "1000 10000 100000"), SEED (default 1).

Each command is first timed the same way on a directory of one task: what it takes to start,
load its libraries and end. The time per task is given as it is and, for the flatness across
sizes, also without that start-up.

For each size every command runs once untimed to warm the page cache, then RUNS rounds; in
each round every command runs once, in an order that rotates from round to round, so that
the commands share the machine's ups and downs. A ratio is taken within each round (a
command's time over xmllint's, or over the floor's, in that same round) and reported as the
median, minimum and maximum over the rounds. Wall times are taken around each run, with no
other process between the benchmark and the command: a wrapper's own start would be counted in
every time, and most in the smallest. Peak RSS is GNU time's %M, taken in the warming run.
"""

import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

HERE = Path(__file__).resolve().parent
REPO = HERE.parent


def die(message):
    sys.exit(f"run_bench.py: {message}")


def load_average():
    return Path("/proc/loadavg").read_text().split()[:3]


def generate(bench_dir, tasks, seed):
    # A directory is reused only if it came from this very generator.
    stamp = subprocess.run(["sha256sum", str(HERE / "gen_datadir.py")], capture_output=True,
                           text=True, check=True).stdout[:12]
    directory = bench_dir / f"n{tasks}-seed{seed}-{stamp}"
    if not (directory / "client_state.xml").exists():
        bench_dir.mkdir(parents=True, exist_ok=True)
        partial = directory.with_name(directory.name + ".part")
        shutil.rmtree(partial, ignore_errors=True)
        print(f"generating {tasks} tasks into {directory}", file=sys.stderr)
        subprocess.run([sys.executable, str(HERE / "gen_datadir.py"), "--tasks", str(tasks),
                        "--seed", str(seed), "--out", str(partial)], check=True)
        partial.rename(directory)  # an interrupted run leaves only .part behind
    return directory


def build_floor(work):
    floor = work / "sax_floor"
    flags = subprocess.run(["pkg-config", "--cflags", "--libs", "libxml-2.0"],
                           capture_output=True, text=True, check=True).stdout.split()
    subprocess.run(["cc", "-O2", "-o", str(floor), str(HERE / "sax_floor.c"), *flags], check=True)
    return floor


def run_once(command):
    """Runs command with its output discarded; returns (wall seconds, status)."""
    started = time.perf_counter()
    try:
        status = subprocess.run(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                stdin=subprocess.DEVNULL).returncode
    except OSError as error:
        die(f"could not run {command[0]}: {error}")
    return time.perf_counter() - started, status


def peak_rss(command, work):
    """Runs command under GNU time; returns (peak RSS KiB, status)."""
    times = work / "time"
    done = subprocess.run(["/usr/bin/time", "-o", str(times), "-f", "%M", *command],
                          stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                          stdin=subprocess.DEVNULL)
    if done.returncode in (126, 127):
        die(f"could not run {command[0]}: {done.stderr.decode(errors='replace')}")
    # After a non-zero status GNU time writes a line of its own before the format's.
    return int(times.read_text().split()[-1]), done.returncode


def spread(values):
    return statistics.median(values), min(values), max(values)


def main():
    tovrik = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else REPO / "build" / "tovrik")
    bench_dir = Path(os.environ.get("BENCH_DIR", "/tmp/tovrik-bench"))
    runs = int(os.environ.get("RUNS", "7"))
    sizes = [int(size) for size in os.environ.get("SIZES", "1000 10000 100000").split()]
    seed = int(os.environ.get("SEED", "1"))
    for tool in ("/usr/bin/time", "xmllint", "cc", "pkg-config"):
        if not shutil.which(tool):
            die(f"{tool} not found (Debian packages: time, libxml2-utils, gcc, pkg-config)")
    if not os.access(tovrik, os.X_OK):
        die(f"{tovrik} is not an executable")
    help_text = subprocess.run([tovrik, "-h"], capture_output=True, text=True).stdout
    views = [("tovrik -s", ["-s"])]
    if "-t" in help_text.split():
        views.append(("tovrik -t", ["-t"]))
    views.append(("tovrik --json", ["--json"]))

    print(f"tovrik:  {tovrik} ({subprocess.run([tovrik, '-v'], capture_output=True, text=True).stdout.strip()})")
    print(f"xmllint: {shutil.which('xmllint')}")
    print(f"rounds per size: {runs}; data in {bench_dir}")
    print(f"load average at the start: {' '.join(load_average())}")
    per_task, net_per_task, start = {}, {}, {}
    with tempfile.TemporaryDirectory(prefix="tovrik-bench-") as tmp:
        work = Path(tmp)
        floor = build_floor(work)

        def commands_for(directory):
            state = directory / "client_state.xml"
            commands = [("xmllint --stream", ["xmllint", "--stream", "--noout", str(state)]),
                        ("SAX2 floor", [str(floor), str(state)]),
                        ("SAX2 pull floor", [str(floor), "--pull", str(state)])]
            return commands + [(name, [tovrik, *options, "-d", str(directory)])
                               for name, options in views]

        def measure(commands):
            walls = {name: [] for name, _ in commands}
            rss = {}
            for name, command in commands:  # warm the page cache; check the references
                rss[name], status = peak_rss(command, work)
                if not name.startswith("tovrik") and status != 0:
                    die(f"{name} finds its state file not well-formed")
            for round_index in range(runs):
                shift = round_index % len(commands)
                for name, command in commands[shift:] + commands[:shift]:
                    walls[name].append(run_once(command)[0])
            return walls, rss

        # What each command takes to start and end, on a directory of one task.
        walls, _ = measure(commands_for(generate(bench_dir, 1, seed)))
        start = {name: statistics.median(values) for name, values in walls.items()}
        print("start-up (one task): " +
              ", ".join(f"{name} {seconds * 1000:.1f} ms" for name, seconds in start.items()))
        for size in sizes:
            directory = generate(bench_dir, size, seed)
            commands = commands_for(directory)
            walls, rss = measure(commands)
            size_mib = (directory / "client_state.xml").stat().st_size / 1048576
            print(f"\n{size} tasks, state file {size_mib:.1f} MiB, load average now "
                  f"{' '.join(load_average())}")
            print(f"{'command':<17} {'median s':>9} {'min s':>8} {'max s':>8} {'peak MiB':>9} "
                  f"{'us/task':>8}  {'/ xmllint: med (min-max)':<25} {'/ floor: med (min-max)':<25}")
            for name, _ in commands:
                median, low, high = spread(walls[name])
                to_xmllint = spread([a / b for a, b in zip(walls[name], walls["xmllint --stream"])])
                to_floor = spread([a / b for a, b in zip(walls[name], walls["SAX2 floor"])])
                per_task[(name, size)] = median * 1e6 / size
                net_per_task[(name, size)] = (median - start[name]) * 1e6 / size
                print(f"{name:<17} {median:9.3f} {low:8.3f} {high:8.3f} {rss[name] / 1024:9.1f} "
                      f"{median * 1e6 / size:8.2f}  "
                      f"{'%.2f (%.2f-%.2f)' % to_xmllint:<25} {'%.2f (%.2f-%.2f)' % to_floor:<25}")
    if len(sizes) > 1:
        print("\ntime per task, largest over smallest across the sizes "
              "(and without the start-up):")
        for name in start:
            values = [per_task[(name, size)] for size in sizes]
            net = [net_per_task[(name, size)] for size in sizes]
            print(f"  {name:<17} {max(values) / min(values):.2f}  ({max(net) / min(net):.2f})")
    print(f"load average at the end: {' '.join(load_average())}")


if __name__ == "__main__":
    main()
