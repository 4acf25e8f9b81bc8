#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Write a data directory whose job log holds N finished tasks, as a busy host's client writes it.

    gen_job_log.py --lines N --seed S --out DIR [--end UNIX_SECONDS]

DIR/client_state.xml names one project, and DIR/job_log_setiathome.berkeley.edu.txt gets N lines
of "%.0f ue %f ct %f fe %.0f nm %s et %f es %d" in time order, ending at --end (default: now),
one task every 90 s on average, so that a million lines span about three years. Run times, CPU
times and estimates vary as they do on a real host (GPU tasks use little CPU); names follow the
project's naming scheme, about 30 characters. A million lines make about 110 MB. The same N,
seed and end always give the same bytes. Standard library only.
"""

import argparse
import os
import random
import time

MASTER_URL = "http://setiathome.berkeley.edu/"
LOG_NAME = "job_log_setiathome.berkeley.edu.txt"


def task_name(rng, i):
    tape = "%02d%s%02d%s%s" % (rng.randrange(1, 31), rng.choice(["ja", "fe", "mr", "ap", "my"]),
                               rng.randrange(0, 12), rng.choice("abcd"), rng.choice("abcd"))
    return "%s.%d.%d.%d.%d.%d_%d" % (tape, rng.randrange(10000, 32000), rng.randrange(100, 9999),
                                     rng.randrange(3, 16), rng.randrange(10, 99),
                                     rng.randrange(10, 250), i % 2)


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--lines", type=int, required=True)
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--end", type=int, default=None)
    ap.add_argument("--out", required=True)
    args = ap.parse_args()
    end = args.end if args.end is not None else int(time.time())
    rng = random.Random(args.seed)
    os.makedirs(args.out, exist_ok=True)
    with open(os.path.join(args.out, "client_state.xml"), "w") as f:
        f.write("<client_state>\n<project>\n    <master_url>%s</master_url>\n"
                "    <project_name>SETI@home</project_name>\n</project>\n</client_state>\n"
                % MASTER_URL)
    finished = end - 90 * args.lines
    with open(os.path.join(args.out, LOG_NAME), "w") as f:
        lines = []
        for i in range(args.lines):
            finished += rng.randrange(1, 180)
            gpu = rng.random() < 0.3
            estimate = rng.uniform(600, 20000) if not gpu else rng.uniform(120, 1500)
            elapsed = estimate * rng.uniform(0.6, 1.6)
            cpu = elapsed * (rng.uniform(0.02, 0.2) if gpu else rng.uniform(0.85, 0.999))
            lines.append("%.0f ue %f ct %f fe %.0f nm %s et %f es %d\n" % (
                min(finished, end), estimate, cpu, estimate * 3e9, task_name(rng, i), elapsed, 0))
            if len(lines) == 10000:
                f.write("".join(lines))
                lines.clear()
        f.write("".join(lines))


if __name__ == "__main__":
    main()
