# SPDX-License-Identifier: GPL-3.0-or-later
"""tovrik --log, --credit and --notices through the real binary: the event log from its files
and from journal files written by systemd-journal-remote, following through rotation, and the
statistics and notices of a data directory."""

import json
import os
import shutil
import subprocess
import tempfile
import threading
import time
import unittest
from pathlib import Path

from tovrik_run import BINARY, DataDirTest, run

JOURNAL_REMOTE = "/lib/systemd/systemd-journal-remote"
BOOT = "0123456789abcdef0123456789abcdef"
NOON = 1797163200  # 2026-12-13 12:00:00 UTC

LOG = ("13-Dec-2026 10:00:00 [---] Starting BOINC client version 7.20.5\n"
       "13-Dec-2026 10:00:01 [Alpha@Home] Scheduler request failed: Couldn't connect to server\n"
       "13-Dec-2026 11:00:00 [Beta] Message from server: first line\n"
       "    second line\n"
       "13-Dec-2026 12:00:00 [Alpha@Home] Not requesting tasks: don't need\n"
       "13-Dec-2026 12:30:00 [---] Suspending computation - user request\n")


def lines(text):
    return [json.loads(line) for line in text.splitlines()]


class Follower:
    """tovrik --follow in the background; its output lines are collected."""

    def __init__(self, args):
        env = dict(os.environ, TZ="UTC")
        env.pop("BOINCDIR", None)
        self.process = subprocess.Popen([BINARY, *args], stdout=subprocess.PIPE,
                                        stderr=subprocess.PIPE, stdin=subprocess.DEVNULL, env=env)
        self.lines = []
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()

    def _read(self):
        for line in self.process.stdout:
            self.lines.append(line.decode("utf-8", "replace").rstrip("\n"))

    def wait_for(self, text, timeout=15):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if any(text in line for line in self.lines):
                return True
            time.sleep(0.1)
        return False

    def stop(self):
        self.process.terminate()
        try:
            self.process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
        self.reader.join(timeout=5)
        self.process.stdout.close()
        self.process.stderr.close()


class EventLogFile(DataDirTest):
    def setUp(self):
        super().setUp()
        self.write("stdoutdae.old", "12-Dec-2026 09:00:00 [---] from before the rotation\n")
        self.write("stdoutdae.txt", LOG)

    def log(self, *args):
        return run(["--log", "--log-source", "file", "-d", str(self.dir), *args])

    def test_messages_in_order_with_their_continuations(self):
        status, out, err = self.log("-n", "all")
        self.assertEqual((status, err), (0, ""))
        self.assertEqual(out.splitlines(), [
            "2026-12-12 09:00:00 [---] from before the rotation",
            "2026-12-13 10:00:00 [---] Starting BOINC client version 7.20.5",
            "2026-12-13 10:00:01 [Alpha@Home] Scheduler request failed: Couldn't connect to server",
            "2026-12-13 11:00:00 [Beta] Message from server: first line",
            "    second line",
            "2026-12-13 12:00:00 [Alpha@Home] Not requesting tasks: don't need",
            "2026-12-13 12:30:00 [---] Suspending computation - user request",
        ])
        # Piped: no colour, and 50 messages unless -n says otherwise.
        self.assertNotIn("\x1b", out)
        self.assertEqual(self.log()[1], out)

    def test_filters(self):
        cases = [
            (["--project", "alpha"], ["10:00:01", "12:00:00"]),
            (["--project", "ALPHA", "--general"], ["09:00:00", "10:00:00", "10:00:01", "12:00:00",
                                                   "12:30:00"]),
            (["--grep", "second line"], ["11:00:00"]),
            (["--since", "2026-12-13 10:30", "--until", "2026-12-13T12:00:00"],
             ["11:00:00", "12:00:00"]),
            (["-n", "2"], ["12:00:00", "12:30:00"]),
            (["-n", "1", "--project", "alpha"], ["12:00:00"]),
        ]
        for args, times in cases:
            with self.subTest(args=args):
                status, out, err = self.log("--json", "-n", "all", *args) if "-n" not in args \
                    else self.log("--json", *args)
                self.assertEqual((status, err), (0, ""))
                self.assertEqual([m["time"][11:19] for m in lines(out)], times)

    def test_json_members(self):
        _, out, _ = self.log("--json", "--grep", "second")
        self.assertEqual(lines(out), [{
            "time": "2026-12-13T11:00:00+00:00", "unix": NOON - 3600, "project": "Beta",
            "text": "Message from server: first line\n    second line"}])

    def test_times_that_are_none(self):
        for bad in ("yesterday", "2026-02-30x", "-3d"):
            status, out, err = self.log("--since", bad)
            self.assertEqual(status, 2)
            self.assertIn(f"'{bad}' is no time", err)
            self.assertEqual(out, "")

    @unittest.skipUnless(shutil.which("script"), "needs script (util-linux) for a terminal")
    def test_on_a_terminal(self):
        """Errors in red and one screen of messages on a terminal of 5 rows; no colour with
        NO_COLOR."""
        for no_color, red in ((None, True), ("1", False)):
            env = dict(os.environ, TZ="UTC", TERM="xterm")
            env.pop("NO_COLOR", None)
            if no_color:
                env["NO_COLOR"] = no_color
            command = (f"stty rows 5 cols 100; {BINARY} --log --log-source file -d {self.dir}")
            done = subprocess.run(["script", "-qec", command, "/dev/null"], env=env,
                                  capture_output=True, text=True, timeout=30,
                                  stdin=subprocess.DEVNULL)
            shown = [line for line in done.stdout.replace("\r", "").splitlines() if line]
            self.assertEqual(len([line for line in shown if "2026-12-" in line]), 4, shown)
            self.assertEqual("\x1b[31m" in done.stdout, red, done.stdout)
            if red:
                self.assertIn("\x1b[31m2026-12-13 10:00:01 [Alpha@Home] Scheduler request failed",
                              done.stdout)

    def test_follow_through_the_rotation_at_a_client_start(self):
        follower = Follower(["--log", "--log-source", "file", "-d", str(self.dir), "--follow",
                             "-n", "1"])
        try:
            self.assertTrue(follower.wait_for("Suspending computation"))
            with open(self.dir / "stdoutdae.txt", "a") as log:
                log.write("13-Dec-2026 12:31:00 [Beta] appended\n  and continued\n")
            self.assertTrue(follower.wait_for("and continued"))
            # The client's rotation: .txt copied over .old, then .txt started anew.
            shutil.copy(self.dir / "stdoutdae.txt", self.dir / "stdoutdae.old")
            (self.dir / "stdoutdae.txt").write_text("13-Dec-2026 13:00:00 [---] new start\n")
            self.assertTrue(follower.wait_for("new start"))
            os.replace(self.dir / "stdoutdae.txt", self.dir / "stdoutdae.old")
            (self.dir / "stdoutdae.txt").write_text("13-Dec-2026 14:00:00 [---] replaced\n")
            self.assertTrue(follower.wait_for("replaced"))
        finally:
            follower.stop()
        shown = [line for line in follower.lines if line[:4] == "2026"]
        self.assertEqual([line[11:19] for line in shown],
                         ["12:30:00", "12:31:00", "13:00:00", "14:00:00"])


def export_entry(second, unit, message):
    return (f"__REALTIME_TIMESTAMP={(NOON + second) * 1000000}\n"
            f"__MONOTONIC_TIMESTAMP={second * 1000000 + 1}\n_BOOT_ID={BOOT}\n"
            f"_SYSTEMD_UNIT={unit}\n_HOSTNAME=host\nMESSAGE={message}\n\n")


@unittest.skipUnless(os.access(JOURNAL_REMOTE, os.X_OK), "systemd-journal-remote is not installed")
class EventLogJournal(unittest.TestCase):
    """Journal files written from export format by systemd-journal-remote, as journald writes
    them; a second file stands for the journal's rotation."""

    def setUp(self):
        self._tmp = tempfile.TemporaryDirectory(prefix="tovrik-journal-")
        self.dir = Path(self._tmp.name)
        self.first = self.journal("first.journal", [
            (0, "boinc-client.service", "13-Dec-2026 12:00:00 [---] Starting BOINC client"),
            (1, "other.service", "13-Dec-2026 12:00:01 [---] another unit's line"),
            (2, "boinc-client.service", "13-Dec-2026 12:00:02 [Stats Test] Message from server: one"),
            (3, "boinc-client.service", "    continued"),
        ])
        self.second = self.journal("second.journal", [
            (10, "boinc-client.service", "13-Dec-2026 12:00:10 [Stats Test] after rotation"),
            (11, "other.service", "13-Dec-2026 12:00:11 [---] not this either"),
            (12, "boinc-client.service", "[error] a line the client wrote without a time"),
        ])

    def tearDown(self):
        self._tmp.cleanup()

    def journal(self, name, entries):
        path = self.dir / name
        text = "".join(export_entry(*entry) for entry in entries)
        subprocess.run([JOURNAL_REMOTE, f"--output={path}", "-"], input=text.encode(),
                       check=True, capture_output=True, timeout=30)
        return path

    def log(self, *args):
        return run(["--log", "--journal-file", str(self.first), "--journal-file", str(self.second),
                    *args])

    def test_the_units_entries_across_the_rotation(self):
        status, out, err = self.log("--json", "-n", "all")
        self.assertEqual((status, err), (0, ""))
        self.assertEqual([(m["unix"] - NOON, m["project"], m["text"]) for m in lines(out)], [
            (0, None, "Starting BOINC client"),
            (2, "Stats Test", "Message from server: one\n    continued"),
            (10, "Stats Test", "after rotation\n[error] a line the client wrote without a time"),
        ])
        self.assertNotIn("another unit", out + err)

    def test_from_the_end_and_another_unit(self):
        _, out, _ = self.log("--json", "-n", "2")
        self.assertEqual([m["unix"] - NOON for m in lines(out)], [2, 10])
        _, out, _ = self.log("--json", "-n", "1", "--project", "stats")
        self.assertEqual([m["unix"] - NOON for m in lines(out)], [10])
        _, out, _ = self.log("-n", "all", "--unit", "other")
        self.assertEqual(out.splitlines(), ["2026-12-13 12:00:01 [---] another unit's line",
                                            "2026-12-13 12:00:11 [---] not this either"])

    def test_matches_journalctl(self):
        """journalctl's own reading of the files, for the unit, line for line."""
        done = subprocess.run(["journalctl", "--file", str(self.dir / "*.journal"), "-u",
                               "boinc-client", "-o", "cat", "--no-pager"], capture_output=True,
                              text=True, timeout=30)
        if done.returncode != 0:
            self.skipTest("journalctl cannot read the files")
        _, out, _ = run(["--log", "--journal-dir", str(self.dir), "-n", "all", "--json"])
        ours = [line for m in lines(out) for line in m["text"].split("\n")]
        theirs = [line.split(" ", 2)[2].split("] ", 1)[-1] if line[:2].isdigit() else line
                  for line in done.stdout.splitlines()]
        self.assertEqual(ours, theirs)

    def test_damaged_and_missing_journal_files(self):
        damaged = self.dir / "damaged.journal"
        damaged.write_bytes(self.first.read_bytes()[:4096] + b"\0" * 1000)
        for path in (damaged, self.dir / "missing.journal"):
            status, out, err = run(["--log", "--journal-file", str(path)], timeout=30)
            self.assertIn(status, (0, 1))
            self.assertLessEqual(len(err.splitlines()), 1, err)
            self.assertNotIn("Sanitizer", err)

    @unittest.skipUnless(os.geteuid() == 0 and shutil.which("setpriv"), "needs root and setpriv")
    def test_a_journal_the_user_may_not_read(self):
        self.dir.chmod(0o755)
        self.first.chmod(0o600)
        done = subprocess.run(["setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups",
                               BINARY, "--log", "--journal-file", str(self.first)],
                              capture_output=True, text=True, timeout=30,
                              stdin=subprocess.DEVNULL)
        self.assertEqual(done.returncode, 1)
        self.assertEqual(done.stderr, "tovrik: the journal cannot be opened: Permission denied "
                         "(members of the group systemd-journal or adm may read it)\n")

    def test_follow_sees_a_new_journal_file(self):
        follower = Follower(["--log", "--journal-dir", str(self.dir), "--follow", "-n", "1"])
        try:
            self.assertTrue(follower.wait_for("a line the client wrote without a time"))
            self.journal("third.journal", [
                (20, "boinc-client.service", "13-Dec-2026 12:00:20 [---] written after the start")])
            self.assertTrue(follower.wait_for("written after the start"))
        finally:
            follower.stop()


class SystemJournal(unittest.TestCase):
    """Where this machine's journal holds the client's service, tovrik's last lines are the
    ones journalctl gives (skipped where it holds none)."""

    def test_matches_journalctl(self):
        if not shutil.which("journalctl"):
            self.skipTest("no journalctl")
        done = subprocess.run(["journalctl", "-u", "boinc-client", "-n", "30", "-o", "json",
                               "--no-pager"], capture_output=True, text=True, timeout=30)
        entries = [json.loads(line) for line in done.stdout.splitlines() if line.startswith("{")]
        if done.returncode != 0 or not entries:
            self.skipTest("the journal holds no entry of boinc-client here")
        _, out, _ = run(["--log", "--log-source", "journal", "-n", "all", "--json"], timeout=60)
        ours = [(m["unix"], line) for m in lines(out) for line in m["text"].split("\n")]
        theirs = [(int(e["__REALTIME_TIMESTAMP"]) // 1000000,
                   str(e.get("MESSAGE", "")).split("] ", 1)[-1]) for e in entries]
        self.assertEqual([text for _, text in ours[-len(theirs):]], [text for _, text in theirs])


class Credit(DataDirTest):
    def test_text_and_json(self):
        day = 86400
        today = int(time.time()) // day * day
        entries = "".join(
            f"<daily_statistics><day>{today - back * day}.000000</day>"
            f"<user_total_credit>{1000 + 20 * (30 - back)}</user_total_credit>"
            f"<user_expavg_credit>5</user_expavg_credit>"
            f"<host_total_credit>{500 + 10 * (30 - back)}</host_total_credit>"
            f"<host_expavg_credit>2.5</host_expavg_credit></daily_statistics>"
            for back in range(30, -1, -1) if back not in (3, 4))
        self.write("statistics_127.0.0.1_test.xml",
                   f"<project_statistics><master_url>http://127.0.0.1/test/</master_url>{entries}"
                   "</project_statistics>")
        status, out, _ = run(["--credit", "-d", str(self.dir), "--json"])
        self.assertEqual(status, 0)
        document = json.loads(out)
        project = document["projects"][0]
        self.assertEqual(project["host_total_credit"], 800)
        gains = project["host_gain"]
        self.assertEqual(gains["today"], 10)
        self.assertEqual(gains["last_7_days"], 70)
        self.assertEqual(len(gains["per_day"]), 30)
        # Days 3 and 4 ago are missing: they and the day after them are gaps, not zeros.
        self.assertEqual(gains["per_day"][-6:], [10, None, None, None, 10, 10])
        status, out, _ = run(["--credit", "-d", str(self.dir), "--days", "14", "--chart-height", "3"],
                             env_extra={"LC_ALL": "C.UTF-8", "COLUMNS": "80"})
        self.assertEqual(status, 0)
        chart = out.split("host credit gained per day (UTC)\n")[1].splitlines()
        self.assertEqual(chart[0], "10 ┤" + "█" * 9 + "   " + "█" * 2)
        self.assertEqual(chart[3], " 0 └" + "─" * 9 + "   " + "─" * 2)
        self.assertTrue(all(len(row) <= 80 for row in chart))


class Notices(DataDirTest):
    def test_newest_first_cut_only_on_a_terminal(self):
        item = ("<notice><title>{title}</title><description><![CDATA[<p>{text}</p>]]></description>"
                "<create_time>{time}.000000</create_time><project_name>P</project_name>"
                "<link><![CDATA[http://p.org/n]]></link></notice>")
        self.write("notices/archive_p.org_notices.php.xml",
                   "<notices>" + item.format(title="Old", text="old", time=NOON - 86400)
                   + item.format(title="New", text="word " * 100, time=NOON) + "</notices>")
        status, out, err = run(["--notices", "-d", str(self.dir)])
        self.assertEqual(status, 0)
        self.assertEqual(out.splitlines()[:3], ["2026-12-13 12:00  P  New", "    http://p.org/n",
                                               "    " + ("word " * 100).strip()])
        self.assertIn("tovrik --log", err)
        status, out, err = run(["--notices", "-d", str(self.dir), "--json"])
        self.assertEqual([n["title"] for n in json.loads(out)["notices"]], ["New", "Old"])
        self.assertEqual(err, "")


if __name__ == "__main__":
    unittest.main()
