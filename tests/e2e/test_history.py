# SPDX-License-Identifier: GPL-3.0-or-later
"""--history through the real binary: figures against a separate computation over generated job
logs, the faults real logs hold, files that are no job logs, and the chart in a real terminal."""

import json
import os
import random
import shlex
import shutil
import subprocess
import time
import unittest

from tovrik_run import BINARY, DataDirTest, run

DAY = 86400
STATE = """<client_state>
<project><master_url>http://alpha.example.org/alpha/</master_url>
  <project_name>Alpha@Home</project_name></project>
<project><master_url>https://beta.example.net/</master_url><project_name></project_name></project>
</client_state>
"""
LOGS = {
    "Alpha@Home": "job_log_alpha.example.org_alpha.txt",
    "beta.example.net": "job_log_beta.example.net.txt",
    "job_log_gone.example.com.txt": "job_log_gone.example.com.txt",
}
BLOCKS = "▁▂▃▄▅▆▇█"


def settled_now():
    """The present second, away from a UTC midnight, so that the test and tovrik see the same
    days."""
    now = time.time()
    if now % DAY > DAY - 60:
        time.sleep(DAY - now % DAY + 1)
    return int(time.time())


def job_line(finished, estimate, cpu, name, elapsed):
    return "%.0f ue %f ct %f fe %.0f nm %s et %f es 0\n" % (finished, estimate, cpu,
                                                           estimate * 1e9, name, elapsed)


class Figures:
    """The figures summed here, the way the man page defines them."""

    def __init__(self):
        self.tasks, self.elapsed, self.cpu = 0, 0.0, 0.0
        self.efficiencies, self.ratios = [], []

    def add(self, estimate, cpu, elapsed):
        self.tasks += 1
        self.elapsed += elapsed
        self.cpu += cpu
        if elapsed > 0:
            self.efficiencies.append(cpu / elapsed)
        if estimate > 0:
            self.ratios.append(elapsed / estimate)

    def check(self, test, got, where):
        test.assertEqual(got["tasks"], self.tasks, where)
        test.assertAlmostEqual(got["elapsed_seconds"], self.elapsed, delta=1e-6, msg=where)
        test.assertAlmostEqual(got["cpu_seconds"], self.cpu, delta=1e-6, msg=where)
        for key, values in (("mean_cpu_efficiency", self.efficiencies),
                            ("mean_elapsed_to_estimate", self.ratios)):
            if values:
                test.assertAlmostEqual(got[key], sum(values) / len(values), delta=1e-9, msg=where)
            else:
                test.assertIsNone(got[key], where)
        if self.tasks:
            test.assertAlmostEqual(got["mean_elapsed_seconds"], self.elapsed / self.tasks,
                                   delta=1e-6, msg=where)
        else:
            test.assertIsNone(got["mean_elapsed_seconds"], where)


class History(DataDirTest):
    def generate(self, now, seed=13):
        """Writes the state file and three job logs of random tasks over the last 12 days (and
        a few from tomorrow), with bad lines among them; returns the expected figures per project
        and per UTC day over 7 days, and the number of bad lines."""
        rng = random.Random(seed)
        today = now - now % DAY
        starts = [today - (6 - i) * DAY for i in range(7)]
        self.write("client_state.xml", STATE)
        expected, bad = {}, 0
        for project, log in LOGS.items():
            total, days, lines = Figures(), [Figures() for _ in starts], []
            for i in range(rng.randrange(40, 80)):
                finished = rng.randrange(today - 11 * DAY, now + DAY)
                estimate = rng.choice([0.0, round(rng.uniform(60, 40000), 6)])
                elapsed = rng.choice([0.0] + [round(rng.uniform(1, 50000), 6)] * 5)
                cpu = round(elapsed * rng.uniform(0.05, 1.0), 6)
                lines.append(job_line(finished, estimate, cpu, "%s_%d_0" % (project[:4], i),
                                      elapsed))
                if starts[0] <= finished < today + DAY:
                    day = (finished - starts[0]) // DAY
                    total.add(estimate, cpu, elapsed)
                    days[day].add(estimate, cpu, elapsed)
                if rng.random() < 0.1:
                    lines.append(rng.choice(["garbage\n", "\n",
                                             job_line(now, 1, 1, "two words", 1)]))
                    bad += 1
            text = "".join(lines)
            if project == "Alpha@Home":  # a last line cut short by a crash
                text += job_line(now, 100, 50, "cut", 90)[:57]
                bad += 1
            self.write(log, text)
            expected[project] = (total, days)
        return expected, bad, starts

    def test_figures_agree_with_a_separate_computation(self):
        now = settled_now()
        expected, bad, starts = self.generate(now)
        status, out, err = run(["--history", "--json", "-d", str(self.dir)])
        self.assertEqual(status, 0, err)
        self.assertEqual(err, "tovrik: %d lines of the job logs could not be read and were "
                              "skipped\n" % bad)
        doc = json.loads(out)
        self.assertEqual(doc["skipped_lines"], bad)
        self.assertEqual(doc["first_day"], time.strftime("%Y-%m-%d", time.gmtime(starts[0])))
        self.assertEqual(doc["last_day"], time.strftime("%Y-%m-%d", time.gmtime(now)))
        self.assertEqual([p["project"] for p in doc["projects"]], list(LOGS))
        self.assertEqual([p["job_log"] for p in doc["projects"]], list(LOGS.values()))
        host, host_days = Figures(), [Figures() for _ in starts]
        for got in doc["projects"]:
            total, days = expected[got["project"]]
            total.check(self, got, got["project"])
            self.assertEqual(len(got["per_day"]), 7)
            for i, (day, got_day) in enumerate(zip(days, got["per_day"])):
                self.assertEqual(got_day["date"], time.strftime("%Y-%m-%d", time.gmtime(starts[i])))
                self.assertEqual(got_day["start"], starts[i])
                day.check(self, got_day, "%s day %d" % (got["project"], i))
            for figures, into in [(total, host)] + list(zip(days, host_days)):
                into.tasks += figures.tasks
                into.elapsed += figures.elapsed
                into.cpu += figures.cpu
                into.efficiencies += figures.efficiencies
                into.ratios += figures.ratios
        host.check(self, doc["total"], "host")
        for i, day in enumerate(host_days):
            day.check(self, doc["total"]["per_day"][i], "host day %d" % i)

        # The text view counts the same tasks, and says the same about the skipped lines.
        status, text, text_err = run(["--history", "-d", str(self.dir)],
                                     env_extra={"LC_ALL": "C"})
        self.assertEqual((status, text_err), (0, err))
        counts = [line.split(":")[1].strip() for line in text.splitlines()
                  if line.startswith("  Tasks finished ")]
        self.assertEqual(counts, [str(expected[p][0].tasks) for p in LOGS] + [str(host.tasks)])
        self.assertIn("\nAll projects\n", text)
        # Piped, the chart is drawn as on a terminal: ASCII in a locale that is not UTF-8.
        self.assertFalse(any(c in text for c in BLOCKS), text)
        _, utf8, _ = run(["--history", "-d", str(self.dir)], env_extra={"LC_ALL": "C.UTF-8"})
        self.assertIn("█", utf8)

        status, only, _ = run(["--history", "--project", "beta", "-d", str(self.dir)])
        self.assertEqual(status, 0)
        self.assertIn("\nbeta.example.net\n", only)
        self.assertNotIn("Alpha@Home", only)

    def test_no_job_log_at_all(self):
        self.write("client_state.xml", STATE)
        for args in (["--history"], ["--history", "--days", "3650"]):
            self.assertEqual(run(args + ["-d", str(self.dir)]),
                             (0, "no finished tasks recorded\n", ""))
        status, out, err = run(["--history", "--json", "-d", str(self.dir)])
        self.assertEqual((status, err), (0, ""))
        self.assertEqual(json.loads(out)["projects"], [])

    def test_what_is_no_regular_file_counts_as_missing(self):
        self.write("client_state.xml", STATE)
        os.mkfifo(self.dir / LOGS["Alpha@Home"])
        (self.dir / LOGS["beta.example.net"]).mkdir()
        # A FIFO nobody writes would block a reader that opened it: this must end at once.
        self.assertEqual(run(["--history", "-d", str(self.dir)], timeout=10),
                         (0, "no finished tasks recorded\n", ""))

    def test_without_a_state_file_logs_are_named_by_file(self):
        now = settled_now()
        self.write(LOGS["Alpha@Home"], job_line(now, 100, 50, "a_0", 100))
        self.write("job_log_esc\x1b[2Jape.txt", job_line(now, 100, 50, "b_0", 100))
        status, out, err = run(["--history", "-d", str(self.dir)])
        self.assertEqual(status, 0)
        self.assertEqual(err, "tovrik: the state file could not be read: projects are named by "
                              "their job log files\n")
        self.assertIn("\njob_log_alpha.example.org_alpha.txt\n  Tasks finished     : 1\n", out)
        # A name that could drive the terminal is shown mended.
        self.assertIn("\njob_log_esc\ufffd[2Jape.txt\n", out)
        self.assertNotIn("\x1b", out)
        status, out, _ = run(["--history", "--json", "-d", str(self.dir)])
        self.assertEqual(json.loads(out)["projects"][1]["job_log"], "job_log_esc\ufffd[2Jape.txt")

    def test_not_a_directory(self):
        status, out, err = run(["--history", "-d", str(self.dir / "absent")])
        self.assertEqual((status, out), (1, ""))
        self.assertIn("is not a directory", err)


@unittest.skipUnless(shutil.which("tmux"), "tmux is not installed")
class HistoryInATerminal(DataDirTest):
    """The chart's block characters on a UTF-8 terminal, ASCII on another, eight rows tall."""

    def screen(self, lang):
        socket = "tovrik-history-%d" % time.monotonic_ns()
        env = dict(os.environ, LANG=lang, TZ="UTC")
        for name in ("LC_ALL", "LC_CTYPE", "BOINCDIR"):
            env.pop(name, None)
        command = "env LANG=%s TZ=UTC %s --history -d %s; echo EXIT=$?; sleep 600" % (
            lang, shlex.quote(BINARY), shlex.quote(str(self.dir)))
        tmux = ["tmux", "-f", "/dev/null", "-L", socket]
        subprocess.run(tmux + ["new-session", "-d", "-x", "100", "-y", "50", command], env=env,
                       check=True, timeout=10)
        try:
            deadline = time.monotonic() + 15
            while True:
                screen = subprocess.run(tmux + ["capture-pane", "-p"], env=env, text=True,
                                        capture_output=True, timeout=10).stdout
                if "EXIT=" in screen or time.monotonic() > deadline:
                    return screen
                time.sleep(0.05)
        finally:
            subprocess.run(tmux + ["kill-server"], env=env, capture_output=True, timeout=10)

    def test_block_characters_only_on_a_utf8_terminal(self):
        now = settled_now()
        self.write("client_state.xml", STATE)
        self.write(LOGS["Alpha@Home"], job_line(now, 100, 50, "a_0", 100) +
                   job_line(now - DAY, 100, 50, "b_0", 100) * 2)
        utf8 = self.screen("C.UTF-8")
        self.assertIn("EXIT=0", utf8)
        # Eight rows a chart: yesterday's 2 tasks fill the column, today's 1 its lower half.
        rows = utf8.splitlines()
        tops = [i for i, line in enumerate(rows) if line.startswith("    2 ┤")]
        self.assertEqual(len(tops), 2, utf8)
        self.assertEqual(rows[tops[0]], "    2 ┤     █", utf8)
        self.assertEqual(rows[tops[0] + 4], "      │     ██", utf8)
        self.assertEqual(rows[tops[0] + 8], "    0 └───────", utf8)
        ascii = self.screen("C")
        self.assertIn("EXIT=0", ascii)
        self.assertFalse(any(c in ascii for c in BLOCKS), ascii)
        self.assertIn("\n    2 +     #\n", ascii)


if __name__ == "__main__":
    unittest.main()
