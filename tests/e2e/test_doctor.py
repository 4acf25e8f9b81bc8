# SPDX-License-Identifier: GPL-3.0-or-later
"""tovrik --doctor as a user or a monitoring script runs it: data directories written here,
a client that runs (its lockfile held by this process) or has stopped, text, JSON, metrics
and the exit status."""
import fcntl
import json
import os
import shutil
import subprocess
import time
import unittest

from tovrik_run import DataDirTest, run

NOW = int(time.time())
PROMTOOL = shutil.which("promtool")


def state(projects, files="", modes=(2, 2, 2)):
    return """<client_state>
<host_info><domain_name>testhost</domain_name><p_ncpus>4</p_ncpus></host_info>
<time_stats><on_frac>1</on_frac><active_frac>1</active_frac></time_stats>
%s%s<user_run_request>%d</user_run_request>
<user_gpu_request>%d</user_gpu_request>
<user_network_request>%d</user_network_request>
</client_state>
""" % (projects, files, *modes)


def project(name, extra="", last_rpc=NOW - 3600):
    return """<project>
    <master_url>http://%s.example/</master_url>
    <project_name>%s</project_name>
    <last_rpc_time>%d</last_rpc_time>
    %s
</project>
""" % (name.lower().replace(" ", ""), name, last_rpc, extra)


PENDING_UPLOAD = """<file>
    <name>alpha_result_r1</name>
    <nbytes>2048</nbytes>
    <status>1</status>
    <persistent_file_xfer>
        <num_retries>4</num_retries>
        <first_request_time>%d</first_request_time>
        <next_request_time>%d</next_request_time>
        <is_upload>1</is_upload>
    </persistent_file_xfer>
</file>
""" % (NOW - 5 * 3600, NOW + 600)


class Doctor(DataDirTest):
    def setUp(self):
        super().setUp()
        self.lock = None

    def tearDown(self):
        if self.lock:
            self.lock.close()
        super().tearDown()

    def client_runs(self):
        self.lock = open(self.dir / "lockfile", "w")
        fcntl.lockf(self.lock, fcntl.LOCK_EX | fcntl.LOCK_NB)

    def doctor(self, *extra):
        return run(["--doctor", "--log-source", "file", "-d", str(self.dir), *extra])

    def test_a_healthy_host_says_so_and_exits_0(self):
        self.write("client_state.xml", state(project("Alpha")))
        self.client_runs()
        self.assertEqual(self.doctor(), (0, "No problems found\n", ""))
        status, out, _ = self.doctor("--json")
        self.assertEqual((status, json.loads(out)), (0, {"status": 0, "findings": []}))

    def test_warnings_only_exit_1(self):
        self.write("client_state.xml",
                   state(project("Alpha", "<dont_request_more_work/>") + project("Beta Grid")))
        self.client_runs()
        status, out, err = self.doctor()
        self.assertEqual((status, err), (1, ""))
        self.assertEqual(out.splitlines(), [
            "WARNING  Alpha is set to get no new tasks.",
            "         - no new tasks (state file); 0 unfinished tasks",
            "         fix: tovrik project allow-new-tasks Alpha",
        ])

    def test_several_problems_in_order_with_evidence_and_fix(self):
        # A stopped client (the lockfile no one holds), the network never, the only project
        # set to no new tasks, an upload pending for five hours whose error the log tells.
        self.write("client_state.xml",
                   state(project("Alpha", "<dont_request_more_work/>"), PENDING_UPLOAD, (2, 2, 3)))
        self.write("lockfile", "")
        stamp = time.strftime("%d-%b-%Y %H:%M:%S", time.localtime(NOW - 600))
        self.write("stdoutdae.txt",
                   "%s [Alpha] Temporarily failed upload of alpha_result_r1: connect() failed\n" % stamp)
        status, out, err = self.doctor()
        self.assertEqual((status, err), (2, ""))
        heads = [line for line in out.splitlines() if line and not line.startswith(" ")]
        self.assertEqual(heads, [
            "PROBLEM  The BOINC client is not running: no task is being worked on.",
            "PROBLEM  Network activity is set to never. No task is fetched, uploaded or reported.",
            "PROBLEM  No project will get new work: each is suspended, set to no new tasks, ended "
            "or to be removed.",
            "WARNING  Alpha is set to get no new tasks.",
            "WARNING  1 upload of Alpha pending for over an hour.",
        ])
        self.assertIn("         fix: tovrik mode network auto\n", out)
        self.assertIn("         fix: tovrik transfer retry --project Alpha\n", out)
        self.assertIn("[Alpha] Temporarily failed upload of alpha_result_r1: connect() failed", out)
        status, out, _ = self.doctor("--json")
        document = json.loads(out)
        self.assertEqual(status, 2)
        self.assertEqual(document["status"], 2)
        self.assertEqual([f["severity"] for f in document["findings"]],
                         ["problem", "problem", "problem", "warning", "warning"])
        self.assertEqual(document["findings"][4]["subject"], "transfer")

    def test_a_broken_preference_file_is_named_with_the_setting_likely_lost(self):
        self.write("client_state.xml", state(project("Alpha")))
        self.write("global_prefs_override.xml",
                   "<global_preferences>\n<cpu_usage_limit>50</cpu_usage_limit\n"
                   "<disk_max_used_gb>2</disk_max_used_gb>\n</global_preferences>\n")
        self.client_runs()
        status, out, _ = self.doctor()
        self.assertEqual(status, 1)
        self.assertIn("WARNING  The local preference file is not well-formed", out)
        self.assertIn("- global_prefs_override.xml, line 3", out)
        self.assertIn("- setting likely lost: disk_max_used_gb", out)

    def test_an_unreadable_data_directory_is_status_3(self):
        status, out, err = self.doctor()  # no state file
        self.assertEqual((status, out), (3, ""))
        self.assertIn("could not read the state file", err)
        self.write("client_state.xml", "<client_state><project>")
        self.assertEqual(self.doctor()[0], 3)
        self.assertEqual(run(["--doctor", "-d", str(self.dir / "none")])[0], 3)

    def test_bad_input_never_crashes(self):
        # Times in the future, a missing log, no lockfile, odd numbers.
        self.write("client_state.xml", state(
            project("Alpha", "<nrpc_failures>99999999999</nrpc_failures>", last_rpc=NOW + 10**9),
            PENDING_UPLOAD.replace("<status>1</status>", "<status>-161</status>")))
        self.write("job_log_alpha.example.txt", "garbage\n%d ue 1 ct 1 fe 1 nm x et 1 es 197\n" % NOW)
        self.write("global_prefs.xml", "\x00\xff<<<")
        status, out, err = self.doctor()
        self.assertEqual(status, 2)
        self.assertIn("failed for good", out)
        self.assertIn("project preference file is not well-formed", out)

    def test_metrics_gain_one_gauge_per_severity(self):
        self.write("client_state.xml",
                   state(project("Alpha", "<dont_request_more_work/>") + project("Beta")))
        self.client_runs()
        status, out, _ = run(["--metrics", "--log-source", "file", "-d", str(self.dir)])
        self.assertEqual(status, 0)
        for line in ('tovrik_doctor_findings{severity="problem"} 0',
                     'tovrik_doctor_findings{severity="warning"} 1',
                     'tovrik_doctor_findings{severity="note"} 0'):
            self.assertIn(line + "\n", out)
        if PROMTOOL:
            checked = subprocess.run([PROMTOOL, "check", "metrics"], input=out.encode(),
                                     capture_output=True)
            self.assertEqual(checked.returncode, 0, checked.stderr.decode() + checked.stdout.decode())


if __name__ == "__main__":
    unittest.main()
