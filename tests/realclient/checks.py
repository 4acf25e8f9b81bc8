# SPDX-License-Identifier: GPL-3.0-or-later
"""What the real-component test programs share: their tally of checks, and a signal that ends
a run through the same clean-up as a failure does."""
import shutil
import signal
import time


class Interrupted(Exception):
    pass


class Checks:
    def __init__(self):
        self.passed = self.failed = self.skipped = 0

    def check(self, desc, ok, detail=""):
        if ok:
            self.passed += 1
        else:
            self.failed += 1
        print("%s %s%s" % ("PASS" if ok else "FAIL", desc, " (%s)" % detail if detail else ""),
              flush=True)
        return ok

    def skip(self, desc, why):
        self.skipped += 1
        print("SKIP %s: %s" % (desc, why), flush=True)

    def keep_or_remove(self, work, keep):
        """Keeps the work directory for a look when a check failed or --keep asks for it;
        removes it otherwise."""
        if self.failed or keep:
            print("work directory kept: %s" % work)
        else:
            shutil.rmtree(work, ignore_errors=True)

    def summary(self, started):
        """Prints the closing line, "N passed, M failed (T s)"; returns the exit status."""
        print("%d passed, %d failed (%.0f s)" % (self.passed, self.failed, time.time() - started))
        return 0 if self.failed == 0 else 1


def interrupt_on_signals():
    """Makes SIGINT, SIGTERM and SIGHUP raise Interrupted, so that the run's finally stops
    every process it started."""
    def on_signal(signum, _frame):
        raise Interrupted("interrupted by signal %d" % signum)

    for s in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
        signal.signal(s, on_signal)
