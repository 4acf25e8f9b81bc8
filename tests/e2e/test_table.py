# SPDX-License-Identifier: GPL-3.0-or-later
"""The task table (tovrik -t) and the task model's members of --json, through the real binary,
on a fixture with three projects and a task in every status."""

import fcntl
import json
import os
import re
import shlex
import shutil
import subprocess
import time
import unittest
from pathlib import Path

from tovrik_run import BINARY, DataDirTest, run

REPO = Path(__file__).resolve().parents[2]
FIXTURE = REPO / "tests/fixtures/task-model"
HEADER = ["Project", "Application", "Status", "Progress", "Elapsed", "Remaining", "Deadline",
          "Task"]
# Every task of the fixture: its code and text.
STATUSES = {
    "e_new_0": ("new", "New"),
    "e_ready_0": ("ready_to_start", "Ready to start"),
    "e_running_0": ("running", "Running"),
    "e_susp_0": ("suspended", "Task suspended by user"),
    "e_gpu_0": ("computing_suspended", "GPU suspended - user request"),
    "e_upload_0": ("uploading", "Uploading"),
    "e_report_0": ("ready_to_report", "Ready to report"),
    "e_abort_0": ("aborted", "Aborted by user"),
    "m_dl_0": ("downloading", "Downloading"),
    "m_dlfail_0": ("download_failed", "Download failed"),
    "m_running_late_0": ("running", "Running"),
    "m_waiting_0": ("waiting_to_run", "Waiting to run"),
    "m_error_0": ("computation_error", "Computation error"),
    "m_upfail_0": ("upload_failed", "Upload failed"),
    "m_acked_0": ("reported", "Acknowledged"),
    "m_late_abort_0": ("aborted", "Aborted: not started by deadline"),
    "l_paused_0": ("project_suspended", "Project suspended by user"),
}
IN_PROGRESS = {"e_running_0", "m_running_late_0", "m_waiting_0", "e_susp_0"}


def table(*args, env_extra=None, directory=FIXTURE):
    status, out, err = run(["-t", "-d", str(directory), *args], env_extra=env_extra)
    return status, out, err


def task_column(out):
    lines = out.splitlines()
    start = lines[0].index("Task")
    return [line[start:] for line in lines[1:]]


class Table(unittest.TestCase):
    def test_piped_table_is_whole_and_stable(self):
        for args, golden in ((["-t"], "task-model.table"),
                             (["-t", "-s"], "task-model.table-summary")):
            status, out, err = run([*args, "-d", str(FIXTURE)])
            self.assertEqual((status, err), (0, ""), args)
            self.assertEqual(out, (REPO / "tests/fixtures" / golden).read_text(), args)
        self.assertNotIn("\x1b", out)
        self.assertNotIn("\u2026", out)  # piped, nothing is cut

    def test_header_and_one_line_per_task_with_its_status(self):
        _, out, _ = table()
        lines = out.splitlines()
        self.assertEqual(lines[0].split(), HEADER)
        self.assertEqual(sorted(task_column(out)), sorted(STATUSES))
        for line, task in zip(lines[1:], task_column(out)):
            self.assertIn("  %s  " % STATUSES[task][1], line)
        self.assertTrue(lines[1].startswith("milkyway.example.edu  Milkyway@home Separation 1.46"))

    def test_late_deadline_is_marked_without_colour(self):
        _, out, _ = table()
        late = [line for line in out.splitlines() if line.split()[-1] == "m_running_late_0"]
        self.assertIn("2020-09-13 12:26 !", late[0])
        self.assertEqual(sum("!" in line for line in out.splitlines()), 1)

    def test_progress_only_and_project_filter(self):
        _, out, _ = table("-p")
        self.assertEqual(set(task_column(out)), IN_PROGRESS)
        for text, prefix in (("milkyway", "m_"), ("EINSTEIN &", "e_"), ("lab.example", "l_")):
            _, out, _ = table("--project", text)
            tasks = task_column(out)
            self.assertTrue(tasks and all(t.startswith(prefix) for t in tasks), (text, tasks))
            self.assertEqual(len(tasks), sum(t.startswith(prefix) for t in STATUSES))
        status, out, _ = table("--project", "nowhere")
        self.assertEqual((status, out.splitlines()[0].split(), len(out.splitlines())),
                         (0, HEADER, 1))

    def test_orders(self):
        document = json.loads(run(["--json", "-d", str(FIXTURE)])[1])
        unknown = float("inf")

        def expected(key):
            value = {
                "task": lambda w: w["task"],
                "received": lambda w: w["received_time"],
                "remaining": lambda w: unknown if w["remaining_seconds"] is None
                else w["remaining_seconds"],
                "progress": lambda w: unknown if w["progress_percent"] is None
                else -w["progress_percent"],
            }[key]
            # sorted() is stable: ties keep the order of the state file.
            return [w["task"] for w in sorted(document["workunits"], key=value)]

        for key in ("task", "received", "remaining", "progress"):
            _, out, _ = table("--sort", key)
            self.assertEqual(task_column(out), expected(key), key)
        # The first order: running tasks (soonest done first), then the rest by deadline.
        _, out, _ = table()
        self.assertEqual(task_column(out)[:2], ["m_running_late_0", "e_running_0"])
        _, out, _ = table("--sort", "status")
        codes = [STATUSES[t][0] for t in task_column(out)]
        self.assertEqual(codes[:3], ["new", "downloading", "download_failed"])
        self.assertEqual(codes[-1], "aborted")
        _, out, _ = table("--sort", "project")
        projects = [line.split()[0] for line in out.splitlines()[1:]]
        self.assertEqual(projects, sorted(projects, key=lambda p: p.encode()))

    def test_client_stopped_runs_no_task(self):
        with DataDirCopy() as copy:
            (copy / "lockfile").write_text("")  # left behind, held by nobody
            status, out, err = table("-p", directory=copy)
            self.assertEqual(status, 0)
            self.assertNotIn("Running", out)
            self.assertEqual(out.count("Waiting to run"), 3)
            self.assertIn("not running", err)
            _, out, err = table("-s", directory=copy)
            self.assertIn("The BOINC client is not running", out)
            self.assertEqual(err, "")

    def test_running_client_gives_elapsed_time_now(self):
        with DataDirCopy() as copy:
            checkpoint = copy / "slots/0/boinc_task_state.xml"
            written = int(time.time()) - 100
            os.utime(checkpoint, (written, written))
            with open(copy / "lockfile", "w") as lock:
                fcntl.lockf(lock, fcntl.LOCK_EX)  # as the running client holds it
                document = json.loads(run(["--json", "-d", str(copy)])[1])
            task = next(w for w in document["workunits"] if w["task"] == "e_running_0")
            since = document["generated_at"] - written
            # 1800 s at the checkpoint, 50 % done: 1800 s left then.
            self.assertEqual(task["elapsed_seconds"], 1800 + since)
            self.assertEqual(task["remaining_seconds"], 1800 - since)
            self.assertEqual(task["status"], "running")


class DataDirCopy:
    """A copy of the fixture to change."""

    def __enter__(self):
        self.test = DataDirTest()
        self.test.setUp()
        shutil.copytree(FIXTURE, self.test.dir, dirs_exist_ok=True)
        return self.test.dir

    def __exit__(self, *exc):
        self.test.tearDown()


class Json(unittest.TestCase):
    def document(self, *args):
        status, out, err = run(["--json", "-d", str(FIXTURE), *args])
        self.assertEqual((status, err), (0, ""))
        return json.loads(out)

    def test_task_model_members(self):
        document = self.document()
        self.assertEqual(document["client_version"], "7.20.5")
        self.assertEqual(document["run_mode"], {"cpu": "auto", "gpu": "never"})
        counts = {code: 0 for code, _ in STATUSES.values()}
        for code, _ in STATUSES.values():
            counts[code] += 1
        self.assertEqual({k: v for k, v in document["status_counts"].items() if v}, counts)
        self.assertEqual(len(document["status_counts"]), 15)  # every code, zeros included
        by_task = {w["task"]: w for w in document["workunits"]}
        self.assertEqual({t: (w["status"], w["status_text"]) for t, w in by_task.items()},
                         STATUSES)
        gpu = by_task["e_gpu_0"]
        self.assertEqual(
            {k: gpu[k] for k in ("project", "project_url", "application_name", "plan_class",
                                 "resources", "uses_gpu", "elapsed_seconds", "remaining_seconds",
                                 "received_time_utc", "exit_status")},
            {"project": "Einstein & Friends", "project_url": "http://einstein.example.org/",
             "application_name": "Gravitational Wave search O3", "plan_class": "cuda",
             "resources": "0.2 CPUs + 1 NVIDIA GPU", "uses_gpu": True, "elapsed_seconds": 0.0,
             "remaining_seconds": 18000.0, "received_time_utc": "2026-11-30T00:53:25Z",
             "exit_status": 0})
        self.assertEqual((by_task["m_dl_0"]["project"], by_task["m_dl_0"]["resources"],
                          by_task["m_dl_0"]["plan_class"]),
                         ("milkyway.example.edu", "1 CPU", None))
        self.assertEqual((by_task["m_error_0"]["elapsed_seconds"],
                          by_task["m_error_0"]["exit_status"],
                          by_task["m_error_0"]["remaining_seconds"]), (95.0, 1, None))
        self.assertEqual(by_task["e_abort_0"]["exit_status"], 203)

    def test_project_and_sort_narrow_and_order_the_list(self):
        document = self.document("--project", "milkyway", "--sort", "task")
        tasks = [w["task"] for w in document["workunits"]]
        self.assertEqual(tasks, sorted(t for t in STATUSES if t.startswith("m_")))
        self.assertEqual(sum(document["status_counts"].values()), len(tasks))
        self.assertEqual(sum(document["summary"].values()), len(tasks) - 1)  # aborted: none
        # Without --sort the order stays that of the state file.
        unsorted = [w["task"] for w in self.document()["workunits"]]
        self.assertEqual(unsorted[:3], ["e_new_0", "e_ready_0", "e_running_0"])


@unittest.skipUnless(shutil.which("tmux"), "tmux is not installed")
class OnATerminal(DataDirTest):
    """-t in a real terminal: it fits the width, cutting only the Task and Application."""

    def show(self, directory, width, env=""):
        socket = "tovrik-table-%d" % time.monotonic_ns()
        tmux = ["tmux", "-f", "/dev/null", "-L", socket]
        command = "%s TZ=UTC %s -t -d %s; echo END; sleep 600" % (
            env, shlex.quote(BINARY), shlex.quote(str(directory)))
        try:
            subprocess.run([*tmux, "new-session", "-d", "-s", "t", "-x", str(width), "-y", "40",
                            command], check=True, timeout=10)
            deadline = time.monotonic() + 15
            while True:
                screen = subprocess.run([*tmux, "capture-pane", "-p", "-e", "-t", "t"],
                                        capture_output=True, text=True, timeout=10).stdout
                if "END" in screen:
                    return screen[:screen.index("END")]
                if time.monotonic() > deadline:
                    self.fail("the table never showed:\n" + screen)
                time.sleep(0.05)
        finally:
            path = subprocess.run([*tmux, "display-message", "-p", "#{socket_path}"],
                                  capture_output=True, text=True).stdout.strip()
            subprocess.run([*tmux, "kill-server"], capture_output=True)
            if path:
                Path(path).unlink(missing_ok=True)

    def test_fits_eighty_columns_and_every_row_names_its_task(self):
        directory = REPO / "tests/fixtures/real-client/running3"
        rows = [r.rstrip() for r in self.show(directory, 80, "NO_COLOR=1").splitlines()
                if r.strip()]
        _, whole, _ = table(directory=directory)
        self.assertEqual(len(rows), len(whole.splitlines()))  # one row each: nothing wrapped
        self.assertTrue(all(len(r) <= 80 for r in rows), rows)
        for row, line in zip(rows[1:], whole.splitlines()[1:]):
            cells = re.split(r"\s{2,}", line.strip())
            status, progress, remaining, task = cells[2], cells[3], cells[5], cells[7]
            # The task's name, its status and what is left stay whole; the deadline may
            # lose its year.
            for cell in (status, progress, remaining, task, cells[6][5:]):
                self.assertIn(cell, row)

    def test_colour_marks_the_late_deadline_instead_of_a_mark(self):
        screen = self.show(FIXTURE, 200, "TERM=xterm")
        late_row = next(r for r in screen.splitlines() if "m_running_late" in r)
        self.assertRegex(late_row, r"\x1b\[[0-9;]*31m2020-09-13 12:26")
        self.assertNotIn(" !", re.sub(r"\x1b\[[0-9;]*m", "", late_row))
        plain = self.show(FIXTURE, 200, "NO_COLOR=1 TERM=xterm")
        self.assertNotIn("\x1b[", plain.replace("\x1b[0m", "").replace("\x1b[39m", ""))
        self.assertIn("2020-09-13 12:26 !", plain)


if __name__ == "__main__":
    unittest.main()
