#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Write a data directory whose event log (stdoutdae.txt) has about SIZE bytes, as a busy host's
client writes it over months.

    gen_event_log.py --bytes SIZE --seed S --out DIR

Lines are "DD-Mon-YYYY HH:MM:SS [project] text" with the client's usual messages, a few seconds
apart, for five projects of unequal share (Milkyway@Home about a tenth of the lines) and "[---]";
one message in forty is a server message that goes on over two indented lines. The same size
and seed give the same bytes. Standard library only.
"""

import argparse
import os
import random
import time

PROJECTS = [("Einstein@Home", 40), ("Rosetta@home", 25), ("---", 15), ("Milkyway@Home", 10),
            ("World Community Grid", 8), ("LHC@home", 2)]
TEXTS = [
    "Sending scheduler request: To fetch work.",
    "Requesting new tasks for CPU and NVIDIA GPU",
    "Scheduler request completed: got 2 new tasks",
    "Scheduler request failed: Couldn't connect to server",
    "Project has no tasks available",
    "Not requesting tasks: don't need (CPU: job cache full; NVIDIA GPU: job cache full)",
    "Starting task h1_0583.45_O3aC01Cl1In0__O3ASBu_583.50Hz_1042_0",
    "Computation for task h1_0583.45_O3aC01Cl1In0__O3ASBu_583.50Hz_1042_0 finished",
    "Started upload of h1_0583.45_O3aC01Cl1In0__O3ASBu_583.50Hz_1042_0_0",
    "Finished upload of h1_0583.45_O3aC01Cl1In0__O3ASBu_583.50Hz_1042_0_0 (112.41 KB)",
    "[error] Deleting file sah_banner_290.png while in use",
    "Suspending computation - CPU is busy",
    "Resuming computation",
]
MONTHS = ["Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--bytes", type=int, required=True)
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--out", required=True)
    args = parser.parse_args()
    rng = random.Random(args.seed)
    os.makedirs(args.out, exist_ok=True)
    names = [p for p, _ in PROJECTS]
    weights = [w for _, w in PROJECTS]
    # Timestamps of one minute at a time; a message every 3 s on average.
    when = time.mktime((2024, 1, 1, 0, 0, 0, 0, 0, -1))
    written = 0
    with open(os.path.join(args.out, "stdoutdae.txt"), "w") as log:
        while written < args.bytes:
            parts = []
            stamp = time.localtime(when)
            prefix = "%02d-%s-%04d %02d:%02d:" % (stamp.tm_mday, MONTHS[stamp.tm_mon - 1],
                                                 stamp.tm_year, stamp.tm_hour, stamp.tm_min)
            projects = rng.choices(names, weights, k=20)
            texts = rng.choices(TEXTS, k=20)
            for i in range(20):
                parts.append("%s%02d [%s] %s\n" % (prefix, i * 3, projects[i], texts[i]))
                if rng.random() < 0.025:
                    parts.append("%s%02d [%s] Message from server: Your app_config.xml file "
                                 "refers to an unknown application\n    second line of the "
                                 "message\n    third line\n" % (prefix, i * 3, projects[i]))
            chunk = "".join(parts)
            log.write(chunk)
            written += len(chunk)
            when += 60
    with open(os.path.join(args.out, "client_state.xml"), "w") as state:
        state.write("<client_state>\n</client_state>\n")


if __name__ == "__main__":
    main()
