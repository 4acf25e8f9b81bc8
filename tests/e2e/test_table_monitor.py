# SPDX-License-Identifier: GPL-3.0-or-later
"""The table monitor (tovrik -w -t) in a real terminal, on a generated host of 200 tasks over
three projects: its rows against those of tovrik -t at the same width, its keys, its passes and
its ways out."""

import fcntl
import json
import os
import pty
import re
import shutil
import struct
import subprocess
import sys
import termios
import time
import unittest
from pathlib import Path

from test_monitor import Pane, styles
from tovrik_run import BINARY, DataDirTest, run

REPO = Path(__file__).resolve().parents[2]
STARTED = 1797080000  # when the slot files say the running tasks started
TASKS = 200
KEYS = "q quit  ? keys  1-8 tabs  s/S sort  f filter  / find  Enter details  z/a act"
# Without a lockfile the client's state is unknown and no time moves on between checkpoints, so
# that the rows do not depend on the moment they are drawn. NO_COLOR makes tovrik -t and the
# monitor mark late deadlines alike, with " !".
PLAIN = {"NO_COLOR": "1"}
FINISHED = ("Ready to report", "Uploading", "Upload failed", "Computation error", "Aborted",
            "Acknowledged")


def table(directory, width, *options):
    """The lines of tovrik -t as a terminal of that width gets them."""
    main, terminal = pty.openpty()
    fcntl.ioctl(terminal, termios.TIOCSWINSZ, struct.pack("HHHH", 50, width, 0, 0))
    env = dict(os.environ, TZ="UTC", TERM="xterm", **PLAIN)
    env.pop("BOINCDIR", None)
    with subprocess.Popen([BINARY, "-t", *options, "-d", str(directory)], stdout=terminal,
                          stderr=subprocess.DEVNULL, stdin=subprocess.DEVNULL, env=env) as done:
        os.close(terminal)
        output = b""
        while True:
            try:
                chunk = os.read(main, 65536)
            except OSError:  # the terminal's other side closed
                break
            if not chunk:
                break
            output += chunk
    os.close(main)
    assert done.returncode == 0, done.returncode
    return [line.rstrip() for line in output.decode().replace("\r\n", "\n").splitlines()]


@unittest.skipUnless(shutil.which("tmux"), "tmux is not installed")
class TableMonitor(DataDirTest):
    def setUp(self):
        super().setUp()
        self.panes = []
        subprocess.run([sys.executable, str(REPO / "bench/gen_datadir.py"), "--tasks", str(TASKS),
                        "--seed", "5", "--out", str(self.dir)], check=True)
        for path in Path(self.dir, "slots").rglob("*"):
            if path.is_file():
                os.utime(path, (STARTED, STARTED))

    def tearDown(self):
        for pane in self.panes:
            pane.close()
        super().tearDown()

    def start(self, width, height, options=(), env=PLAIN):
        pane = Pane(self, width, height, ("-w", "-t", *options), env)
        pane.wait(self, lambda rows: rows and rows[0].startswith("tovrik Tasks  "), "the title")
        return pane

    def wait_list(self, pane, expected, what):
        """Waits until the rows between the headers and the keys are the expected ones."""
        height = len(pane.rows())
        return pane.wait(self, lambda rows: [r.rstrip() for r in rows[3:height - 1]] == expected,
                         what + ":\n" + "\n".join(expected))

    def quit(self, pane):
        pane.keys("q")
        self.assertEqual(pane.wait_end(self)[:2], (0, True))

    def test_rows_are_those_of_the_table_and_end_and_home_reach_both_ends(self):
        for width, height in ((80, 24), (120, 40)):
            with self.subTest(size="%dx%d" % (width, height)):
                reference = table(self.dir, width)
                header, lines = reference[0], reference[1:]
                self.assertEqual(len(lines), TASKS)
                rows_shown = height - 4
                pane = self.start(width, height)
                rows = self.wait_list(pane, lines[:rows_shown], "the first tasks")
                self.assertEqual(len(rows), height)
                # A narrow title gives up the directory, the time of the reading and the run
                # modes first.
                self.assertRegex(rows[0], r"^tovrik Tasks  (.*  )?client: unknown  "
                                          r"(doctor: [0-9a-z, ]+  )?(run: auto  GPU: auto  )?"
                                          r"sort: deadline  filter: all(  read \d\d:\d\d:\d\d)? *$")
                if width == 120:
                    self.assertIn("  run: auto  GPU: auto  ", rows[0])
                    self.assertRegex(rows[0], r"  read \d\d:\d\d:\d\d *$")
                self.assertRegex(rows[1], r"^\d+ running, \d+ waiting, \d+ ready")
                self.assertIn("late", rows[1])
                self.assertEqual(rows[2].rstrip(), header)
                self.assertEqual(rows[-1].rstrip(), KEYS[:width])
                style = styles(pane.escaped())
                self.assertTrue(style[0][1], "the title in reverse video")
                self.assertTrue(style[3][1], "the first task selected")
                self.assertFalse(style[4][1])
                pane.keys("End")
                self.wait_list(pane, lines[-rows_shown:], "the last tasks")
                style = styles(pane.escaped())
                self.assertTrue(style[height - 2][1], "the last task selected")
                self.assertFalse(style[3][1])
                pane.keys("Home")
                self.wait_list(pane, lines[:rows_shown], "the first tasks again")
                self.quit(pane)

    def test_s_sorts_by_the_next_key_and_names_it(self):
        by_deadline = table(self.dir, 120)[1:]
        by_remaining = table(self.dir, 120, "--sort", "remaining")[1:]
        self.assertNotEqual(by_deadline[:36], by_remaining[:36])
        pane = self.start(120, 40)
        self.wait_list(pane, by_deadline[:36], "the deadline order")
        pane.keys("s")
        rows = pane.wait(self, lambda rows: "sort: remaining  " in rows[0], "sort: remaining")
        # The selection stays on its task, wherever the new order puts it.
        shown = [r.rstrip() for r in rows[3:39]]
        start = by_remaining.index(shown[0])
        self.assertEqual(shown, by_remaining[start:start + 36])
        selected = [r for r, s in zip(rows, styles(pane.escaped())) if s and s[1]][1:]
        self.assertEqual([r.rstrip() for r in selected], [by_deadline[0]])
        pane.keys("Home")
        self.wait_list(pane, by_remaining[:36], "the order by time remaining")
        pane.keys("S")
        pane.wait(self, lambda rows: "sort: remaining reversed" in rows[0], "the reversed sort")
        self.quit(pane)

    def test_f_steps_through_the_filters(self):
        in_progress = table(self.dir, 120, "-p")[1:]
        self.assertEqual(len(in_progress), 16)
        pane = self.start(120, 40)
        pane.keys("f")
        rows = self.wait_list(pane, in_progress + [""] * 20, "the tasks in progress")
        self.assertIn("filter: in progress", rows[0])
        self.assertRegex(rows[1], r"\(16 of 200 shown\)")
        pane.keys("f")
        rows = pane.wait(self, lambda rows: "filter: not finished" in rows[0],
                         "filter: not finished")
        pane.keys("End")
        end = pane.wait(self, lambda screen: screen[3:39] != rows[3:39], "the last tasks")
        for screen in (rows, end):
            listed = [r for r in screen[3:39] if r.strip()]
            self.assertTrue(listed)
            self.assertFalse([r for r in listed if any(word in r for word in FINISHED)])
        pane.keys("f")
        pane.wait(self, lambda rows: "filter: all" in rows[0], "filter: all")
        self.quit(pane)

    def test_slash_keeps_the_tasks_holding_the_text_and_escape_clears_it(self):
        everything = table(self.dir, 120)[1:]
        milkyway = table(self.dir, 120, "--project", "Milkyway")[1:]
        self.assertTrue(milkyway)
        pane = self.start(120, 40)
        pane.keys("/", "milkyway")
        pane.wait(self, lambda rows: rows[-1].startswith("Find: milkyway_"), "the typed text")
        pane.keys("Enter")
        # The list narrows while the text is typed: Enter shows in the keys row coming back.
        pane.wait(self, lambda rows: rows[-1].rstrip() == KEYS, "the keys row after Enter")
        rows = self.wait_list(pane, (milkyway + [""] * 36)[:36], "the Milkyway@Home tasks")
        self.assertIn('filter: all "milkyway"', rows[0])
        pane.keys("Escape")
        self.wait_list(pane, everything[:36], "every task again")
        self.quit(pane)

    def test_enter_shows_the_details_and_escape_returns(self):
        _, out, _ = run(["--json", "--sort", "deadline", "-d", str(self.dir)])
        first = json.loads(out)["workunits"][0]
        lines = table(self.dir, 120)[1:]
        pane = self.start(120, 40)
        pane.keys("Enter")
        rows = pane.wait(self, lambda rows: rows[2].startswith("Name "), "the details")
        self.assertEqual(rows[2], "Name                 : " + first["name"])
        self.assertIn("Result               : " + first["result_name"], rows)
        self.assertIn("Status               : Running", rows)
        self.assertEqual(rows[-1].rstrip(), "Esc back  q quit")
        pane.keys("Escape")
        self.wait_list(pane, lines[:36], "the table again")
        pane.keys("?")
        rows = pane.wait(self, lambda rows: rows[-1].startswith("Esc back"), "the keys")
        self.assertIn("q                quit", rows)
        pane.keys("q")  # q quits from every view
        self.assertEqual(pane.wait_end(self)[:2], (0, True))

    def test_resize_redraws_and_a_small_terminal_asks_for_more(self):
        at_80 = table(self.dir, 80)[1:]
        pane = self.start(120, 40)
        pane.resize(80, 24)
        self.wait_list(pane, at_80[:20], "the 80x24 redraw")
        for width, height in ((39, 24), (80, 7), (10, 3)):
            pane.resize(width, height)
            expected = "A larger terminal is needed: 40x8"[:width]
            rows = pane.wait(self, lambda rows: len(rows) == height and rows[0] == expected,
                             "the request for a larger terminal at %dx%d" % (width, height))
            self.assertEqual([r for r in rows[1:] if r.strip()], [])
        # At 1x1 the one cell is the screen's lower right corner, which curses can only write
        # with the terminal's own tricks: what it shows is the terminal's. The monitor lives on.
        pane.resize(1, 1)
        pane.wait(self, lambda rows: len(rows) == 1, "a screen of 1x1")
        pane.resize(80, 24)
        self.wait_list(pane, at_80[:20], "the table after the small sizes")
        self.quit(pane)

    def test_signals_end_it_with_the_terminal_restored(self):
        for key, signal, status in (("C-c", None, 130), (None, "TERM", 143), (None, "HUP", 129)):
            with self.subTest(signal=key or signal):
                pane = self.start(80, 24)
                self.assertTrue(pane.alternate_screen())
                if key:
                    pane.keys(key)
                else:
                    subprocess.run(["kill", "-s", signal, str(pane.tovrik_pid())], check=True)
                self.assertEqual(pane.wait_end(self)[:2], (status, True))
                self.assertFalse(pane.alternate_screen())

    def test_q_ends_it_and_without_a_terminal_it_says_so(self):
        pane = self.start(80, 24)
        pane.keys("q")
        status, restored, rows = pane.wait_end(self)
        self.assertEqual((status, restored), (0, True))
        self.assertFalse(pane.alternate_screen())
        self.assertFalse([r for r in rows if r.startswith("tovrik Tasks  ")])
        status, out, err = run(["-w", "-t", "-d", str(self.dir)])
        self.assertEqual((status, out), (1, ""))
        self.assertEqual(err, "tovrik: -w needs a terminal of a known type on standard input "
                              "and output\n")

    def test_a_replaced_state_file_is_read_at_the_next_pass(self):
        pane = self.start(120, 40, ("--interval", "1"))
        pane.keys("f")  # the tasks in progress, in slots 0 to 15
        rows = pane.wait(self, lambda rows: rows[3].startswith("SETI@home "), "the running tasks")
        slot = next(p.parent.name for p in self.dir.glob("slots/*/state.sah"))
        self.assertFalse([r for r in rows if "43.2%" in r])
        state = (self.dir / "client_state.xml").read_text()
        renamed = state.replace("<project_name>SETI@home</project_name>",
                                "<project_name>SETI renamed</project_name>")
        self.assertNotEqual(renamed, state)
        # As the client replaces it: the new file beside it, the old one kept as the previous.
        (self.dir / "client_state_next.xml").write_text(renamed)
        os.replace(self.dir / "client_state.xml", self.dir / "client_state_prev.xml")
        os.replace(self.dir / "client_state_next.xml", self.dir / "client_state.xml")
        # Then a slot's progress moves: the pass that shows it began after the replacement.
        (self.dir / "slots" / slot / "state.sah").write_text("<prog>0.43210000</prog>\n")
        rows = pane.wait(self, lambda rows: any("43.2%" in r for r in rows), "the new progress")
        self.assertFalse([r for r in rows[3:-1] if r.startswith("SETI@home ")])
        self.assertTrue([r for r in rows[3:-1] if r.startswith("SETI renamed ")])
        self.quit(pane)

    def test_tabs_switch_by_number_tab_and_shift_tab_and_keep_their_state(self):
        def cells(row):
            return re.split(r"\s{2,}", row.strip())

        for width, height in ((80, 24), (120, 40)):
            with self.subTest(size="%dx%d" % (width, height)):
                pane = self.start(width, height)
                pane.keys("2")
                rows = pane.wait(self, lambda rows: rows[0].startswith("tovrik Projects  "),
                                 "the Projects tab")
                header = cells(rows[2])
                self.assertEqual(header[0], "Project")
                self.assertIn("Tasks", header)
                projects = [r for r in rows[3:-1] if r.strip()]
                self.assertTrue(projects)
                for row in rows:
                    self.assertLessEqual(len(row.rstrip()), width)
                # The task counts of the tab add up to the tasks of the table.
                tasks = header.index("Tasks")
                counts = [int(cells(r)[tasks].split(",")[0]) for r in projects]
                self.assertEqual(sum(counts), TASKS)
                # Sorted by task count (s steps through the columns), then found by text; the
                # Tasks tab keeps its own sort.
                pane.keys(*["s"] * (tasks + 1))
                rows = pane.wait(self, lambda rows: "sort: Tasks" in rows[0], "the sort by tasks")
                ordered = [int(cells(r)[tasks].split(",")[0]) for r in rows[3:-1] if r.strip()]
                self.assertEqual(ordered, sorted(ordered))
                name = cells(projects[0])[0].rstrip("\u2026")
                pane.keys("/", *name, "Enter")
                rows = pane.wait(self, lambda rows: 'find "%s"' % name in rows[0], "the find")
                self.assertTrue(all(name in r for r in rows[3:-1] if r.strip()))
                pane.keys("Tab")
                rows = pane.wait(self, lambda rows: rows[0].startswith("tovrik Transfers  "),
                                 "the Transfers tab")
                self.assertRegex(rows[2], r"^Project +File ")
                pane.keys("Tab")
                rows = pane.wait(self, lambda rows: rows[0].startswith("tovrik Host  "),
                                 "the Host tab")
                self.assertTrue(any(r.startswith("Disk") for r in rows), rows)
                # The doctor's findings: their count in the title, their text in tab 8.
                pane.keys("8")
                rows = pane.wait(self, lambda rows: rows[0].startswith("tovrik Doctor  "),
                                 "the Doctor tab")
                self.assertTrue(any(re.match(r"(problem|warning)", r.strip(), re.I)
                                    for r in rows[1:-1]), rows)
                if width == 120:
                    self.assertRegex(rows[0], r"  doctor: \d+ (problem|warning)")
                pane.keys("1")
                rows = pane.wait(self, lambda rows: rows[0].startswith("tovrik Tasks  "),
                                 "the Tasks tab again")
                self.assertIn("sort: deadline", rows[0])
                pane.keys(*["BTab"] * 7)
                pane.wait(self, lambda rows: rows[0].startswith("tovrik Projects  ") and
                          'find "%s"' % name in rows[0], "the Projects tab as it was left")
                self.quit(pane)

    def test_an_empty_transfers_tab_says_so(self):
        state = (self.dir / "client_state.xml").read_text()
        emptied = re.sub(r"<persistent_file_xfer>.*?</persistent_file_xfer>", "", state, flags=re.S)
        (self.dir / "client_state.xml").write_text(emptied)
        pane = self.start(80, 24)
        pane.keys("3")
        rows = pane.wait(self, lambda rows: rows[0].startswith("tovrik Transfers  "),
                         "the Transfers tab")
        self.assertEqual(rows[1].strip(), "0 transfers: 0 up, 0 down")
        self.assertEqual(rows[3].strip(), "No file transfers.")
        self.quit(pane)

    def test_the_log_tab_follows_and_the_credit_chart_fits_eighty_columns(self):
        log = self.dir / "stdoutdae.txt"
        log.write_text("".join("13-Dec-2026 10:%02d:00 [Einstein@Home] message %d\n" % (i, i)
                               for i in range(40)))
        day = 86400
        today = int(time.time()) // day * day
        entries = "".join(
            "<daily_statistics><day>%d.000000</day><user_total_credit>%d</user_total_credit>"
            "<user_expavg_credit>1</user_expavg_credit><host_total_credit>%d</host_total_credit>"
            "<host_expavg_credit>1</host_expavg_credit></daily_statistics>\n"
            % (today - d * day, 1000 - d * 10, 500 - d * 10) for d in range(20, -1, -1) if d != 5)
        (self.dir / "statistics_einsteinathome.org.xml").write_text(
            "<project_statistics>\n<master_url>https://einsteinathome.org/</master_url>\n"
            + entries + "</project_statistics>\n")
        pane = self.start(80, 24, env={"LANG": "C.UTF-8", **PLAIN})
        pane.keys("5")
        rows = pane.wait(self, lambda rows: rows[0].startswith("tovrik Log  ") and
                         any("message 39" in r for r in rows), "the log's last message")
        self.assertFalse(any("message 10" in r for r in rows), "a screen of the last messages")
        with log.open("a") as f:
            f.write("13-Dec-2026 11:00:00 [Einstein@Home] a message that came later\n")
        pane.wait(self, lambda rows: any("a message that came later" in r for r in rows),
                  "the new message, followed")
        pane.keys("PgUp")
        rows = pane.wait(self, lambda rows: not any("came later" in r for r in rows),
                         "the page before")
        pane.keys("/", "message 3", "Enter")
        rows = pane.wait(self, lambda rows: 'find "message 3"' in rows[0], "the find")
        shown = [r for r in rows[1:-1] if r.strip()]
        self.assertTrue(shown and all("message 3" in r for r in shown), shown)
        pane.keys("6")
        rows = pane.wait(self, lambda rows: rows[0].startswith("tovrik Credit  ") and
                         any("\u2588" in r for r in rows), "the credit chart")
        for row in rows:
            self.assertLessEqual(len(row.rstrip()), 80)
        self.assertTrue(any("Einstein@Home" in r for r in rows), rows)
        self.quit(pane)

    def test_every_row_names_its_task_by_both_ends(self):
        status, out, _ = run(["--json", "-d", str(self.dir)])
        self.assertEqual(status, 0)
        names = [w["result_name"] for w in json.loads(out)["workunits"]]
        # Two tasks that differ only in their last characters, with the longest of names.
        longest = max(names, key=len)
        state = (self.dir / "client_state.xml").read_text()
        twin = longest[:-1] + ("9" if longest[-1] != "9" else "8")
        other = names[0] if names[0] != longest else names[1]
        self.assertIn("<name>%s</name>" % other, state)
        (self.dir / "client_state.xml").write_text(
            state.replace("<name>%s</name>" % other, "<name>%s</name>" % twin, 1))
        names = [twin if n == other else n for n in names]
        for width, height in ((80, 24), (120, 40)):
            with self.subTest(size="%dx%d" % (width, height)):
                pane = self.start(width, height, ("--sort", "task"))
                pane.keys("End")
                rows = pane.wait(self, lambda rows: rows[height - 2].strip(), "the last rows")
                shown = [r.rstrip() for r in rows[3:height - 1] if r.strip()]
                # And the twins, found by all but their last character.
                pane.keys("/", longest[:-1], "Enter")
                rows = pane.wait(self, lambda rows: "filter: all \"" in rows[0] and
                                 len([r for r in rows[3:height - 1] if r.strip()]) >= 2,
                                 "the twins")
                twins = [r.rstrip() for r in rows[3:height - 1] if r.strip()]
                self.assertEqual(len(twins), 2, twins)
                self.assertNotEqual(twins[0].rsplit(" ", 1)[-1], twins[1].rsplit(" ", 1)[-1])
                for row in shown + twins:
                    self.assertLessEqual(len(row), width)
                    cell = row.rsplit(" ", 1)[-1]
                    head, _, tail = cell.partition("\u2026")
                    matching = [n for n in names if n.startswith(head) and n.endswith(tail)]
                    # The row's task is the only one whose name begins and ends as shown.
                    self.assertEqual(len(matching), 1, (row, matching))
                    self.assertGreaterEqual(len(cell), 20 if "\u2026" in cell else 1)
                self.quit(pane)

    def test_colours_by_status_and_none_with_no_color(self):
        for env in ({}, PLAIN):
            with self.subTest(env=env):
                pane = self.start(120, 40, ("--sort", "status"), env=env)
                pane.keys("End")  # the aborted tasks come last by status
                rows = pane.wait(self, lambda rows: "Aborted" in rows[38], "the aborted tasks")
                style = styles(pane.escaped())
                failed = [s for r, s in zip(rows[3:38], style[3:38]) if "Aborted" in r]
                self.assertTrue(failed)
                if env:
                    self.assertEqual({s[0] for s in style if s}, {None})
                else:
                    self.assertEqual({s[0] for s in failed}, {1}, "failed tasks in red")
                self.quit(pane)


if __name__ == "__main__":
    unittest.main()
