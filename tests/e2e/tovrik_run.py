# SPDX-License-Identifier: GPL-3.0-or-later
"""Running the built tovrik binary against data directories made in a temporary folder."""

import os
import subprocess
import tempfile
import unittest
from pathlib import Path

BINARY = os.path.abspath(os.environ.get("TOVRIK", str(Path(__file__).resolve().parents[2] / "build" / "tovrik")))
USUAL_DIRS = ("/var/lib/boinc-client", "/var/lib/boinc")


def run(args, cwd=None, env_extra=None, drop_boincdir=True, timeout=30):
    """Runs tovrik; returns (exit status, stdout, stderr) as text."""
    env = dict(os.environ, TZ="UTC")
    if drop_boincdir:
        env.pop("BOINCDIR", None)
    env.update(env_extra or {})
    done = subprocess.run([BINARY, *args], cwd=cwd, env=env, capture_output=True,
                          timeout=timeout, stdin=subprocess.DEVNULL)
    return (done.returncode, done.stdout.decode("utf-8", "replace"),
            done.stderr.decode("utf-8", "replace"))


def usual_dirs_hold_state():
    return any(Path(d, "client_state.xml").exists() for d in USUAL_DIRS)


class DataDirTest(unittest.TestCase):
    """A test case with a fresh temporary data directory in self.dir."""

    def setUp(self):
        self._tmp = tempfile.TemporaryDirectory(prefix="tovrik-e2e-")
        self.dir = Path(self._tmp.name)

    def tearDown(self):
        self._tmp.cleanup()

    def write(self, relative, content, mtime=None):
        path = self.dir / relative
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_bytes(content.encode() if isinstance(content, str) else content)
        if mtime is not None:
            os.utime(path, (mtime, mtime))
        return path
