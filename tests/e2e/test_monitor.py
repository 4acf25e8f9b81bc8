# SPDX-License-Identifier: GPL-3.0-or-later
"""The live monitor (tovrik -w) in a real terminal: tmux windows driven with keys and signals."""

import fcntl
import re
import shlex
import shutil
import subprocess
import time
import unittest
from collections import namedtuple
from pathlib import Path

from tovrik_run import BINARY, DataDirTest

TITLE = "The current status of in progress workunits"
PROMPT = "Press q to exit"
PROBLEM = ("Problem displaying current workunit",
           "This may clear in a little while so either wait or quit and try again later.")
STARTED = 1700000000  # work_unit.sah's modification time: Tue Nov 14 22:13:20 UTC 2023
DEADLINE = 1900000000  # Sun Mar 17 17:46:40 UTC 2030
WAIT = 15  # seconds a screen may take to show what a test waits for (sanitizer builds are slow)

# Runs tovrik in the pane (the binary, the data directory, then its options, -w unless given)
# and then says how it ended, keeping the pane open to be read.
RUNNER = """saved=$(stty -g)
binary=$1 dir=$2
shift 2
TZ=UTC "$binary" "${@:--w}" -d "$dir"
status=$?
[ "$(stty -g)" = "$saved" ] && echo "TERMINAL RESTORED"
echo "EXIT=$status"
exec sleep 600
"""

Task = namedtuple("Task", "name slot fraction cpu deadline", defaults=(3725.9, DEADLINE))

SGR = re.compile(r"\x1b\[([0-9;]*)m")


def block_top(entry):
    return 2 + 12 * entry


def styles(escaped):
    """For each row of a capture-pane -e screen: (foreground colour, reverse video) in effect at
    its first visible character, or None for an empty row. Attributes carry from row to row."""
    fg, reverse, result = None, False, []
    for line in escaped.splitlines():
        first, pos = None, 0
        for match in list(SGR.finditer(line)) + [None]:
            end = match.start() if match else len(line)
            if first is None and line[pos:end].strip():
                first = (fg, reverse)
            if not match:
                break
            codes = [int(c) if c else 0 for c in match.group(1).split(";")]
            i = 0
            while i < len(codes):
                code = codes[i]
                if code == 0:
                    fg, reverse = None, False
                elif code == 7:
                    reverse = True
                elif code == 27:
                    reverse = False
                elif 30 <= code <= 37:
                    fg = code - 30
                elif code == 39:
                    fg = None
                elif code in (38, 48):  # extended colours: skip their arguments
                    i += 2 if codes[i + 1:i + 2] == [5] else 4
                i += 1
            pos = match.end()
        result.append(first)
    return result


class Pane:
    """A detached tmux session of its own server, running tovrik through RUNNER with the options
    and the environment variables given."""

    def __init__(self, test, width, height, options=(), env=None):
        self.socket = "tovrik-monitor-%d-%d" % (id(self), time.monotonic_ns())
        runner = test.write("run.sh", RUNNER)
        settings = ["%s=%s" % item for item in (env or {}).items()]
        self.tmux("new-session", "-d", "-s", "mon", "-x", str(width), "-y", str(height),
                  shlex.join(["env", *settings, "bash", str(runner), BINARY, str(test.dir),
                              *options]))
        self.socket_path = self.tmux("display-message", "-p", "#{socket_path}").strip()
        test.panes.append(self)

    def close(self):
        self.tmux("kill-server", check=False)
        if self.socket_path:
            Path(self.socket_path).unlink(missing_ok=True)

    def tmux(self, *args, check=True):
        return subprocess.run(["tmux", "-f", "/dev/null", "-L", self.socket, *args],
                              capture_output=True, text=True, check=check, timeout=10).stdout

    def rows(self, joined=False):
        """The screen's rows; joined: a line the terminal wrapped as one row."""
        if joined:
            return [row.rstrip() for row in
                    self.tmux("capture-pane", "-p", "-J", "-t", "mon").splitlines()]
        return self.tmux("capture-pane", "-p", "-t", "mon").splitlines()

    def escaped(self):
        return self.tmux("capture-pane", "-p", "-e", "-t", "mon")

    def keys(self, *keys):
        self.tmux("send-keys", "-t", "mon", *keys)

    def resize(self, width, height):
        self.tmux("resize-window", "-t", "mon", "-x", str(width), "-y", str(height))

    def alternate_screen(self):
        return self.tmux("display-message", "-p", "-t", "mon", "#{alternate_on}").strip() == "1"

    def tovrik_pid(self):
        shell = self.tmux("display-message", "-p", "-t", "mon", "#{pane_pid}").strip()
        return int(subprocess.run(["pgrep", "-P", shell], capture_output=True, text=True,
                                  check=True).stdout.split()[0])

    def wait(self, test, predicate, what, joined=False):
        """Polls the screen until predicate(rows) holds on a screen that holds still; returns
        the rows. The terminal takes a redraw in pieces, and a capture can fall between them:
        the top rows new, those below still the last screen's."""
        deadline = time.monotonic() + WAIT
        while True:
            rows = self.rows(joined)
            if predicate(rows):
                time.sleep(0.05)
                if self.rows(joined) == rows:
                    return rows
            if time.monotonic() > deadline:
                test.fail("the screen never showed %s:\n%s" % (what, "\n".join(rows)))
            time.sleep(0.05)

    def wait_row(self, test, row, text):
        return self.wait(test, lambda rows: len(rows) > row and rows[row] == text,
                         "%r on row %d" % (text, row))

    def wait_end(self, test):
        """The exit status and whether the terminal modes came back as they were."""
        rows = self.wait(test, lambda rows: any(r.startswith("EXIT=") for r in rows), "an exit",
                         joined=True)
        status = int(next(r for r in rows if r.startswith("EXIT="))[5:])
        test.assertFalse([r for r in rows if "Sanitizer" in r or "runtime error" in r])
        return status, "TERMINAL RESTORED" in rows, rows


@unittest.skipUnless(shutil.which("tmux"), "tmux is not installed")
class Monitor(DataDirTest):
    def setUp(self):
        super().setUp()
        self.panes = []

    def tearDown(self):
        for pane in self.panes:  # before the data directory goes
            pane.close()
        super().tearDown()

    def write_data(self, tasks, version="800", workunit_before="", task_after=""):
        """A state file with the tasks running in list order, and their slots' files."""
        xml = ["<client_state>", workunit_before]
        xml += ["<workunit><name>%s</name><app_name>setiathome_v8</app_name>"
                "<version_num>%s</version_num></workunit>" % (t.name, version) for t in tasks]
        xml += ["<result><name>%s_0</name><wu_name>%s</wu_name><state>2</state>"
                "<report_deadline>%d</report_deadline></result>" % (t.name, t.name, t.deadline)
                for t in tasks]
        xml.append("<active_task_set>")
        xml += ["<active_task><result_name>%s_0</result_name><slot>%d</slot>"
                "<checkpoint_cpu_time>%s</checkpoint_cpu_time></active_task>"
                % (t.name, t.slot, t.cpu) for t in tasks]
        xml += [task_after, "</active_task_set>", "</client_state>", ""]
        self.write("client_state.xml", "\n".join(xml))
        for task in tasks:
            self.set_progress(task.slot, task.fraction)
            self.write("slots/%d/work_unit.sah" % task.slot, "<workunit/>\n", mtime=STARTED)

    def set_progress(self, slot, fraction):
        self.write("slots/%d/state.sah" % slot, "<ncfft>1</ncfft>\n<prog>%.8f</prog>\n" % fraction)

    def start(self, width=80, height=24):
        pane = Pane(self, width, height)
        pane.wait(self, lambda rows: rows and rows[0].startswith(TITLE), "the title")
        return pane

    def assert_block(self, rows, entry, task, version="800"):
        top = block_top(entry)
        expected = [
            "Name                 : " + task.name,
            "Application          : setiathome_v8",
            "App Version          : " + version,
            # The slot's number is read to its sixth character.
            "Progress             : %.2f%%" % (float(("%.8f" % task.fraction)[:6]) * 100),
            "Wu Started           : Tue Nov 14 22:13:20 UTC 2023",
        ]
        self.assertEqual(rows[top:top + 5], expected)
        self.assertRegex(rows[top + 5], r"^CPU Time             : \d+:\d\d:\d\d$")
        self.assertRegex(rows[top + 6], r"^Est\. Time Remaining  : \d+:\d\d:\d\d$")
        self.assertRegex(rows[top + 7],
                         r"^Est\. Completion Time : \w{3} \w{3} \d\d \d\d:\d\d:\d\d UTC \d{4}$")
        self.assertEqual(rows[top + 8], "Report Deadline      : Sun Mar 17 17:46:40 UTC 2030")

    def test_title_and_blocks_stand_on_their_rows(self):
        tasks = [Task("wu_first", 0, 0.25), Task("wu_second", 1, 0.5), Task("wu_third", 2, 0.75)]
        self.write_data(tasks)
        for width, height in ((80, 24), (100, 40)):
            with self.subTest(size="%dx%d" % (width, height)):
                pane = self.start(width, height)
                rows, style = pane.rows(), styles(pane.escaped())
                self.assertEqual(len(rows), height)
                self.assertTrue(style[0][1], "the title in reverse video")
                self.assertEqual(rows[1], "")
                self.assertEqual(rows[block_top(0) + 6], "Est. Time Remaining  : 3:06:17")
                self.assertEqual(rows[block_top(0) + 5], "CPU Time             : 1:02:05")
                shown = [x for x in range(3) if block_top(x) + 8 < height]
                self.assertEqual(len(shown), 2 if height == 24 else 3)
                for x in shown:
                    top = block_top(x)
                    self.assert_block(rows, x, tasks[x])
                    self.assertEqual(style[top:top + 9], [(6, False)] * 9, "cyan on black")
                    self.assertEqual(rows[top + 9:top + 11], ["", ""][:height - top - 9])
                    if top + 11 < height:
                        self.assertEqual(rows[top + 11], PROMPT)
                        self.assertNotEqual(style[top + 11], (6, False), "not in the block's colour")
                        self.assertFalse(style[top + 11][1])
                self.assertEqual([row[23:] for row in rows if row.startswith("Name ")],
                                 [tasks[x].name for x in shown])
                pane.keys("q")
                self.assertEqual(pane.wait_end(self)[:2], (0, True))

    def test_progress_is_read_again_at_every_pass(self):
        self.write_data([Task("wu_a", 0, 0.1), Task("wu_b", 1, 0.2)])
        pane = self.start()
        second = block_top(1) + 3
        for fraction, shown in ((0.345678, "34.56%"), (0.9, "90.00%")):
            self.set_progress(1, fraction)
            pane.keys("Space")
            rows = pane.wait_row(self, second, "Progress             : " + shown)
            self.assertEqual(rows[block_top(0) + 3], "Progress             : 10.00%")

    def test_r_and_the_third_pass_read_the_state_file_again(self):
        task = Task("wu_a", 0, 0.1)
        version_row, progress_row = block_top(0) + 2, block_top(0) + 3
        self.write_data([task])
        pane = self.start()
        self.write_data([task], version="801")
        pane.keys("r")
        pane.wait_row(self, version_row, "App Version          : 801")
        # The pass after r was the first of three: the next two keys only read the progress.
        self.write_data([task], version="802")
        for key, progress in (("Space", "11.00%"), ("x", "12.00%")):
            self.set_progress(0, float(progress[:-1]) / 100)
            pane.keys(key)
            rows = pane.wait_row(self, progress_row, "Progress             : " + progress)
            self.assertEqual(rows[version_row], "App Version          : 801")
        pane.keys("Space")
        pane.wait_row(self, version_row, "App Version          : 802")

    def test_q_ends_with_status_0_and_the_terminal_restored(self):
        self.write_data([Task("wu_a", 0, 0.1)])
        pane = self.start()
        self.assertTrue(pane.alternate_screen())
        pane.keys("q")
        status, restored, rows = pane.wait_end(self)
        self.assertEqual((status, restored), (0, True))
        self.assertFalse(pane.alternate_screen())
        self.assertNotIn(TITLE, rows)

    def test_signals_end_it_with_the_terminal_restored(self):
        self.write_data([Task("wu_a", 0, 0.1)])
        for signal, status in (("C-c", 130), ("TERM", 143), ("HUP", 129)):
            with self.subTest(signal=signal):
                pane = self.start()
                if signal == "C-c":
                    pane.keys("C-c")
                else:
                    subprocess.run(["kill", "-s", signal, str(pane.tovrik_pid())], check=True)
                self.assertEqual(pane.wait_end(self)[:2], (status, True))
                self.assertFalse(pane.alternate_screen())

    def test_problem_case_until_the_state_file_is_whole(self):
        task = Task("wu_a", 0, 0.1)
        cases = {
            "a workunit without a result comes first":
                dict(workunit_before="<workunit><name>wu_new</name></workunit>"),
            "an active task whose result is missing":
                dict(task_after="<active_task><result_name>gone</result_name><slot>1</slot>"
                                "</active_task>"),
        }
        self.set_progress(1, 0.5)
        for case, extra in cases.items():
            with self.subTest(case=case):
                self.write_data([task], **extra)
                pane = Pane(self, 80, 24)
                rows = pane.wait_row(self, 13, PROMPT)
                self.assertEqual(rows[10:14], [*PROBLEM, "", PROMPT])
                self.assertEqual(rows[0], TITLE)
                self.assertEqual(rows[1:10], [""] * 9)
                self.write_data([task])
                pane.keys("Space")  # the problem case's single pass ends: the file is read again
                pane.wait_row(self, block_top(0), "Name                 : wu_a")
                self.assertEqual(pane.rows()[10:12], ["Report Deadline      : "
                                                      "Sun Mar 17 17:46:40 UTC 2030", ""])
                pane.keys("q")
                self.assertEqual(pane.wait_end(self)[:2], (0, True))

    def test_each_task_shows_its_own_slots_progress(self):
        tasks = [Task("wu_in_slot_12", 12, 0.12), Task("wu_in_slot_0", 0, 0.05),
                 Task("wu_in_slot_2", 2, 0.222222)]
        self.write_data(tasks)
        self.set_progress(1, 0.99)  # a slot that no listed task runs in
        pane = self.start(100, 40)
        rows = pane.rows()
        for x, task in enumerate(tasks):
            self.assert_block(rows, x, task)
        self.set_progress(2, 0.6)
        pane.keys("Space")
        rows = pane.wait_row(self, block_top(2) + 3, "Progress             : 60.00%")
        self.assertEqual([rows[block_top(x) + 3][23:] for x in range(3)],
                         ["12.00%", "5.00%", "60.00%"])

    def test_title_says_when_the_client_is_not_running(self):
        self.write_data([Task("wu_a", 0, 0.1)])
        lockfile = self.write("lockfile", "")
        pane = self.start()  # an unlocked lockfile: the client has stopped
        pane.wait_row(self, 0, TITLE + "  (BOINC client not running)")
        with open(lockfile, "w") as lock:
            fcntl.lockf(lock, fcntl.LOCK_EX)  # as the running client holds it
            pane.keys("Space")
            pane.wait_row(self, 0, TITLE)

    def test_completion_after_the_deadline_in_red(self):
        self.write_data([Task("wu_late", 0, 0.5, deadline=1000000000), Task("wu_in_time", 1, 0.5)])
        pane = self.start(100, 40)
        style = styles(pane.escaped())
        self.assertEqual([style[block_top(x) + 7] for x in range(2)], [(1, False), (6, False)])
        self.assertEqual([style[block_top(0) + i] for i in (6, 8)], [(6, False)] * 2)

    def test_resize_redraws_and_small_terminals_do_not_break_it(self):
        tasks = [Task("wu_with_a_rather_long_name_for_a_narrow_screen", 0, 0.1)]
        self.write_data(tasks)
        pane = self.start(100, 40)
        pane.resize(40, 8)
        name = "Name                 : " + tasks[0].name
        rows = pane.wait(self, lambda rows: len(rows) == 8 and rows[2] == name[:40],
                         "the 40x8 redraw")
        self.assertEqual(rows[0], TITLE[:40])
        self.assertEqual(rows[6:8], ["Wu Started           : Tue Nov 14 22:13:20 UTC 2023"[:40],
                                     "CPU Time             : 1:02:05"])
        for width, height in ((10, 3), (2, 1), (80, 24)):
            pane.resize(width, height)
            pane.wait(self, lambda rows: len(rows) == height and rows[0] == TITLE[:width],
                      "the title at %dx%d" % (width, height))
        self.assert_block(pane.wait_row(self, 13, PROMPT), 0, tasks[0])
        pane.keys("q")
        self.assertEqual(pane.wait_end(self)[:2], (0, True))

    def test_slot_messages_wait_until_the_screen_is_left(self):
        self.write_data([Task("wu_a", 0, 0.1), Task("wu_b", 1, 0.2)])
        pane = self.start()
        (self.dir / "slots/0/state.sah").unlink()
        for fraction in (0.3, 0.4):  # two passes that cannot read slot 0
            self.set_progress(1, fraction)
            pane.keys("Space")
            rows = pane.wait_row(self, block_top(1) + 3,
                                 "Progress             : %.2f%%" % (fraction * 100))
            self.assertEqual(rows[block_top(0) + 3], "Progress             : 10.00%")
            self.assertFalse([row for row in rows if "Cannot open" in row])
        pane.keys("q")
        status, _, rows = pane.wait_end(self)
        self.assertEqual(status, 0)
        message = "Cannot open %s/slots/0/state.sah" % self.dir
        self.assertEqual([row for row in rows if "Cannot open" in row], [message])

if __name__ == "__main__":
    unittest.main()
