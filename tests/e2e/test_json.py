# SPDX-License-Identifier: GPL-3.0-or-later
"""--json through the real binary: one valid JSON document on standard output, read back with
Python's json module and with jq, on ordinary, real and hostile data directories."""

import fcntl
import json
import os
import re
import shutil
import subprocess
import sys
import time
import unittest
from pathlib import Path

from tovrik_run import BINARY, DataDirTest, run, usual_dirs_hold_state

REPO = Path(__file__).resolve().parents[2]
REAL_CAPTURES = REPO / "tests/fixtures/real-client"
NOT_PARSED = ("Document not parsed successfully.\n"
              "Check that you entered the correct directory for boinc\n")
JQ = shutil.which("jq")

STATE = """<client_state>
<workunit><name>running_wu</name><app_name>setiathome_v8</app_name><version_num>800</version_num></workunit>
<workunit><name>done_wu</name><app_name>einstein_O3</app_name><version_num>105</version_num></workunit>
<workunit><name>queued_wu</name><app_name>milkyway</app_name><version_num>186</version_num></workunit>
<workunit><name>aborted_wu</name><app_name>milkyway</app_name><version_num>186</version_num></workunit>
<result><name>running_wu_0</name><state>2</state><wu_name>running_wu</wu_name>
  <report_deadline>1797693325.000000</report_deadline></result>
<result><name>done_wu_1</name><final_cpu_time>3725.500000</final_cpu_time><state>5</state>
  <wu_name>done_wu</wu_name><report_deadline>1797000000.000000</report_deadline></result>
<result><name>queued_wu_0</name><state>2</state><wu_name>queued_wu</wu_name>
  <report_deadline>1797100000.000000</report_deadline></result>
<result><name>aborted_wu_0</name><state>6</state><wu_name>aborted_wu</wu_name>
  <report_deadline>1797200000.000000</report_deadline></result>
<active_task_set>
<active_task><result_name>running_wu_0</result_name><slot>12</slot>
  <checkpoint_cpu_time>600.000000</checkpoint_cpu_time></active_task>
</active_task_set>
</client_state>
"""


def run_json(args, cwd=None, env_extra=None):
    """Runs tovrik; returns (status, stdout as bytes, stderr as text)."""
    env = dict(os.environ, TZ="UTC")
    env.pop("BOINCDIR", None)
    env.update(env_extra or {})
    done = subprocess.run([BINARY, *args], cwd=cwd, env=env, capture_output=True, timeout=30,
                          stdin=subprocess.DEVNULL)
    return done.returncode, done.stdout, done.stderr.decode("utf-8", "replace")


def parse_strictly(test, out):
    """The document read by Python (strict UTF-8, no NaN or Infinity), by json.tool and by
    jq; all three must agree."""
    def refuse(constant):
        raise ValueError(f"not JSON: {constant}")
    document = json.loads(out.decode("utf-8"), parse_constant=refuse)
    tool = subprocess.run([sys.executable, "-m", "json.tool"], input=out, capture_output=True)
    test.assertEqual(tool.returncode, 0, tool.stderr)
    test.assertEqual(json.loads(tool.stdout), document)
    if JQ:
        jq = subprocess.run([JQ, "-c", "."], input=out, capture_output=True)
        test.assertEqual(jq.returncode, 0, jq.stderr)
        test.assertEqual(json.loads(jq.stdout), document)
    return document


def iso(seconds):
    return time.strftime("%Y-%m-%dT%H:%M:%SZ", time.gmtime(seconds))


class Document(DataDirTest):
    def setUp(self):
        super().setUp()
        self.write("client_state.xml", STATE)
        self.write("slots/12/state.sah", "<prog>0.25000000</prog>\n")
        self.write("slots/12/work_unit.sah", "x", mtime=1797080000)

    def document(self, *args):
        status, out, err = run_json(["--json", "-d", str(self.dir), *args])
        self.assertEqual((status, err), (0, ""))
        return parse_strictly(self, out)

    def test_every_workunit_and_the_summary(self):
        before = int(time.time())
        doc = self.document()
        after = int(time.time())
        self.assertTrue(before <= doc["generated_at"] <= after)
        self.assertEqual(doc["generated_at_utc"], iso(doc["generated_at"]))
        self.assertIsNone(doc["client_running"])
        self.assertEqual(doc["summary"], {"ready": 1, "finished": 1, "in_progress": 1})
        running, done, queued, aborted = doc["workunits"]
        completion = doc["generated_at"] + 1800  # 600 s at 25 %
        classic = {
            "name": "running_wu", "result_name": "running_wu_0", "application": "setiathome_v8",
            "version": "800", "state": 2, "state_name": "in progress",
            "counted_as": "in_progress", "in_progress": True, "progress_percent": 25.0,
            "cpu_seconds_at_checkpoint": 600.0, "final_cpu_seconds": None,
            "elapsed_seconds_at_checkpoint": None, "slot": 12,
            "start_time": 1797080000, "start_time_utc": "2026-12-12T12:53:20Z",
            "time_left_seconds": 1800,
            "estimated_completion": completion, "estimated_completion_utc": iso(completion),
            "report_deadline": 1797693325, "report_deadline_utc": "2026-12-19T15:15:25Z",
            "completes_after_deadline": False}
        # The members every version has printed come first, in their order, then the new ones.
        self.assertEqual(dict(list(running.items())[:len(classic)]), classic)
        self.assertEqual(
            [(w["name"], w["state"], w["state_name"], w["counted_as"], w["progress_percent"],
              w["final_cpu_seconds"], w["report_deadline_utc"]) for w in (done, queued, aborted)],
            [("done_wu", 5, "uploaded", "finished", 100.0, 3725.5, "2026-12-11T14:40:00Z"),
             ("queued_wu", 2, "ready", "ready", 0.0, 0.0, "2026-12-12T18:26:40Z"),
             ("aborted_wu", 6, "aborted", None, None, 0.0, "2026-12-13T22:13:20Z")])
        for workunit in (done, queued, aborted):
            for member in ("slot", "start_time", "time_left_seconds", "estimated_completion",
                           "completes_after_deadline"):
                self.assertIsNone(workunit[member], (workunit["name"], member))

    def test_progress_only_and_the_options_it_wins_over(self):
        for args in (["-p"], ["-p", "-s"], ["-p", "-w"], ["-w", "-p", "--jso"]):
            doc = self.document(*args)
            self.assertEqual([w["name"] for w in doc["workunits"]], ["running_wu"], args)
            self.assertEqual(doc["summary"], {"ready": 1, "finished": 1, "in_progress": 1})
        self.assertEqual(len(self.document("-w")["workunits"]), 4)

    def test_late_task_and_unknown_start(self):
        self.write("client_state.xml", STATE.replace("1797693325.000000", "1000000000"))
        (self.dir / "slots/12/work_unit.sah").unlink()
        running = self.document("-p")["workunits"][0]
        self.assertIs(running["completes_after_deadline"], True)
        self.assertEqual(running["report_deadline_utc"], "2001-09-09T01:46:40Z")
        # No slot file tells the start: neither a number nor a text is made up for it.
        self.assertIsNone(running["start_time"])
        self.assertIsNone(running["start_time_utc"])

    def test_client_running_from_the_lockfile(self):
        self.assertIsNone(self.document()["client_running"])
        lockfile = self.write("lockfile", "")
        self.assertIs(self.document()["client_running"], False)  # and no warning line
        with open(lockfile, "w") as lock:
            fcntl.lockf(lock, fcntl.LOCK_EX)  # as the running client holds it
            self.assertIs(self.document()["client_running"], True)

    def test_messages_of_the_readers_go_to_stderr(self):
        self.write("client_state.xml", STATE.replace(
            "</client_state>", "<result><name>stray_0</name><wu_name>nobody</wu_name></result>"
            "</client_state>"))
        (self.dir / "slots/12/state.sah").unlink()
        status, out, err = run_json(["--json", "-d", str(self.dir)])
        self.assertEqual(status, 0)
        self.assertEqual(err, "we seem to have a problem\n"
                              f"Cannot open {self.dir}/slots/12/state.sah\n")
        doc = parse_strictly(self, out)
        self.assertEqual(len(doc["workunits"]), 4)
        self.assertEqual(doc["summary"]["in_progress"], 0)

    def test_failures_leave_stdout_empty(self):
        cases = [(["-d", str(self.dir / "nowhere")], NOT_PARSED)]
        broken = self.dir / "broken"
        broken.mkdir()
        (broken / "client_state.xml").write_text("<client_state><workunit>")
        cases.append((["-d", str(broken)], NOT_PARSED))
        for args, err_expected in cases:
            self.assertEqual(run_json(["--json", *args]), (1, b"", err_expected), args)

    @unittest.skipIf(usual_dirs_hold_state(), "this machine has a BOINC data directory")
    def test_no_data_directory_is_told_on_stderr(self):
        empty = self.dir / "empty"
        empty.mkdir()
        status, out, err = run_json(["--json"], cwd=empty)
        self.assertEqual((status, out), (1, b""))
        self.assertEqual(err, "ERROR NO DIRECTORY SPECIFIED\n"
                              f"Usage: {BINARY} -d /your/dir/to/boinc\n{BINARY} -h for full help\n")

    def test_nothing_to_show_is_an_empty_list(self):
        for state in ("<client_state/>",
                      "<client_state><workunit><app_name>a</app_name></workunit>"
                      "<workunit><name>second</name></workunit></client_state>"):
            self.write("client_state.xml", state)
            doc = self.document()
            self.assertEqual(doc["workunits"], [])
            self.assertEqual(doc["summary"], {"ready": 0, "finished": 0, "in_progress": 0})

    def test_version_and_help_are_unchanged(self):
        self.assertEqual(run(["--json", "-v"]), (0, "tovrik version 2.02\n", ""))
        status, out, err = run(["--json", "-x"])
        self.assertEqual(status, 2)
        self.assertTrue(out.startswith("tovrik - command line view of boinc files."))
        # --json takes no value.
        self.assertEqual(run(["--json=yes", "-d", str(self.dir)])[0], 2)


class HostileNames(DataDirTest):
    # (bytes in the state file, the name read back). Raw control characters, C1 and
    # bidirectional controls and bytes that are not UTF-8 are mended to U+FFFD on reading; the
    # rest must pass through JSON whole.
    CASES = [
        (b'quote"and\\back', 'quote"and\\back'),
        (b"tab&#9;newline&#10;return&#13;end", "tab\tnewline\nreturn\rend"),
        (b"ctl\x01\x1b[31mred", "ctl\ufffd\ufffd[31mred"),
        (b"latin1 \xe9t\xe9 \xff", "latin1 \ufffdt\ufffd \ufffd"),
        (b"cut \xe2\x82", "cut \ufffd\ufffd"),
        (b"&lt;/script&gt; &amp; stray & amp", "</script> & stray & amp"),
        ("sep\u2028para\u2029 \u202eevil \U0001f600".encode(), "sep\u2028para\u2029 \ufffdevil \U0001f600"),
        (b'{"json": [1, 2]}, "x": null', '{"json": [1, 2]}, "x": null'),
        (b"long_" + b"n" * 20000, "long_" + "n" * 20000),
    ]

    def setUp(self):
        super().setUp()
        workunits, results, tasks = [], [], []
        for i, (raw, _) in enumerate(self.CASES):
            workunits.append(b"<workunit><name>" + raw + b"</name><app_name>" + raw +
                             b"</app_name><version_num>1</version_num></workunit>\n")
            results.append(b"<result><name>" + raw + b"_r</name><state>2</state><wu_name>" + raw +
                           b"</wu_name><report_deadline>1797693325</report_deadline></result>\n")
            tasks.append(b"<active_task><result_name>" + raw + b"_r</result_name><slot>%d</slot>"
                         b"<checkpoint_cpu_time>60</checkpoint_cpu_time></active_task>\n" % i)
            self.write(f"slots/{i}/state.sah", "<prog>0.50000000</prog>\n")
        self.write("client_state.xml", b"<client_state>\n" + b"".join(workunits) +
                   b"".join(results) + b"<active_task_set>\n" + b"".join(tasks) +
                   b"</active_task_set>\n</client_state>\n")

    def test_names_survive_as_valid_json(self):
        for args in ([], ["-p"]):
            status, out, err = run_json(["--json", "-d", str(self.dir), *args])
            self.assertEqual((status, err), (0, ""))
            doc = parse_strictly(self, out)
            expected = [name for _, name in self.CASES]
            self.assertEqual([w["name"] for w in doc["workunits"]], expected)
            self.assertEqual([w["application"] for w in doc["workunits"]], expected)
            self.assertEqual([w["result_name"] for w in doc["workunits"]],
                             [name + "_r" for name in expected])
            self.assertEqual(doc["summary"]["in_progress"], len(self.CASES))

    @unittest.skipUnless(JQ, "jq is not installed")
    def test_jq_reads_the_names(self):
        status, out, _ = run_json(["--json", "-d", str(self.dir)])
        self.assertEqual(status, 0)
        names = subprocess.run([JQ, "-c", "[.workunits[].name]"], input=out, capture_output=True,
                               check=True).stdout
        self.assertEqual(json.loads(names), [name for _, name in self.CASES])


class RealCaptures(unittest.TestCase):
    """The document and the text report of the same real client captures agree."""

    def test_same_workunits_and_counts_as_the_report(self):
        captures = sorted(p for p in REAL_CAPTURES.iterdir() if (p / "client_state.xml").exists())
        self.assertTrue(captures)
        states = {"Ready": "ready", "Finished": "finished", "In Progress": "in_progress"}
        for capture in captures:
            for args in ([], ["-p"]):
                status, out, err = run_json(["--json", "-d", str(capture), *args])
                self.assertEqual(status, 0, (capture, err))
                doc = parse_strictly(self, out)
                status, text, _ = run(["-s", "-d", str(capture), *args])
                self.assertEqual(status, 0)
                report = re.findall(r"^Name +: (.*)\n(?:.*\n){2}State +: (.*)$", text, re.M)
                self.assertEqual([(w["name"], w["counted_as"]) for w in doc["workunits"]],
                                 [(name, states.get(state)) for name, state in report], capture)
                counts = re.findall(r"^Total number of wu's (Ready|Finished|In Progress) (\d+)$",
                                    text, re.M)
                self.assertEqual(doc["summary"],
                                 {states[label]: int(n) for label, n in counts}, capture)
                for workunit in doc["workunits"]:
                    self.assertEqual(workunit["slot"] is None, not workunit["in_progress"])


if __name__ == "__main__":
    unittest.main()
