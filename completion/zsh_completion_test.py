# SPDX-License-Identifier: GPL-3.0-or-later
"""The zsh completion in a real zsh (zsh -f, compinit) in a tmux terminal: the listing for
"tovrik -" holds every option of tovrik with a description, the same options the bash
completion offers; the values of --sort, --boincdir and --output are completed.
Usage: zsh_completion_test.py [completion directory]"""

import shlex
import shutil
import subprocess
import sys
import tempfile
import time
import unittest
from pathlib import Path

HERE = Path(__file__).resolve().parent
COMPLETION_DIR = Path(sys.argv.pop(1)).resolve() if len(sys.argv) > 1 else HERE
WAIT = 30  # seconds a listing may take to show, on a busy machine too

OPTIONS = {
    "-d", "--boincdir", "-p", "--progress", "-s", "--summary", "-w", "--window", "-t", "--table",
    "--json", "--sort", "--project", "--interval", "--metrics", "--output", "--history", "--days",
    "--port", "--password-file", "--yes", "--status", "--for", "-v", "--version", "-h", "--help",
    "--log", "-n", "--lines", "--follow", "--since",
    "--until", "--grep", "--general", "--log-source", "--unit", "--journal-dir", "--journal-file",
    "--credit", "--chart-height", "--notices", "--projects", "--transfers", "--host", "--doctor",
}
SORT_KEYS = {"deadline", "remaining", "progress", "project", "status", "task", "received"}


def bash_options():
    """What the bash completion proposes for "tovrik -"."""
    script = ('source "$1"; COMP_WORDS=(tovrik -); COMP_CWORD=1; _tovrik; '
              'printf "%s\\n" "${COMPREPLY[@]}"')
    done = subprocess.run(["bash", "-c", script, "bash", str(COMPLETION_DIR / "tovrik.bash")],
                          capture_output=True, text=True, check=True)
    return set(done.stdout.split())


def listed(rows):
    """The listing's lines "--boincdir  -d  -- description" as {option: description}."""
    found = {}
    for row in rows:
        words, _, description = row.partition(" -- ")
        if description and words.strip().startswith("-"):
            for option in words.split():
                found[option] = description.strip()
    return found


@unittest.skipUnless(shutil.which("zsh") and shutil.which("tmux"), "needs zsh and tmux")
class ZshCompletion(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory(prefix="tovrik-zsh-")
        work = Path(self.tmp.name)
        for directory in ("boinc one", "boinc-two"):
            (work / directory).mkdir()
        (work / "boinc-file").touch()
        # A tovrik that shows a task table for the data directory "boinc-two".
        fake = work / "bin" / "tovrik"
        fake.parent.mkdir()
        fake.write_text("#!/bin/sh\n[ \"$*\" = \"-d boinc-two -t\" ] || exit 1\n"
                        "printf '%s\\n' 'Project             Application  Task' "
                        "'Local Test Project  Tiny app     rc_long_a_0' "
                        "'Local Test Project  Tiny app     rc_queued_0' "
                        "'Einstein@Home       Other        h1_0001_0'\n")
        fake.chmod(0o755)
        self.socket = f"tovrik-zsh-{time.monotonic_ns()}"
        self.tmux("new-session", "-d", "-s", "z", "-x", "160", "-y", "50",
                  f"cd {shlex.quote(str(work))} && TERM=xterm exec zsh -f")
        self.socket_path = self.tmux("display-message", "-p", "#{socket_path}").strip()
        self.type(f"PATH=$PWD/bin:$PATH; "
                  f"fpath=({shlex.quote(str(COMPLETION_DIR))} $fpath); autoload -U compinit; "
                  "compinit -u -D; zstyle ':completion:*' list-separator --; LISTMAX=1000; PS1='ready> '",
                  "Enter")
        self.wait(lambda rows: rows and rows[-1] == "ready>", "the prompt")

    def tearDown(self):
        self.tmux("kill-server", check=False)
        if self.socket_path:
            Path(self.socket_path).unlink(missing_ok=True)
        self.tmp.cleanup()

    def tmux(self, *args, check=True):
        return subprocess.run(["tmux", "-f", "/dev/null", "-L", self.socket, *args],
                              capture_output=True, text=True, check=check, timeout=10).stdout

    def type(self, *keys):
        self.tmux("send-keys", "-t", "z", *keys)

    def wait(self, until, what):
        """The screen's rows, without the empty ones at the end, once until(rows) holds."""
        deadline = time.monotonic() + WAIT
        while True:
            rows = [row.rstrip() for row in self.tmux("capture-pane", "-p", "-t", "z").splitlines()]
            while rows and not rows[-1]:
                rows.pop()
            if until(rows):
                return rows
            if time.monotonic() > deadline:
                self.fail(f"the screen never showed {what}:\n" + "\n".join(rows))
            time.sleep(0.05)

    def complete(self, line, until):
        """Types line and Tab on a clear screen; returns the rows once until(rows) holds."""
        self.type("C-u")
        self.type("clear", "Enter")
        self.wait(lambda rows: rows == ["ready>"], "a clear screen")
        self.type("-l", line)
        self.wait(lambda rows: rows == [f"ready> {line}".rstrip()], repr(line))
        self.type("Tab")
        return self.wait(until, f"the completion of {line!r}")

    def test_every_option_with_a_description(self):
        rows = self.complete("tovrik -", lambda rows: "--window" in listed(rows))
        options = listed(rows)
        self.assertEqual(set(options), OPTIONS, "\n".join(rows))
        self.assertEqual(set(options), bash_options())
        for option, description in options.items():
            self.assertRegex(description, r"\w{3}", option)
        self.assertIn("TEXT", options["--project"])

    def test_sort_keys(self):
        for line in ("tovrik --sort=", "tovrik -p --sort "):
            with self.subTest(line):
                rows = self.complete(line, lambda rows: "received" in listed(rows) or
                                     any(row.startswith("received") for row in rows))
                keys = {row.split()[0] for row in rows if " -- " in row}
                self.assertEqual(keys, SORT_KEYS, "\n".join(rows))

    def test_action_words(self):
        rows = self.complete("tovrik -t ", lambda rows: any(r.startswith("transfer") for r in rows))
        self.assertEqual({row.split()[0] for row in rows if " -- " in row},
                         {"task", "project", "transfer", "mode"}, "\n".join(rows))
        for line, want in (("tovrik project --yes no", "ready> tovrik project --yes no-new-tasks"),
                           ("tovrik mode network ne", "ready> tovrik mode network never"),
                           ("tovrik -d boinc-two task abort rc_q",
                            "ready> tovrik -d boinc-two task abort rc_queued_0"),
                           ("tovrik -d boinc-two project update Lo",
                            "ready> tovrik -d boinc-two project update Local\\ Test\\ Project")):
            with self.subTest(line):
                self.complete(line, lambda rows: rows and rows[-1].rstrip() == want)

    def test_directories_and_files(self):
        rows = self.complete("tovrik -d boinc", lambda rows: any("boinc-two" in r for r in rows))
        self.assertFalse([row for row in rows if "boinc-file" in row], "\n".join(rows))
        rows = self.complete("tovrik --metrics --output boinc",
                             lambda rows: any("boinc-file" in r for r in rows))
        self.assertTrue([row for row in rows if "boinc-two" in row], "\n".join(rows))


if __name__ == "__main__":
    unittest.main()
