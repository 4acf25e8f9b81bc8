# SPDX-License-Identifier: GPL-3.0-or-later
"""The command line, the data directory and the printed report, through the real binary."""

import os
import re
import shutil
import time
import unittest
from pathlib import Path

from tovrik_run import BINARY, DataDirTest, run, usual_dirs_hold_state

REPO = Path(__file__).resolve().parents[2]
NOT_PARSED = ("Document not parsed successfully.\n"
              "Check that you entered the correct directory for boinc\n")
CLASSIC_HELP = ("tovrik - command line view of boinc files. Written by Orvanti\n\n"
        "Arguments:\n"
        "\t -d /your/boinc/dir - Tell program where your boinc directories are.\n"
        "\t\t\t As an alternative use the BOINCDIR environment variable\n"
        "\t\t\tor just put executable in your boinc directory.\n"
        "\t -p \t only show work unit in progress\n"
        "\t -s \t Shows summary info of all wu's on system\n"
        "\t -w \t Shows a continous display of inprogress workunits\n"
        "\t -v \t display version info\n"
        "\t -h \t display this help file\n")
# Options added since the classic ones, each on a line of its own after them.
LATER_OPTIONS = ("--json", "-t", "--sort KEY", "--project TEXT", "--interval SECONDS",
                 "--metrics", "--output FILE", "--history", "--days N", "--log", "-n N", "--follow",
                 "--since TIME, --until TIME", "--grep TEXT", "--general",
                 "--log-source auto|file|journal", "--unit NAME",
                 "--journal-dir DIR, --journal-file FILE", "--credit", "--chart-height N",
                 "--notices", "--projects", "--transfers", "--host",
                 "task suspend|resume|abort NAME...", "--status S",
                 "project update|suspend|resume|no-new-tasks|allow-new-tasks PROJECT...",
                 "transfer retry [FILE...]", "mode [cpu|gpu|network always|auto|never|restore]",
                 "--for DURATION", "--yes", "--port N", "--password-file FILE", "--doctor")

STATE = """<client_state>
<project><master_url>http://p/</master_url></project>
<workunit><name>running_wu_with_a_name_well_over_forty_characters</name><app_name>setiathome_v8</app_name><version_num>800</version_num></workunit>
<workunit><name>done_wu</name><app_name>einstein_O3</app_name><version_num>105</version_num></workunit>
<workunit><name>queued_wu</name><app_name>milkyway</app_name><version_num>186</version_num></workunit>
<workunit><name>aborted_wu</name><app_name>milkyway</app_name><version_num>186</version_num></workunit>
<result><name>running_wu_0</name><final_cpu_time>0.000000</final_cpu_time><state>2</state>
  <wu_name>running_wu_with_a_name_well_over_forty_characters</wu_name><report_deadline>1797693325.000000</report_deadline></result>
<result><name>done_wu_1</name><final_cpu_time>3725.500000</final_cpu_time><state>5</state>
  <wu_name>done_wu</wu_name><report_deadline>1797000000.000000</report_deadline></result>
<result><name>queued_wu_0</name><state>2</state><wu_name>queued_wu</wu_name><report_deadline>1797100000.000000</report_deadline></result>
<result><name>aborted_wu_0</name><state>6</state><wu_name>aborted_wu</wu_name><report_deadline>1797200000.000000</report_deadline></result>
<active_task_set>
<active_task><result_name>running_wu_0</result_name><slot>12</slot><checkpoint_cpu_time>600.000000</checkpoint_cpu_time></active_task>
</active_task_set>
</client_state>
"""


class CommandLine(unittest.TestCase):
    def test_version_wins_over_everything(self):
        for args in (["-v"], ["--version"], ["-v", "-h"], ["-h", "-v"], ["-v", "-d", "/x", "-w"],
                     ["--vers"]):
            self.assertEqual(run(args), (0, "tovrik version 2.02\n", ""), args)
        status, out, err = run(["-x", "-v"])
        self.assertEqual((status, out), (0, "tovrik version 2.02\n"))
        self.assertIn("-- 'x'", err)

    def test_help_asked_for_or_after_a_refused_option(self):
        status, help_text, err = run(["-h"])
        self.assertEqual((status, err), (0, ""))
        self.assertTrue(help_text.startswith(CLASSIC_HELP), help_text)
        added = help_text[len(CLASSIC_HELP):].splitlines()
        starts = [line.split(" \t")[0].strip() for line in added if not line.startswith("\t\t")]
        self.assertEqual(starts, list(LATER_OPTIONS))
        self.assertEqual(run(["--help", "operand"]), (0, help_text, ""))
        for args, says in ((["-x"], "-- 'x'"), (["-d"], "-- 'd'"), (["--boincdir"], "boincdir"),
                           (["--summary=1"], "summary"), (["--sort", "size"], "'size' for --sort"),
                           (["--interval", "0"], "'0' for --interval"),
                           (["--interval=3601"], "'3601' for --interval"),
                           (["--days", "7x"], "'7x' for --days"), (["--days", "3651"], "--days"),
                           (["--port", "0"], "'0' for --port"), (["--for", "1h30"], "'1h30' for --for"),
                           (["--for", "31d"], "'31d' for --for")):
            status, out, err = run(args)
            self.assertEqual((status, out), (2, help_text), args)
            self.assertIn(says, err, args)

    @unittest.skipIf(usual_dirs_hold_state(), "this machine has a BOINC data directory")
    def test_no_data_directory(self):
        empty = DataDirTest()
        empty.setUp()
        try:
            status, out, err = run([], cwd=empty.dir)
            self.assertEqual(status, 1)
            self.assertEqual(out, "ERROR NO DIRECTORY SPECIFIED\n"
                                  f"Usage: {BINARY} -d /your/dir/to/boinc\n{BINARY} -h for full help\n")
            self.assertEqual(err, "")
            # An empty -d counts as none.
            self.assertEqual(run(["-d", ""], cwd=empty.dir)[0], 1)
        finally:
            empty.tearDown()


class DataDirectory(DataDirTest):
    def setUp(self):
        super().setUp()
        self.write("client_state.xml", STATE)
        self.write("slots/12/state.sah", "<prog>0.25000000</prog>\n")

    def names(self, out):
        return re.findall(r"^Name +: (.*)$", out, re.M)

    def test_sources_in_order(self):
        elsewhere = DataDirTest()
        elsewhere.setUp()
        try:
            for args, cwd, env in (
                    (["-d", str(self.dir)], elsewhere.dir, {"BOINCDIR": str(elsewhere.dir)}),
                    (["--boincdir=" + str(self.dir) + "/"], elsewhere.dir, {}),
                    (["--boinc", str(self.dir)], elsewhere.dir, {}),
                    (["-d", "/nonexistent", "-d", str(self.dir)], elsewhere.dir, {}),
                    ([], elsewhere.dir, {"BOINCDIR": str(self.dir)}),
                    ([], self.dir, {})):
                status, out, err = run(args, cwd=cwd, env_extra=env, drop_boincdir=True)
                self.assertEqual(status, 0, (args, env, err))
                self.assertEqual(len(self.names(out)), 4, (args, env))
            # BOINCDIR set but empty wins over the current directory: "/client_state.xml".
            if not Path("/client_state.xml").exists():
                self.assertEqual(run([], cwd=self.dir, env_extra={"BOINCDIR": ""}),
                                 (1, "", NOT_PARSED))
        finally:
            elsewhere.tearDown()

    def test_missing_or_broken_state_file(self):
        self.assertEqual(run(["-d", str(self.dir / "nowhere")]), (1, "", NOT_PARSED))
        self.write("client_state.xml", "<client_state><workunit>")
        self.assertEqual(run(["-d", str(self.dir)]), (1, "", NOT_PARSED))
        self.write("client_state.xml", "<client_state/>")
        self.assertEqual(run(["-d", str(self.dir), "-s"]), (0, "", ""))

    def test_full_listing_with_summary(self):
        before = int(time.time())
        status, out, err = run(["-s", "-d", str(self.dir)])
        after = int(time.time())
        self.assertEqual((status, err), (0, ""))
        completion = re.search(r"^Est. Completion Time : (.*)$", out, re.M).group(1)
        started = time.strptime(completion, "%a %b %d %H:%M:%S UTC %Y")
        seconds = int(time.mktime(started)) - time.timezone
        self.assertTrue(before + 1800 <= seconds <= after + 1800, completion)
        self.assertEqual(out.replace(completion, "<completion>"), """
Name                 : running_wu_with_a_name_well_over_forty_characters
Application          : setiathome_v8
App Version          : 800
State                : In Progress
Progress             : 25.00%
Wu Started           : Thu Jan 01 00:00:00 UTC 1970
Est. Time Remaining  : 0:30:00
Est. Completion Time : <completion>
Report Deadline      : Sat Dec 19 15:15:25 UTC 2026

Name                 : done_wu
Application          : einstein_O3
App Version          : 105
State                : Finished
Progress             : 100.00
Final cpu            : 3725.500000
Report Deadline      : Fri Dec 11 14:40:00 UTC 2026

Name                 : queued_wu
Application          : milkyway
App Version          : 186
State                : Ready
Report Deadline      : Sat Dec 12 18:26:40 UTC 2026

Name                 : aborted_wu
Application          : milkyway
App Version          : 186
State                : 6
Progress             : 0.00
Final cpu            : 0.000000
Report Deadline      : Sun Dec 13 22:13:20 UTC 2026

-------------------------------
Summary info
Total number of wu's Ready 1
Total number of wu's Finished 1
Total number of wu's In Progress 1
-------------------------------
""")

    def test_in_progress_view_and_start_time(self):
        self.write("slots/12/work_unit.sah", "x", mtime=1797080000)
        status, out, err = run(["-p", "-d", str(self.dir)])
        self.assertEqual((status, err), (0, ""))
        self.assertEqual(self.names(out), ["running_wu_with_a_name_well_over_forty_characters"])
        self.assertIn("Wu Started           : Sat Dec 12 12:53:20 UTC 2026\n", out)

    def test_missing_slot_file_is_reported_on_stderr(self):
        (self.dir / "slots/12/state.sah").unlink()
        status, out, err = run(["-p", "-s", "-d", str(self.dir)])
        self.assertEqual(status, 0)
        self.assertEqual(err, f"Cannot open {self.dir}/slots/12/state.sah\n")
        self.assertIn("Total number of wu's In Progress 0\n", out)

    def test_stopped_client_is_mentioned_after_the_report(self):
        self.write("lockfile", "")
        status, out, err = run(["-d", str(self.dir)])
        self.assertEqual(status, 0)
        self.assertIn("not running", err)
        self.assertEqual(len(err.splitlines()), 1)
        self.assertEqual(len(self.names(out)), 4)

    def test_half_written_state_file_falls_back_to_the_clients_copies(self):
        shutil.move(self.dir / "client_state.xml", self.dir / "client_state_prev.xml")
        self.write("client_state.xml", STATE[:200])
        status, out, err = run(["-d", str(self.dir)])
        self.assertEqual((status, err), (0, ""))
        self.assertEqual(len(self.names(out)), 4)


class ShippedData(unittest.TestCase):
    def test_sample_directory(self):
        status, out, err = run(["-s", "-d", str(REPO / "examples/boinc-data")])
        self.assertEqual((status, err), (0, ""))
        self.assertIn("Total number of wu's In Progress 3\n", out)

    def test_real_client_captures(self):
        for capture, running in (("running3", 3), ("queued-suspended", 4)):
            status, out, err = run(["-p", "-s", "-d", str(REPO / "tests/fixtures/real-client" / capture)])
            self.assertEqual((status, err), (0, ""), capture)
            self.assertIn(f"Total number of wu's In Progress {running}\n", out)
            self.assertNotIn("1970", out)


if __name__ == "__main__":
    unittest.main()
