# SPDX-License-Identifier: GPL-3.0-or-later
"""--projects, --transfers and --host as a user runs them: on a data directory with a stopped
client (no lockfile), piped, as JSON, with preference files and a disk to measure."""
import json
import os
import unittest

from tovrik_run import DataDirTest, run

STATE = """<client_state>
<host_info>
    <domain_name>testhost</domain_name>
    <p_ncpus>4</p_ncpus>
    <p_vendor>GenuineIntel</p_vendor>
    <p_model>Test CPU</p_model>
    <m_nbytes>8589934592</m_nbytes>
    <m_swap>1073741824</m_swap>
    <os_name>Linux</os_name>
    <os_version>6.1</os_version>
</host_info>
<project>
    <master_url>http://alpha.example/</master_url>
    <project_name>Alpha</project_name>
    <user_name>alice</user_name>
    <team_name>Team A</team_name>
    <user_total_credit>1234567.4</user_total_credit>
    <user_expavg_credit>42.126</user_expavg_credit>
    <resource_share>100</resource_share>
    <nrpc_failures>3</nrpc_failures>
    <min_rpc_time>4000000000</min_rpc_time>
    <sched_rpc_pending>1</sched_rpc_pending>
    <dont_request_more_work/>
</project>
<file>
    <name>alpha_result_r1</name>
    <nbytes>2048</nbytes>
    <status>1</status>
    <persistent_file_xfer>
        <num_retries>4</num_retries>
        <first_request_time>1700000000</first_request_time>
        <next_request_time>4000003723</next_request_time>
        <time_so_far>61</time_so_far>
        <last_bytes_xferred>512</last_bytes_xferred>
        <is_upload>1</is_upload>
    </persistent_file_xfer>
</file>
<project>
    <master_url>http://beta.example/</master_url>
    <resource_share>50</resource_share>
</project>
<user_network_request>3</user_network_request>
<core_client_major_version>7</core_client_major_version>
<core_client_minor_version>20</core_client_minor_version>
<core_client_release>5</core_client_release>
</client_state>
"""


class HostViews(DataDirTest):
    def setUp(self):
        super().setUp()
        self.write("client_state.xml", STATE)

    def test_projects_piped_whole(self):
        status, out, err = run(["--projects", "-s", "-d", str(self.dir)])
        self.assertEqual((status, err), (0, ""))
        self.assertEqual(out.splitlines(), [
            "Project       Account  Team       Credit  Average         Share  Tasks  Status",
            "Alpha         alice    Team A  1,234,567    42.13  100 (66.67%)  0      Won't get new "
            "tasks, Scheduler request pending, Requested by user, backed off after 3 failures",
            "beta.example  -        -               0     0.00   50 (33.33%)  0      -",
            "",
            "Projects: 2",
            "Credit: 1,234,567 total, 42.13 average",
            "Tasks: 0, 0 running",
        ])

    def test_transfers_text_and_json(self):
        status, out, err = run(["--transfers", "-d", str(self.dir)])
        self.assertEqual((status, err), (0, ""))
        self.assertIn("Upload: retry in ", out)
        self.assertIn("alpha_result_r1  upload       25.00%  0.50/2.00 KiB  00:01:01  4", out)
        status, out, err = run(["--transfers", "--json", "-d", str(self.dir)])
        self.assertEqual((status, err), (0, ""))
        document = json.loads(out)
        self.assertIs(document["client_running"], None)  # no lockfile
        self.assertEqual(document["network_mode"], "never")
        [transfer] = document["transfers"]
        self.assertEqual((transfer["project"], transfer["direction"], transfer["state"],
                          transfer["num_retries"], transfer["bytes_done"]),
                         ("Alpha", "upload", "retry", 4, 512))

    def test_host_measures_the_disk_and_reads_the_preferences(self):
        self.write("projects/alpha.example/big", "x" * 100000)
        self.write("global_prefs.xml", "<global_preferences><disk_max_used_gb>2"
                                       "</disk_max_used_gb></global_preferences>")
        self.write("global_prefs_override.xml",
                   "junk\n<global_preferences><disk_max_used_pct>10</disk_max_used_pct\n"
                   "<disk_min_free_gb>1</disk_min_free_gb></global_preferences>")
        status, out, err = run(["--host", "--json", "-d", str(self.dir)])
        self.assertEqual(status, 0)
        self.assertEqual(err, f"tovrik: {self.dir}/global_prefs_override.xml is not well-formed: "
                              "read as the client reads it\n")
        document = json.loads(out)
        disk = document["disk"]
        # The override's broken end tag swallowed the start of the element after it: its value
        # stands, the next one is lost (the default minimum stays), the global file's limit too.
        self.assertEqual(disk["preferences"]["disk_max_used_gb"], 2)
        self.assertEqual(disk["preferences"]["disk_max_used_pct"], 10)
        self.assertEqual(disk["preferences"]["disk_min_free_gb"], 0.1)
        blocks = os.stat(self.dir / "projects/alpha.example/big").st_blocks * 512
        self.assertEqual(disk["projects"][0], {"name": "Alpha", "master_url": "http://alpha.example/",
                                               "bytes": blocks})
        stat = os.statvfs(self.dir)
        self.assertEqual(disk["total"], stat.f_frsize * stat.f_blocks)
        self.assertEqual(document["host"]["p_ncpus"], 4)
        self.assertEqual(document["client"]["version"], "7.20.5")
        status, out, err = run(["--host", "-d", str(self.dir)])
        self.assertEqual(status, 0)
        self.assertIn("CPU                           4 \u00d7 Test CPU (GenuineIntel)\n", out)
        self.assertIn("Run modes                     CPU auto, GPU auto, network never\n", out)

    def test_help_names_the_views(self):
        status, out, _ = run(["-h"])
        self.assertEqual(status, 0)
        for option in ("--projects", "--transfers", "--host"):
            self.assertIn("\t " + option + " \t", out)


if __name__ == "__main__":
    unittest.main()
