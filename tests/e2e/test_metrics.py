# SPDX-License-Identifier: GPL-3.0-or-later
"""tovrik --metrics through the real binary: promtool accepts the text of every fixture data
directory, and --output replaces its file whole or leaves it as it was."""

import fcntl
import json
import os
import re
import resource
import shutil
import signal
import subprocess
import sys
import unittest
from pathlib import Path

from tovrik_run import BINARY, DataDirTest, run, usual_dirs_hold_state

REPO = Path(__file__).resolve().parents[2]
PROMTOOL = shutil.which("promtool")
FAILURE = ("# HELP tovrik_read_success 1 when tovrik read the BOINC client's state file, 0 when "
           "it could not.\n# TYPE tovrik_read_success gauge\ntovrik_read_success 0\n")
SAMPLE = re.compile(r'^([a-z_]+)(\{.*\})? (\S+)$')

# Names no project should have, and bytes no state file should hold, all in one directory.
HOSTILE_STATE = (
    b"<client_state>\n"
    b"<project><master_url>https://r.example/</master_url></project>\n"
    b"<project><master_url>https://q.example/</master_url>"
    b"<project_name>Q \"quoted\" \\ back &amp; &#10;new line\ttab&#13;cr \xff bad \x01 ctl "
    b"\xe6\x97\xa5\xe6\x9c\xac</project_name></project>\n"
    b"<app><name>a\"pp</name><user_friendly_name>App \\ \"one\"</user_friendly_name></app>\n"
    b"<workunit><name>wu\"1</name><app_name>a\"pp</app_name><version_num>101</version_num>"
    b"</workunit>\n"
    b"<result><name>task \"1\" \\ \xc3\xa9\xfe</name><wu_name>wu\"1</wu_name><state>2</state>"
    b"<report_deadline>1797693325</report_deadline></result>\n"
    b"<active_task_set><active_task><result_name>task \"1\" \\ \xc3\xa9\xfe</result_name>"
    b"<slot>0</slot><active_task_state>1</active_task_state>"
    b"<checkpoint_fraction_done>0.25</checkpoint_fraction_done>"
    b"<checkpoint_elapsed_time>100</checkpoint_elapsed_time></active_task></active_task_set>\n"
    b"</client_state>\n")


def samples(text):
    """(name, labels text, value) of every sample line."""
    out = []
    for line in text.split("\n")[:-1]:  # splitlines would cut at a carriage return too
        if line.startswith("#"):
            continue
        m = SAMPLE.match(line)
        assert m, "not a sample line: %r" % line
        out.append((m.group(1), m.group(2) or "", m.group(3)))
    return out


def total_tasks(text):
    return sum(float(v) for n, _, v in samples(text) if n == "boinc_tasks")


def generated(directory):
    subprocess.run([sys.executable, str(REPO / "bench/gen_datadir.py"), "--tasks", "300",
                    "--seed", "7", "--out", str(directory)], check=True)


class PromtoolAcceptsEveryFixture(DataDirTest):
    def check(self, directory):
        status, out, err = run(["--metrics", "-d", str(directory)])
        self.assertEqual(status, 0, err)
        self.assertTrue(out.endswith("tovrik_read_success 1\n"))
        if PROMTOOL is None:
            self.skipTest("promtool is not installed (Debian package prometheus)")
        check = subprocess.run([PROMTOOL, "check", "metrics"], input=out.encode(),
                               capture_output=True, timeout=30)
        self.assertEqual((check.returncode, check.stdout + check.stderr), (0, b""),
                         "promtool check metrics on %s" % directory)
        return out

    def test_fixture_directories(self):
        # Every data directory among the fixtures, as more are added.
        fixtures = [REPO / "examples/boinc-data"]
        fixtures += sorted(p.parent for p in (REPO / "tests/fixtures").rglob("client_state.xml"))
        self.assertGreaterEqual(len(fixtures), 4)
        for directory in fixtures:
            with self.subTest(directory=str(directory)):
                out = self.check(directory)
                # Every task is counted once, as --json lists it.
                _, document, _ = run(["--json", "-d", str(directory)])
                self.assertEqual(total_tasks(out), len(json.loads(document)["workunits"]))

    def test_generated_directory(self):
        generated(self.dir)
        out = self.check(self.dir)
        self.assertEqual(total_tasks(out), 300)
        # One series per task in a slot, never one per task of the queue.
        progress = [s for s in samples(out) if s[0] == "boinc_task_progress_ratio"]
        self.assertEqual(len(progress), 16)

    def test_hostile_names(self):
        self.write("client_state.xml", HOSTILE_STATE)
        out = self.check(self.dir)
        self.assertIn('project="Q \\"quoted\\" \\\\ back & \\nnew line\ttab\rcr \ufffd bad '
                      '\ufffd ctl 日本"', out)
        self.assertIn('task="task \\"1\\" \\\\ é\ufffd"', out)
        self.assertIn('application="App \\\\ \\"one\\" 1.01"', out)
        # The task belongs to the project written last before it; the other one, which the
        # client has not named yet, goes by its URL's host and has its zeros.
        self.assertIn('boinc_tasks{project="r.example",status="running"} 0\n', out)
        self.assertEqual(total_tasks(out), 1)


class ClientLockfile(DataDirTest):
    def test_running_stopped_or_unknown(self):
        self.write("client_state.xml", "<client_state></client_state>")
        _, out, _ = run(["--metrics", "-d", str(self.dir)])
        self.assertNotIn("boinc_client_running", out)
        lockfile = self.write("lockfile", "")
        _, out, _ = run(["--metrics", "-d", str(self.dir)])
        self.assertIn("\nboinc_client_running 0\n", out)
        with open(lockfile, "r+") as held:
            fcntl.lockf(held, fcntl.LOCK_EX | fcntl.LOCK_NB)
            _, out, _ = run(["--metrics", "-d", str(self.dir)])
        self.assertIn("\nboinc_client_running 1\n", out)


class MetricsCommand(DataDirTest):
    def test_metrics_win_over_every_view(self):
        self.write("client_state.xml", "<client_state></client_state>")
        for view in (["--json"], ["-w"], ["-t"], ["-w", "-t"], ["-s", "-p"]):
            with self.subTest(view=view):
                status, out, err = run(view + ["--metrics", "-d", str(self.dir)])
                self.assertEqual((status, err), (0, ""))
                self.assertTrue(out.startswith("# HELP boinc_client_run_mode "), out[:80])

    def test_nothing_to_read_gives_the_failure_and_status_1(self):
        self.write("broken/client_state.xml", "<client_state><workunit>")
        cases = [(["-d", str(self.dir / "broken")], {}, "Document not parsed successfully."),
                 ([], {"BOINCDIR": str(self.dir / "absent")}, "Document not parsed")]
        if not usual_dirs_hold_state():  # else they are found
            cases.append(([], None, "ERROR NO DIRECTORY SPECIFIED"))
        for args, env, message in cases:
            with self.subTest(args=args, env=env):
                status, out, err = run(["--metrics", *args], cwd=str(self.dir), env_extra=env)
                self.assertEqual((status, out), (1, FAILURE))
                self.assertIn(message, err)

    def test_output_replaces_the_file(self):
        self.write("client_state.xml", "<client_state></client_state>")
        target = self.write("textfile/tovrik.prom", "old 1\n")
        os.chmod(target, 0o644)
        status, out, err = run(["--metrics", "-d", str(self.dir), "--output", str(target)])
        self.assertEqual((status, out, err), (0, "", ""))
        self.assertTrue(target.read_text().endswith("tovrik_read_success 1\n"))
        self.assertEqual(os.stat(target).st_mode & 0o777, 0o644)
        self.assertEqual(os.listdir(target.parent), ["tovrik.prom"])

    def test_a_failed_write_leaves_the_file(self):
        """A file size limit makes the write fail halfway, as a full disk would."""
        self.write("client_state.xml", (REPO / "examples/boinc-data/client_state.xml")
                   .read_bytes())
        target = self.write("textfile/tovrik.prom", "old 1\n")

        def limit():
            signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
            resource.setrlimit(resource.RLIMIT_FSIZE, (512, 512))

        done = subprocess.run([BINARY, "--metrics", "-d", str(self.dir), "--output", str(target)],
                              capture_output=True, timeout=30, preexec_fn=limit)
        err = done.stderr.decode()
        self.assertEqual((done.returncode, done.stdout), (1, b""))
        self.assertEqual(err, "tovrik: cannot write %s: File too large\n" % target)
        self.assertEqual(target.read_text(), "old 1\n")
        self.assertEqual(os.listdir(target.parent), ["tovrik.prom"])


if __name__ == "__main__":
    unittest.main()
