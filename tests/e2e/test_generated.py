# SPDX-License-Identifier: GPL-3.0-or-later
"""A generated data directory of a few hundred tasks gives the same report, byte for byte."""

import os
import re
import subprocess
import sys
import unittest
from pathlib import Path

from tovrik_run import DataDirTest, run

REPO = Path(__file__).resolve().parents[2]
GOLDEN = REPO / "tests/fixtures/generated-300.report"
STARTED = 1797080000  # when the slot files say the running tasks started


def generate(directory):
    subprocess.run([sys.executable, str(REPO / "bench/gen_datadir.py"), "--tasks", "300",
                    "--seed", "7", "--out", str(directory)], check=True)
    for path in Path(directory, "slots").rglob("*"):
        if path.is_file():
            os.utime(path, (STARTED, STARTED))


def masked(report):
    """The report with the completion times, which move with the clock, masked."""
    return re.sub(r"^(Est. Completion Time : ).*$", r"\1<now + time left>", report, flags=re.M)


class GeneratedDirectory(DataDirTest):
    def test_report_matches_the_golden_copy(self):
        generate(self.dir)
        status, out, err = run(["-s", "-d", str(self.dir)])
        self.assertEqual((status, err), (0, ""))
        if os.environ.get("TOVRIK_UPDATE_GOLDEN") == "1":
            GOLDEN.write_text(masked(out))
        self.assertEqual(masked(out), GOLDEN.read_text())


if __name__ == "__main__":
    unittest.main()
