# SPDX-License-Identifier: GPL-3.0-or-later
"""The systemd units of the metrics: systemd-analyze accepts them, and the service's two
command lines, run as systemd would run them (specifiers and $$ resolved), put a whole file in
the textfile directory, after a failed reading too, and leave it alone after a failed write."""

import os
import re
import shlex
import shutil
import subprocess
import tempfile
import unittest
from pathlib import Path

from tovrik_run import BINARY

REPO = Path(__file__).resolve().parents[2]
UNITS = REPO / "packaging/systemd"


def service_text(binary=BINARY):
    return (UNITS / "tovrik-metrics.service.in").read_text().replace("@TOVRIK_BINARY@", binary)


def settings(text):
    """Each key's values, in order, of a unit file (comments and sections dropped)."""
    found = {}
    for line in text.splitlines():
        if line and not line.startswith(("#", "[")):
            key, _, value = line.partition("=")
            found.setdefault(key, []).append(value)
    return found


def command(line, state_dir, environment):
    """A command line of the unit as systemd hands it over: %S is the state directory root,
    ${VAR} inside a word is the variable's value, $$ is one $."""
    line = line.lstrip("+-")
    line = line.replace("%S", str(state_dir))
    line = re.sub(r"(?<!\$)\$\{(\w+)\}", lambda m: environment.get(m.group(1), ""), line)
    return [word.replace("$$", "$") for word in shlex.split(line)]


class SystemdUnits(unittest.TestCase):
    def setUp(self):
        self._tmp = tempfile.TemporaryDirectory(prefix="tovrik-units-")
        self.tmp = Path(self._tmp.name)

    def tearDown(self):
        self._tmp.cleanup()

    def test_systemd_analyze_verifies_the_units(self):
        if shutil.which("systemd-analyze") is None:
            self.skipTest("systemd-analyze is not installed")
        service = self.tmp / "tovrik-metrics.service"
        service.write_text(service_text())
        shutil.copy(UNITS / "tovrik-metrics.timer", self.tmp)
        done = subprocess.run(["systemd-analyze", "verify", "--man=no", str(service),
                               str(self.tmp / "tovrik-metrics.timer")],
                              capture_output=True, text=True, timeout=60)
        self.assertEqual((done.returncode, done.stderr), (0, ""))

    def test_the_service_runs_without_privileges_and_is_never_enabled_by_itself(self):
        service = settings(service_text())
        self.assertEqual(service["Type"], ["oneshot"])
        self.assertEqual(service["DynamicUser"], ["yes"])
        self.assertEqual(service["CapabilityBoundingSet"], [""])
        self.assertNotIn("WantedBy", service)  # the timer starts it
        # Only the step that moves the finished file runs with root's rights.
        privileged = [v for k in ("ExecStart", "ExecStartPre", "ExecStartPost", "ExecStopPost")
                      for v in service.get(k, []) if v.startswith("+")]
        self.assertEqual(len(privileged), 1)
        self.assertNotIn("tovrik ", privileged[0])
        timer = settings((UNITS / "tovrik-metrics.timer").read_text())
        self.assertEqual(timer["OnCalendar"], ["minutely"])
        self.assertEqual(timer["WantedBy"], ["timers.target"])

    def run_service(self, boincdir, textfile):
        """ExecStart, then ExecStopPost, as systemd runs them; returns ExecStart's status."""
        service = settings(service_text())
        environment = dict(os.environ, BOINCDIR=str(boincdir))
        environment.pop("TOVRIK_PROJECT", None)
        for assignment in service["Environment"]:
            key, _, value = assignment.partition("=")
            environment[key] = value
        environment["TEXTFILE_DIRECTORY"] = str(textfile)  # a drop-in's setting
        state = self.tmp / "state"
        (state / "tovrik-metrics").mkdir(parents=True, exist_ok=True)  # StateDirectory=
        umask = int(service["UMask"][0], 8)
        start = subprocess.run(command(service["ExecStart"][0], state, environment),
                               env=environment, capture_output=True, timeout=30,
                               preexec_fn=lambda: os.umask(umask))
        stop = subprocess.run(command(service["ExecStopPost"][0], state, environment),
                              env=environment, capture_output=True, text=True, timeout=30,
                              preexec_fn=lambda: os.umask(umask))
        self.assertEqual((stop.returncode, stop.stderr), (0, ""))
        self.assertEqual(os.listdir(state / "tovrik-metrics"), [])  # nothing left staged
        return start.returncode

    def test_the_service_publishes_a_whole_file(self):
        textfile = self.tmp / "textfile"
        textfile.mkdir()
        self.assertEqual(self.run_service(REPO / "examples/boinc-data", textfile), 0)
        self.assertEqual(os.listdir(textfile), ["tovrik.prom"])
        published = (textfile / "tovrik.prom").read_text()
        self.assertIn('boinc_tasks{project="SETI@home",status="running"} 3\n', published)
        self.assertTrue(published.endswith("tovrik_read_success 1\n"))
        self.assertEqual(os.stat(textfile / "tovrik.prom").st_mode & 0o777, 0o644)

        # A failed reading still reaches node_exporter, so that its alert fires.
        broken = self.tmp / "broken"
        broken.mkdir()
        (broken / "client_state.xml").write_text("<client_state><workunit>")
        self.assertEqual(self.run_service(broken, textfile), 1)
        self.assertTrue((textfile / "tovrik.prom").read_text().endswith("tovrik_read_success 0\n"))
        self.assertEqual(os.listdir(textfile), ["tovrik.prom"])

        # A write that fails stages nothing: the last file stays for node_exporter.
        (self.tmp / "state").rename(self.tmp / "state-gone")
        (self.tmp / "state").write_text("a file where the state directory should be")
        service = settings(service_text())
        environment = dict(os.environ, BOINCDIR=str(REPO / "examples/boinc-data"),
                           TEXTFILE_DIRECTORY=str(textfile), TOVRIK_PROJECT="")
        start = subprocess.run(command(service["ExecStart"][0], self.tmp / "state", environment),
                               env=environment, capture_output=True, timeout=30)
        self.assertEqual(start.returncode, 1)
        stop = subprocess.run(command(service["ExecStopPost"][0], self.tmp / "state", environment),
                              env=environment, capture_output=True, timeout=30)
        self.assertEqual(stop.returncode, 0)
        self.assertTrue((textfile / "tovrik.prom").read_text().endswith("tovrik_read_success 0\n"))


if __name__ == "__main__":
    unittest.main()
