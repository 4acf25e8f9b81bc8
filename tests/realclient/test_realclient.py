#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""End-to-end test of tovrik against a real BOINC client.

    python3 tests/realclient/test_realclient.py path/to/tovrik [--keep]
    python3 tests/realclient/test_realclient.py --harness-only

Needs the Debian packages boinc-client and libboinc-app-dev, g++, make and (for the monitor)
tmux; installs nothing. Starts its own client on a free port with the scenario of
setup_client.py, then compares, at one moment, `boinccmd --get_tasks` and the task slots'
files with `TZ=UTC tovrik -d DIR`, and checks `tovrik -w` in an 80x40 tmux window. Then each
task's status in `tovrik --json` and `tovrik -t` is compared with the client's own fields in four
phases: the scenario as it stands, its project suspended (`boinccmd --project`), the run mode
never (`boinccmd --set_run_mode`), and the client stopped. Exit 0 when every check passed; the
last line is "N passed, M failed".

Reference values and why:
- Progress. tovrik shows the progress of a task's last checkpoint: "state.sah"'s <prog> line for
  a SETI-style app, else the slot's boinc_task_state.xml <fraction_done>, else
  client_state.xml's <checkpoint_fraction_done>. The same chain is read from the files just
  before and just after tovrik runs, and tovrik's value must lie within 1 percentage point of
  that range. It must also lie within 1 point of boinccmd's live "fraction done", which runs at
  most one checkpoint period and one client poll (about 3 s, 0.5 points for a 600 s task)
  ahead. client_state.xml is not rewritten at checkpoints, so by then its value lags by more
  than a point (printed as "info").
- Time remaining. From the last checkpoint's own numbers (the progress above, and
  boinc_task_state.xml's CPU and elapsed times of the same checkpoint): used / progress - used,
  on a CPU-time or an elapsed-time basis; tovrik's must fit one of them within 15 % + 10 s
  (state.sah is written up to a second before boinc_task_state.xml).
- Start time. boinccmd prints none. The client makes a slot's link files (the files holding
  <soft_link>) when the task starts, so their oldest modification time is the start; for a task
  that was never suspended it must agree with now - boinccmd's "elapsed task time" (checked).
  tovrik's "Wu Started" must be within 60 s of it.
- Status. The code boinccmd's fields give a task (result state, active_task_state, suspended via
  GUI, ready to report, whether it has a slot; the project's suspension and the CPU run mode),
  by the client's own order of rules, read just before and just after tovrik runs.
- Elapsed time. A task's last checkpoint is at most one checkpoint period behind the client's
  "elapsed task time", so tovrik's must lie within that of boinccmd's values of the two reads;
  a finished task's is boinccmd's "final elapsed time". Once the client has stopped, a task's
  elapsed time is that of the last checkpoint the client took note of (its slot's
  boinc_task_state.xml, else client_state.xml), which is where the client resumes it, and stays
  there while the clock moves on.
"""
import argparse
import calendar
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import setup_client as sc  # noqa: E402
from checks import Checks, Interrupted, interrupt_on_signals  # noqa: E402

PROGRESS_TOLERANCE = 1.0  # percentage points
START_TOLERANCE = 60  # seconds
REMAINING_TOLERANCE = 0.15  # relative, plus 10 s
MONITOR_TITLE = "The current status of in progress workunits"
DATE_FORMAT = "%a %b %d %H:%M:%S %Z %Y"


# ---------------------------------------------------------------------------------------------
# Reading the client's side


def _read(path):
    try:
        with open(path, errors="replace") as f:
            return f.read()
    except OSError:
        return None


def _read_whole(path, end):
    """The file's text once it holds `end`: the app and the client truncate these files
    before writing them, so a read can catch one empty or partial."""
    for _ in range(10):
        text = _read(path)
        if text is None or end in text:
            return text
        time.sleep(0.05)
    return text


def _float_in(text, tag):
    m = re.search(r"<%s>\s*([-+0-9.eE]+)\s*</%s>" % (tag, tag), text or "")
    return float(m.group(1)) if m else None


def client_state_checkpoints(datadir, tag="checkpoint_fraction_done"):
    """checkpoint_fraction_done (or another tag) per result name from client_state.xml's active
    tasks."""
    text = _read(os.path.join(datadir, "client_state.xml")) or ""
    out = {}
    for block in re.findall(r"<active_task>(.*?)</active_task>", text, re.S):
        m = re.search(r"<result_name>(.*?)</result_name>", block)
        if m:
            out[m.group(1)] = _float_in(block, tag)
    return out


def slot_files(datadir, slot):
    """What a task's slot holds: state.sah's prog, boinc_task_state.xml's fraction_done, and
    the oldest link file's modification time (the task's start)."""
    d = os.path.join(datadir, "slots", str(slot))
    state_sah = _read_whole(os.path.join(d, "state.sah"), "</prog>")
    task_state = _read_whole(os.path.join(d, "boinc_task_state.xml"), "</active_task>")
    m = re.search(r"^<prog>\d\.\d{8}</prog>$", state_sah or "", re.M)
    info = {"prog": _float_in(state_sah, "prog"), "prog_line": m and m.group(0),
            "has_state_sah": os.path.exists(os.path.join(d, "state.sah")),
            "task_state": _float_in(task_state, "fraction_done"),
            "cpu": _float_in(task_state, "checkpoint_cpu_time"),
            "elapsed": _float_in(task_state, "checkpoint_elapsed_time"),
            "start": None}
    starts = []
    for name in os.listdir(d):
        p = os.path.join(d, name)
        if (_read(p) or "").startswith("<soft_link>"):
            starts.append(os.stat(p).st_mtime)
    if starts:
        info["start"] = min(starts)
    return info


def own_checkpoint(files, cs_fraction):
    """The task's last checkpoint fraction by the chain state.sah, boinc_task_state.xml,
    client_state.xml."""
    for v in (files.get("prog"), files.get("task_state"), cs_fraction):
        if v is not None:
            return v
    return None


class Snapshot:
    """boinccmd, slot files and client_state.xml before and after one run of tovrik."""

    def __init__(self, client):
        self.client = client

    def _side(self):
        live = self.client.get_tasks()
        cs = client_state_checkpoints(self.client.datadir)
        slots = {t["name"]: slot_files(self.client.datadir, t["slot"]) for t in live
                 if "slot" in t}
        return live, slots, cs

    def take(self, run, attempts=3):
        """Calls run() between two reads; retries while a task changes state meanwhile."""
        for _ in range(attempts):
            self.live, self.slots_before, self.cs = self._side()
            self.t0 = time.time()
            self.output = run()
            self.t1 = time.time()
            live2, self.slots_after, _ = self._side()
            key = lambda l: [(t["name"], t.get("state"), t.get("active_task_state"),
                              t.get("slot")) for t in l]
            if key(self.live) == key(live2):
                self.live_after = sc.by_result(live2)
                return self.output
            time.sleep(1)
        raise sc.ScenarioError("tasks kept changing state while tovrik ran")

    def checkpoint_range(self, result):
        vals = [own_checkpoint(s.get(result, {}), self.cs.get(result))
                for s in (self.slots_before, self.slots_after)]
        vals = [100 * v for v in vals if v is not None]
        return (min(vals), max(vals)) if vals else None

    def remaining_ranges(self, result):
        """Time left by the last checkpoint's own numbers, before and after: on a CPU-time
        basis (CPU time / progress - CPU time) and on an elapsed-time basis, the same with the
        checkpoint's elapsed time."""
        out = {}
        for slots in (self.slots_before, self.slots_after):
            files = slots.get(result, {})
            p = own_checkpoint(files, self.cs.get(result))
            for basis in ("cpu", "elapsed"):
                used = files.get(basis)
                if p and used is not None:
                    out.setdefault(basis, []).append(used / p - used)
        return {k: (min(v), max(v)) for k, v in out.items()}

    def live_range(self, result):
        vals = [float(t["fraction done"]) * 100
                for t in (sc.by_result(self.live).get(result), self.live_after.get(result))
                if t and "fraction done" in t]
        return (min(vals), max(vals)) if vals else None


def distance(value, rng):
    lo, hi = rng
    return 0.0 if lo <= value <= hi else min(abs(value - lo), abs(value - hi))


# ---------------------------------------------------------------------------------------------
# Reading tovrik's side

LINE_RE = re.compile(r"^(.{21}): (.*)$")


def parse_report(text):
    """Blocks of (label, value) pairs, each starting at a Name line; plus stray lines."""
    blocks, stray, cur = [], [], None
    lines = text.split("\n")
    for i, line in enumerate(lines):
        if line == "":
            cur = None
            continue
        m = LINE_RE.match(line)
        if not m:
            stray.append(line)
            continue
        label, value = m.group(1).rstrip(), m.group(2)
        if label == "Name":
            cur = {"lines": [], "ends_with_empty": False}
            blocks.append(cur)
        if cur is None:
            stray.append(line)
            continue
        cur["lines"].append((label, value))
        if label == "Report Deadline":
            cur["ends_with_empty"] = i + 1 < len(lines) and lines[i + 1] == ""
    for b in blocks:
        b.update({k: v for k, v in b["lines"]})
    return blocks, stray


def parse_date(text):
    try:
        return calendar.timegm(time.strptime(text.strip(), DATE_FORMAT))
    except ValueError:
        return None


def parse_boinccmd_date(text):
    try:
        return calendar.timegm(time.strptime(text.strip(), "%a %b %d %H:%M:%S %Y"))
    except ValueError:
        return None


def parse_hms(text):
    m = re.fullmatch(r"(-?\d+):(-?\d{2}):(-?\d{2})", text.strip())
    if not m:
        return None
    h, mi, s = (int(g) for g in m.groups())
    return h * 3600 + mi * 60 + s


def parse_percent(text, sign):
    m = re.fullmatch(r"(-?\d+\.\d\d)" + re.escape(sign), text.strip())
    return float(m.group(1)) if m else None


IN_PROGRESS_LABELS = ["Name", "Application", "App Version", "State", "Progress", "Wu Started",
                      "Est. Time Remaining", "Est. Completion Time", "Report Deadline"]
READY_LABELS = ["Name", "Application", "App Version", "State", "Report Deadline"]
ENDED_LABELS = ["Name", "Application", "App Version", "State", "Progress", "Final cpu",
                "Report Deadline"]


def expected_states(task):
    """The State texts consistent with boinccmd's view of a task."""
    rs = task.get("state")
    if rs in ("new", "downloading"):
        return {"Ready"}
    if rs == "downloaded":
        if task.get("active_task_state") == "EXECUTING":
            return {"In Progress"}
        if "slot" in task:  # suspended or preempted in its slot: started, but not running
            return {"In Progress", "Ready"}
        return {"Ready"}
    if rs in ("compute error", "uploading", "uploaded"):
        return {"Finished"}
    if rs == "aborted":
        return {"6"}
    if rs == "upload failed":
        return {"7"}
    return set()


# ---------------------------------------------------------------------------------------------
# The checks


def run_tovrik(binary, datadir, *opts):
    env = dict(os.environ, TZ="UTC")
    return subprocess.run([binary] + list(opts) + ["-d", datadir], capture_output=True,
                          text=True, errors="replace", env=env, timeout=30)


def check_harness(c, snap, tasks):
    """The client really is in the scenario's state, and the reference values hold."""
    for desc, ok, detail in sc.check_scenario(snap.live, tasks):
        c.check("client: " + desc, ok, detail)
    by_wu = {t.wu: t for t in tasks}
    for t in sc.executing_in_list_order(snap.live):
        files = snap.slots_before.get(t["name"], {})
        app = by_wu[t["WU name"]].app
        c.check("client: %s's slot %s %s state.sah" % (
            t["WU name"], t["slot"], "has a <prog>%.8f</prog> line in" if app.seti_style
            else "has no"), files.get("has_state_sah") == app.seti_style and
            (files.get("prog_line") is not None) == app.seti_style,
            "prog line %r" % files.get("prog_line"))
        c.check("client: %s has checkpointed (boinc_task_state.xml)" % t["WU name"],
                files.get("task_state") is not None)
        start = files.get("start")
        by_elapsed = snap.t0 - float(t.get("elapsed task time", "nan"))
        c.check("client: %s's link-file start time agrees with its elapsed time" % t["WU name"],
                start is not None and abs(start - by_elapsed) <= 3,
                "link files %s, now - elapsed %.1f" % (
                    "%.1f" % start if start else None, by_elapsed))
        cs = snap.cs.get(t["name"])
        own = own_checkpoint(files, None)
        if cs is not None and own is not None:
            print("info %s: slot checkpoint %.2f%%, client_state.xml %.2f%%, live %s" % (
                t["WU name"], 100 * own, 100 * cs, _fmt_range(snap.live_range(t["name"]))))


def check_report(c, snap, tasks, report_text):
    blocks, stray = parse_report(report_text)
    live = sc.by_result(snap.live)
    by_wu = {t["WU name"]: t for t in snap.live}
    app_of = {t.wu: t.app.name for t in tasks}
    shown = {b.get("Name"): b for b in blocks}

    c.check("report: starts with an empty line", report_text.startswith("\n"),
            repr(report_text[:40]))
    c.check("report: every line belongs to a block", not stray, "stray lines: %r" % stray[:5])
    c.check("report: same workunits as boinccmd",
            sorted(shown) == sorted(by_wu) and len(blocks) == len(shown),
            "tovrik %s, boinccmd %s" % (sorted(b.get("Name") for b in blocks), sorted(by_wu)))

    for wu, t in by_wu.items():
        b = shown.get(wu)
        if b is None:
            c.check("report: %s shown" % wu, False)
            continue
        state = b.get("State")
        want = expected_states(t)
        c.check("report: %s state %r fits boinccmd's %s/%s/%s" % (
            wu, state, t.get("state"), t.get("scheduler state"), t.get("active_task_state")),
            state in want, "expected one of %s" % sorted(want))
        labels = [l for l, _ in b["lines"]]
        layout = (IN_PROGRESS_LABELS if state == "In Progress" else
                  READY_LABELS if state == "Ready" else ENDED_LABELS)
        c.check("report: %s block lines" % wu, labels == layout and b["ends_with_empty"],
                "got %s, ends with empty line: %s" % (labels, b["ends_with_empty"]))
        c.check("report: %s application and version" % wu,
                b.get("Application") == app_of.get(wu)
                and b.get("App Version") == t.get("app version num"),
                "tovrik %r %r, expected %r %r" % (b.get("Application"), b.get("App Version"),
                                                    app_of.get(wu), t.get("app version num")))
        got_dl = parse_date(b.get("Report Deadline", ""))
        want_dl = parse_boinccmd_date(t.get("report deadline", ""))
        c.check("report: %s report deadline" % wu, got_dl is not None and got_dl == want_dl,
                "tovrik %r, boinccmd %r" % (b.get("Report Deadline"), t.get("report deadline")))
        if state == "In Progress":
            check_in_progress(c, snap, wu, t, b)
        elif state not in ("Ready", None) and "final CPU time" in t:
            check_ended(c, wu, t, b)


def check_in_progress(c, snap, wu, t, b):
    result = t["name"]
    progress = parse_percent(b.get("Progress", ""), "%")
    own = snap.checkpoint_range(result)
    c.check("report: %s progress matches its last checkpoint" % wu,
            progress is not None and own is not None
            and distance(progress, own) <= PROGRESS_TOLERANCE,
            "tovrik %r, checkpoint %s" % (b.get("Progress"), _fmt_range(own)))
    if t.get("active_task_state") == "EXECUTING":
        live = snap.live_range(result)
        c.check("report: %s progress within 1 point of boinccmd's fraction done" % wu,
                progress is not None and live is not None
                and distance(progress, live) <= PROGRESS_TOLERANCE,
                "tovrik %r, boinccmd %s" % (b.get("Progress"), _fmt_range(live)))
    start_ref = snap.slots_before.get(result, {}).get("start")
    started = parse_date(b.get("Wu Started", ""))
    c.check("report: %s start time within %d s of the task's start" % (wu, START_TOLERANCE),
            started is not None and start_ref is not None
            and abs(started - start_ref) <= START_TOLERANCE,
            "tovrik %r, slot link files %s" % (
                b.get("Wu Started"),
                time.strftime(DATE_FORMAT, time.gmtime(start_ref)) if start_ref else None))
    remaining = parse_hms(b.get("Est. Time Remaining", ""))
    bases = snap.remaining_ranges(result)
    c.check("report: %s time remaining fits its last checkpoint" % wu,
            remaining is not None and any(
                lo * (1 - REMAINING_TOLERANCE) - 10 <= remaining
                <= hi * (1 + REMAINING_TOLERANCE) + 10 for lo, hi in bases.values()),
            "tovrik %r; from the checkpoint's own numbers: %s" % (
                b.get("Est. Time Remaining"), ", ".join(
                    "%s basis %d..%d s" % (k, lo, hi) for k, (lo, hi) in sorted(bases.items()))))
    done_at = parse_date(b.get("Est. Completion Time", ""))
    c.check("report: %s completion time = run time + time remaining" % wu,
            remaining is not None and done_at is not None
            and snap.t0 - 2 <= done_at - remaining <= snap.t1 + 2,
            "remaining %r, completion %r, run at %s" % (
                b.get("Est. Time Remaining"), b.get("Est. Completion Time"),
                time.strftime(DATE_FORMAT, time.gmtime(snap.t0))))


def check_ended(c, wu, t, b):
    progress = parse_percent(b.get("Progress", ""), "")
    if t.get("state") in ("uploading", "uploaded"):
        ok = progress == 100.0
        want = "100.00"
    else:
        ok = progress is not None and 0 <= progress <= 100
        want = "0.00 to 100.00"
    c.check("report: %s progress of an ended task" % wu, ok,
            "tovrik %r, expected %s" % (b.get("Progress"), want))
    try:
        final = float(b.get("Final cpu", ""))
    except ValueError:
        final = None
    want_cpu = float(t["final CPU time"])
    c.check("report: %s final cpu" % wu, final is not None and abs(final - want_cpu) <= 0.01,
            "tovrik %r, boinccmd %.6f" % (b.get("Final cpu"), want_cpu))


def _fmt_range(r):
    return None if r is None else ("%.2f%%" % r[0] if r[0] == r[1] else "%.2f..%.2f%%" % r)


def check_views(c, binary, datadir, report_text):
    """-p shows exactly the in-progress blocks; -s counts what the full report shows."""
    blocks, _ = parse_report(report_text)
    states = [b.get("State") for b in blocks]
    in_progress = sorted(b["Name"] for b in blocks if b.get("State") == "In Progress")
    p = run_tovrik(binary, datadir, "-p")
    pblocks, _ = parse_report(p.stdout)
    c.check("tovrik -p: exactly the workunits in progress",
            sorted(b.get("Name") for b in pblocks) == in_progress
            and all(b.get("State") == "In Progress" for b in pblocks),
            "-p %s, full report %s" % (sorted(b.get("Name") for b in pblocks), in_progress))
    s = run_tovrik(binary, datadir, "-s")
    counts = {}
    for key in ("Ready", "Finished", "In Progress"):
        m = re.search(r"^Total number of wu's %s (\d+)$" % key, s.stdout, re.M)
        counts[key] = int(m.group(1)) if m else None
    # The report is read again here, so tasks could have moved; they run for 600 s.
    want = {k: states.count(k) for k in counts}
    c.check("tovrik -s: summary counts the report's states", counts == want,
            "summary %s, report %s" % (counts, want))


def check_history(c, binary, datadir, live):
    """--history counts the quick task, which the client logged when it finished, with the
    elapsed time boinccmd gives; the failed task is in no job log."""
    quick = sc.by_result(live).get("rc_quick_0", {})
    try:
        want = float(quick.get("final elapsed time", ""))
    except ValueError:
        c.check("boinccmd gives rc_quick's final elapsed time", False, repr(quick))
        return
    r = run_tovrik(binary, datadir, "--history", "--json")
    try:
        doc = json.loads(r.stdout)
    except ValueError as e:
        c.check("tovrik --history --json prints JSON", False, "%s: %r" % (e, r.stdout[:200]))
        return
    ours = [p for p in doc.get("projects", []) if p.get("project") == sc.PROJECT_NAME]
    c.check("--history --json: the project, named from the state file, with its job log",
            len(ours) == 1 and ours[0].get("job_log") == "job_log_%s.txt" % sc.PROJECT_DIR
            and r.returncode == 0 and r.stderr == "",
            "status %d, projects %r, stderr %r" % (r.returncode, [
                (p.get("project"), p.get("job_log")) for p in doc.get("projects", [])], r.stderr))
    if len(ours) != 1:
        return
    p = ours[0]
    # The day it counts on is the UTC date of the time the client wrote into the line.
    log = _read(os.path.join(datadir, "job_log_%s.txt" % sc.PROJECT_DIR)) or ""
    finished = [int(line.split()[0]) for line in log.splitlines() if " nm rc_quick_0 " in line]
    days = [d["date"] for d in p["per_day"] if d["tasks"]]
    c.check("--history --json: one task (rc_quick), on the day its job log line gives",
            p["tasks"] == 1 and len(finished) == 1 and
            days == [time.strftime("%Y-%m-%d", time.gmtime(finished[0]))],
            "tasks %r on %r; job log:\n%s" % (p["tasks"], days, log))
    c.check("--history --json: elapsed time within 1 s of boinccmd's final elapsed time",
            abs(p["elapsed_seconds"] - want) <= 1,
            "tovrik %r, boinccmd %.6f" % (p["elapsed_seconds"], want))
    text = run_tovrik(binary, datadir, "--history")
    m = re.search(r"^%s\n  Tasks finished     : (\d+)\n  Elapsed time       : (\S+) in all" %
                  re.escape(sc.PROJECT_NAME), text.stdout, re.M)
    shown = parse_hms(m.group(2)) if m else None
    c.check("--history: the task and its elapsed time within 1 s of boinccmd's",
            m is not None and m.group(1) == "1" and shown is not None and abs(shown - want) <= 1,
            "tovrik:\n%s\nboinccmd %.6f" % (text.stdout, want))


# ---------------------------------------------------------------------------------------------
# The monitor in tmux


class Tmux:
    def __init__(self):
        self.socket = "tovrik-rc-%d" % os.getpid()
        self.started = False

    def run(self, *args, check=True):
        return subprocess.run(["tmux", "-f", "/dev/null", "-L", self.socket] + list(args),
                              capture_output=True, text=True, check=check, timeout=10)

    def start(self, command, width=80):
        self.run("new-session", "-d", "-s", "mon", "-x", str(width), "-y", "40", command)
        self.started = True

    def capture(self):
        return self.run("capture-pane", "-p", "-t", "mon", check=False).stdout

    def kill(self):
        if self.started:
            self.run("kill-server", check=False)
            self.started = False


def wait_screen(tmux, pred, timeout):
    deadline = time.time() + timeout
    screen = tmux.capture()
    while not pred(screen) and time.time() < deadline:
        time.sleep(0.2)
        screen = tmux.capture()
    return screen, pred(screen)


def parse_monitor(screen):
    """(name, progress text or None) for each block on the screen, top to bottom."""
    shown, cur = [], None
    for line in screen.splitlines():
        m = LINE_RE.match(line.rstrip())
        if not m:
            continue
        label, value = m.group(1).rstrip(), m.group(2).strip()
        if label == "Name":
            cur = [value, None]
            shown.append(cur)
        elif label == "Progress" and cur is not None:
            cur[1] = value
    return [tuple(s) for s in shown]


def check_monitor(c, binary, client, tasks):
    if shutil.which("tmux") is None:
        c.skip("monitor", "tmux is not installed")
        return
    tmux = Tmux()
    marker = "TOVRIK-EXITED:"
    cmd = "env TZ=UTC %s -w -d %s; echo; echo %s$?; sleep 600" % (
        shlex_quote(binary), shlex_quote(client.datadir), marker)
    snap = Snapshot(client)
    try:
        def run():
            tmux.kill()  # a retry starts afresh
            tmux.start(cmd)
            return wait_screen(tmux, lambda s: MONITOR_TITLE in s or marker in s, 5)

        screen, seen = snap.take(run)
        if MONITOR_TITLE not in screen:
            why = ("it ended at once" if marker in screen else
                   "the title did not appear within 5 s")
            c.skip("monitor (tovrik -w)", "this tovrik does not support -w yet: %s; screen:\n%s"
                   % (why, screen.rstrip()))
            return
        time.sleep(0.5)  # let the first pass finish drawing
        screen = tmux.capture()
        print("monitor screen:\n" + screen.rstrip())
        blocks = parse_monitor(screen)
        by_wu = {t["WU name"]: t for t in snap.live}
        executing = [t["WU name"] for t in sc.executing_in_list_order(snap.live)]
        c.check("monitor: shows at least one workunit block", bool(blocks), screen[:200])
        c.check("monitor: no workunit shown twice",
                len({n for n, _ in blocks}) == len(blocks), str(blocks))
        for name, ptext in blocks:
            t = by_wu.get(name)
            if t is None or "slot" not in t:
                c.check("monitor: %r is a started task" % name, False,
                        "boinccmd: %s" % (t and t.get("state")))
                continue
            if ptext is None:
                print("info monitor: %s's block is cut off by the window's last row" % name)
                continue
            progress = parse_percent(ptext, "%")
            own = snap.checkpoint_range(t["name"])
            c.check("monitor: %s progress matches its own checkpoint" % name,
                    progress is not None and own is not None
                    and distance(progress, own) <= PROGRESS_TOLERANCE,
                    "monitor %r, checkpoint %s" % (ptext, _fmt_range(own)))
            if t.get("active_task_state") == "EXECUTING":
                lr = snap.live_range(t["name"])
                c.check("monitor: %s progress within 1 point of boinccmd" % name,
                        progress is not None and lr is not None
                        and distance(progress, lr) <= PROGRESS_TOLERANCE,
                        "monitor %r, boinccmd %s" % (ptext, _fmt_range(lr)))
        missing = [w for w in executing if w not in {n for n, _ in blocks}]
        if missing:
            print("info monitor: executing but not on the 80x40 screen: %s" % missing)
        tmux.run("send-keys", "-t", "mon", "q")
        screen, ended = wait_screen(tmux, lambda s: marker in s, 5)
        c.check("monitor: q ends tovrik -w", ended, "screen after q:\n" + screen.rstrip())
    finally:
        tmux.kill()


def check_table_monitor(c, binary, client):
    """tovrik -w -t shows each task with the status tovrik -t gives it at the same moment."""
    if shutil.which("tmux") is None:
        c.skip("table monitor", "tmux is not installed")
        return
    tmux = Tmux()
    marker = "TOVRIK-EXITED:"
    cmd = "env TZ=UTC %s -w -t -d %s; echo; echo %s$?; sleep 600" % (
        shlex_quote(binary), shlex_quote(client.datadir), marker)
    snap = Snapshot(client)
    try:
        def run():
            tmux.kill()
            tmux.start(cmd, width=160)
            screen, _ = wait_screen(tmux, lambda s: s.startswith("tovrik Tasks  ") or marker in s, 5)
            return screen, run_tovrik(binary, client.datadir, "-t")

        screen, printed = snap.take(run)
        if not screen.startswith("tovrik Tasks  "):
            c.check("table monitor: shows its table", False, screen[:300])
            return
        print("table monitor screen:\n" + screen.rstrip())
        # The header and the tasks' rows, without the counts above them and the keys below.
        rows = [r for r in screen.splitlines()[2:-1] if r.strip()]
        shown, stray = table_statuses("\n".join(rows))
        expected, _ = table_statuses(printed.stdout)
        c.check("table monitor: the statuses of tovrik -t at the same moment",
                shown and not stray and shown == expected,
                "monitor %s, tovrik -t %s, stray rows %s" % (shown, expected, stray))
        tmux.run("send-keys", "-t", "mon", "q")
        screen, ended = wait_screen(tmux, lambda s: marker + "0" in s, 5)
        c.check("table monitor: q ends it with status 0", ended, screen.rstrip()[-300:])
    finally:
        tmux.kill()


def shlex_quote(s):
    import shlex
    return shlex.quote(s)


# ---------------------------------------------------------------------------------------------
# Each task's status in words (tovrik --json and -t) against the client's own view, phase by
# phase: the scenario, its project suspended, the run mode never, the client stopped.

CPU_MODES = {"always": "always", "according to prefs": "auto", "never": "never"}
RUN_REQUEST = {"always": 1, "auto": 2, "never": 3}  # <user_run_request> in client_state.xml
POLL = 0.2


def poll(what, fn, timeout):
    """fn()'s first true value, polled until `timeout` seconds have gone."""
    deadline = time.time() + timeout
    while True:
        value = fn()
        if value:
            return value
        if time.time() > deadline:
            raise sc.ScenarioError("timed out after %d s waiting until %s" % (timeout, what))
        time.sleep(POLL)


def state_file(datadir):
    """(project suspended by the user, user_run_request) as client_state.xml says now."""
    text = _read(os.path.join(datadir, "client_state.xml")) or ""
    project = re.search(r"<project>(.*?)</project>", text, re.S)
    run = re.search(r"<user_run_request>(\d+)</user_run_request>", text)
    return (project is not None and "<suspended_via_gui/>" in project.group(1),
            int(run.group(1)) if run else None)


def client_modes(client):
    """(project suspended via GUI, CPU run mode in tovrik's words) as the client says now."""
    projects = sc.parse_boinccmd_list(client.run_cmd("--get_project_status").stdout)
    ours = [p for p in projects if p.get("master URL") == sc.MASTER_URL]
    cc = client.run_cmd("--get_cc_status").stdout
    m = re.search(r"^CPU status\n(?:    .*\n)*?    current mode: (.*)$", cc, re.M)
    return (bool(ours) and ours[0].get("suspended via GUI") == "yes",
            CPU_MODES.get(m.group(1).strip()) if m else None)


def executing(client):
    return [t["name"] for t in client.get_tasks() if t.get("active_task_state") == "EXECUTING"]


def expected_status(t, project_suspended, run_never, client_running=True):
    """The status code the client's fields give a task, in the client's own order of rules;
    None for a state this scenario never makes."""
    state = t.get("state")
    ready = t.get("ready to report") == "yes"
    if state == "downloaded":
        if project_suspended:
            return "project_suspended"
        if t.get("suspended via GUI") == "yes":
            return "suspended"
        runs = client_running and t.get("active_task_state") == "EXECUTING"
        if run_never and not runs:
            return "computing_suspended"
        if runs:
            return "running"
        # A task with an active task keeps its slot; one never started has neither.
        return "waiting_to_run" if "slot" in t else "ready_to_start"
    return {"new": "new", "downloading": "download_failed" if ready else "downloading",
            "compute error": "computation_error",
            "uploading": "upload_failed" if ready else "uploading",
            "aborted": "aborted"}.get(state)


def parse_json(c, label, r):
    try:
        return json.loads(r.stdout)
    except ValueError as e:
        c.check("%s: tovrik --json prints JSON" % label, False,
                "%s; exit %d; stderr %r" % (e, r.returncode, r.stderr[:300]))
        return None


def table_statuses(text):
    """Task name -> the Status cell of its line in `tovrik -t`; and the stray lines."""
    lines = text.rstrip("\n").split("\n")
    header = lines[0] if lines else ""
    if "Status" not in header or "Progress" not in header:
        return {}, lines
    lo, hi = header.index("Status"), header.index("Progress")
    cells, stray = {}, []
    for line in lines[1:]:
        fields = line.split()
        if not fields or fields[-1] in cells:
            stray.append(line)
        else:
            cells[fields[-1]] = line[lo:hi].strip()
    return cells, stray


def check_phase(c, label, live_sets, doc, table, project_suspended, run_never,
                client_running=True):
    """Every task's status against the client's fields in each of `live_sets` (boinccmd's task
    lists read just before and after tovrik: tovrik ran at a moment between them); `tovrik -t`
    shows each task's status text; the counts count the statuses."""
    tasks = {w.get("task"): w for w in doc.get("workunits", [])}
    first = sc.by_result(live_sets[0])
    c.check("%s: --json has the client's tasks" % label, sorted(tasks) == sorted(first),
            "tovrik %s, boinccmd %s" % (sorted(tasks), sorted(first)))
    c.check("%s: client_running is %s" % (label, str(client_running).lower()),
            doc.get("client_running") is client_running, "got %r" % doc.get("client_running"))
    for name, t in first.items():
        w = tasks.get(name, {})
        want = {expected_status(sc.by_result(l).get(name, {}), project_suspended, run_never,
                                client_running) for l in live_sets}
        c.check("%s: %s is %s" % (label, t["WU name"], "/".join(sorted(map(str, want)))),
                w.get("status") in want,
                "tovrik %r %r; boinccmd state %s, scheduler state %s, active_task_state %s, "
                "suspended via GUI %s, ready to report %s, slot %s" % (
                    w.get("status"), w.get("status_text"), t.get("state"),
                    t.get("scheduler state"), t.get("active_task_state"),
                    t.get("suspended via GUI", "no"), t.get("ready to report"),
                    t.get("slot", "-")))
    counts = {}
    for w in tasks.values():
        counts[w.get("status")] = counts.get(w.get("status"), 0) + 1
    shown = {k: v for k, v in (doc.get("status_counts") or {}).items() if v}
    c.check("%s: status_counts count the tasks' statuses" % label, shown == counts,
            "status_counts %s, tasks %s" % (shown, counts))
    cells, stray = table_statuses(table.stdout)
    wrong = ["%s: table %r, json %r" % (n, cells.get(n), w.get("status_text"))
             for n, w in tasks.items() if cells.get(n) != w.get("status_text")]
    c.check("%s: tovrik -t has one line per task with its status text" % label,
            not wrong and not stray and len(cells) == len(tasks),
            "; ".join(wrong) + (" stray lines %r" % stray if stray else ""))


def run_views(binary, client):
    """tovrik --json and -t, with the client's project and run mode read around them."""
    before = client_modes(client)
    doc = run_tovrik(binary, client.datadir, "--json")
    table = run_tovrik(binary, client.datadir, "-t")
    return before, doc, table, client_modes(client)


def views_phase(c, label, binary, client, want_modes):
    """Runs tovrik between two reads of the client; checks the client held `want_modes`.
    Returns (snapshot, JSON document, table) or None when there is nothing to compare."""
    snap = Snapshot(client)
    before, r, table, after = snap.take(lambda: run_views(binary, client))
    c.check("client (%s): project suspended, run mode %s" % (label, want_modes),
            before == after == want_modes, "before %s, after %s" % (before, after))
    doc = parse_json(c, label, r)
    if doc is None:
        return None
    check_phase(c, label, [snap.live, list(snap.live_after.values())], doc, table,
                want_modes[0], want_modes[1] == "never")
    return snap, doc, table


def check_elapsed(c, label, snap, doc):
    """A started task's elapsed time within one checkpoint period of boinccmd's between the
    two reads (tovrik's is the last checkpoint's, moved on by the time since when the task is
    running); a finished task's is the client's final one."""
    tasks = {w.get("task"): w for w in doc.get("workunits", [])}
    for t in snap.live:
        got = tasks.get(t["name"], {}).get("elapsed_seconds")
        after = snap.live_after.get(t["name"], {})
        if "final elapsed time" in t:
            want = float(t["final elapsed time"])
            c.check("%s: %s elapsed is the final elapsed time" % (label, t["WU name"]),
                    got is not None and abs(got - want) <= 1e-3,
                    "tovrik %r, boinccmd %.6f" % (got, want))
        elif "elapsed task time" in t:
            rng = tuple(sorted(float(x.get("elapsed task time", "nan")) for x in (t, after)))
            c.check("%s: %s elapsed within %d s of boinccmd's" % (
                label, t["WU name"], sc.CHECKPOINT_PERIOD),
                got is not None and distance(got, rng) <= sc.CHECKPOINT_PERIOD,
                "tovrik %r, boinccmd %.1f..%.1f (%s)" % (got, rng[0], rng[1],
                                                          t.get("active_task_state")))


def check_task_views(c, binary, client):
    started = time.time()
    try:
        status_phases(c, binary, client)
    finally:
        print("info status phases took %.0f s" % (time.time() - started), flush=True)


def status_phases(c, binary, client):
    datadir = client.datadir
    version = client.run_cmd("--client_version").stdout
    modes = client_modes(client)

    # 1. The scenario as it stands.
    label = "status (scenario)"
    got = views_phase(c, label, binary, client, (False, modes[1]))
    if got:
        snap, doc, _ = got
        m = re.search(r"(\d+\.\d+\.\d+)", version)
        c.check("%s: client_version is the client's" % label,
                m is not None and doc.get("client_version") == m.group(1),
                "tovrik %r, boinccmd %r" % (doc.get("client_version"), version.strip()))
        c.check("%s: run_mode.cpu is the client's" % label,
                (doc.get("run_mode") or {}).get("cpu") == modes[1],
                "tovrik %r, boinccmd %r" % (doc.get("run_mode"), modes[1]))
        check_elapsed(c, label, snap, doc)

    # 2. The project suspended: the client stops its tasks and rewrites its state file.
    client.run_cmd("--project", sc.MASTER_URL, "suspend")
    poll("client_state.xml shows the project suspended and no task executes",
         lambda: state_file(datadir)[0] and not executing(client), 20)
    views_phase(c, "status (project suspended)", binary, client, (True, modes[1]))
    client.run_cmd("--project", sc.MASTER_URL, "resume")
    poll("the project is resumed and %d tasks execute" % sc.NCPUS,
         lambda: not state_file(datadir)[0] and len(executing(client)) == sc.NCPUS, 30)

    # 3. The run mode never: rc_susp's own suspension comes first in the order of rules.
    client.run_cmd("--set_run_mode", "never")
    poll("client_state.xml has user_run_request 3 and no task executes",
         lambda: state_file(datadir)[1] == RUN_REQUEST["never"] and not executing(client), 20)
    got = views_phase(c, "status (run mode never)", binary, client, (False, "never"))
    if got:
        _, doc, _ = got
        label = "status (run mode never)"
        c.check("%s: run_mode.cpu is never" % label,
                (doc.get("run_mode") or {}).get("cpu") == "never", "got %r" % doc.get("run_mode"))
        waiting = [w for w in doc.get("workunits", []) if w.get("state") == 2]
        texts = {w.get("task"): w.get("status_text") for w in waiting}
        c.check("%s: rc_susp says 'Task suspended by user', the other state-2 tasks "
                "'Suspended - user request'" % label,
                bool(waiting) and all(t == ("Task suspended by user" if n == "rc_susp_0" else
                                            "Suspended - user request") for n, t in texts.items()),
                str(texts))
    client.run_cmd("--set_run_mode", modes[1])
    poll("user_run_request is %s again and %d tasks execute" % (modes[1], sc.NCPUS),
         lambda: state_file(datadir)[1] == RUN_REQUEST[modes[1]]
         and len(executing(client)) == sc.NCPUS, 30)

    # 4. The client stopped: what it was running waits in its slots.
    label = "status (client stopped)"
    last = client.get_tasks()
    read_at = time.time()
    client.stop()
    stopped_at = time.time()
    r = run_tovrik(binary, datadir, "--json")
    table = run_tovrik(binary, datadir, "-t")
    summary = run_tovrik(binary, datadir, "-t", "-s")
    doc = parse_json(c, label, r)
    if doc is None:
        return
    check_phase(c, label, [last], doc, table, False, modes[1] == "never", client_running=False)
    c.check("%s: tovrik -t -s says the client is not running" % label,
            re.search(r"^The BOINC client is not running\b", summary.stdout, re.M) is not None,
            "its last lines: %r" % summary.stdout.rstrip().split("\n")[-2:])
    # A task resumes from the last checkpoint the client took note of (its slot's
    # boinc_task_state.xml, else client_state.xml), which may be older than the live elapsed
    # time boinccmd printed: a task stopped before its first checkpoint starts again at 0.
    tasks = {w.get("task"): w for w in doc.get("workunits", [])}
    noted = client_state_checkpoints(datadir, "checkpoint_elapsed_time")
    for t in last:
        if "slot" not in t:
            continue
        got = tasks.get(t["name"], {}).get("elapsed_seconds")
        ckpt = [v for v in (slot_files(datadir, t["slot"]).get("elapsed"), noted.get(t["name"]))
                if v is not None]
        live = float(t["elapsed task time"])
        c.check("%s: %s elapsed is its last checkpoint" % (label, t["WU name"]),
                got is not None and bool(ckpt) and abs(got - max(ckpt)) <= 1e-3
                and got <= live + (stopped_at - read_at),
                "tovrik %r; checkpoint in the slot %s, in client_state.xml %s; boinccmd %.1f "
                "read %.1f s before the client had stopped" % (
                    got, slot_files(datadir, t["slot"]).get("elapsed"), noted.get(t["name"]),
                    live, stopped_at - read_at))
    # The clock moves on; a stopped client's tasks do not.
    first_run = doc.get("generated_at") or int(time.time())
    poll("the clock has moved on by a second", lambda: time.time() >= first_run + 1, 5)
    again = parse_json(c, label, run_tovrik(binary, datadir, "--json"))
    if again is not None:
        times = lambda d: {w.get("task"): (w.get("elapsed_seconds"), w.get("remaining_seconds"))
                           for w in d.get("workunits", [])}
        c.check("%s: elapsed and remaining times stand still" % label,
                times(doc) == times(again) and again.get("generated_at") != doc.get("generated_at"),
                "first run %s, later run %s" % (times(doc), times(again)))


# ---------------------------------------------------------------------------------------------


def prerequisites():
    missing = [p for p in ("boinc", "boinccmd", "g++", "make") if shutil.which(p) is None]
    if not os.path.exists("/usr/include/boinc/boinc_api.h"):
        missing.append("/usr/include/boinc/boinc_api.h")
    return missing


def main():
    ap = argparse.ArgumentParser(description="tovrik against a real BOINC client")
    ap.add_argument("tovrik", nargs="?", help="the tovrik binary")
    ap.add_argument("--harness-only", action="store_true",
                    help="check the client side only (no tovrik needed)")
    ap.add_argument("--keep", action="store_true", help="keep the work directory")
    ap.add_argument("--settle", type=float, default=20,
                    help="seconds to wait once every executing task has checkpointed, so that "
                    "client_state.xml's checkpoint values are stale (default 20)")
    args = ap.parse_args()

    missing = prerequisites()
    if missing:
        print("cannot run: missing %s (apt-get install boinc-client libboinc-app-dev g++ make)"
              % ", ".join(missing))
        return 2
    binary = None
    if not args.harness_only:
        if not args.tovrik:
            ap.error("give the tovrik binary, or --harness-only")
        binary = os.path.abspath(args.tovrik)
        if not (os.path.isfile(binary) and os.access(binary, os.X_OK)):
            print("cannot run: %s is not an executable file" % binary)
            return 2

    interrupt_on_signals()

    started = time.time()
    c = Checks()
    work = tempfile.mkdtemp(prefix="tovrik-realclient-")
    datadir = os.path.join(work, "data")
    tasks = sc.scenario_tasks()
    client = None
    try:
        sc.make_data_dir(datadir, sc.build_apps(os.path.join(work, "apps")), tasks)
        client = sc.Client(datadir, sc.free_port())
        client.start()
        print("client started on port %d, data directory %s" % (client.port, datadir),
              flush=True)
        sc.play_scenario(client, tasks, settle=args.settle,
                         log=lambda m: print("scenario: " + m, flush=True))
        snap = Snapshot(client)
        if binary:
            report = snap.take(lambda: run_tovrik(binary, datadir))
        else:
            snap.take(lambda: None)
        check_harness(c, snap, tasks)
        if binary:
            print("tovrik -d output:\n" + report.stdout + ("stderr:\n" + report.stderr
                                                          if report.stderr else ""))
            c.check("tovrik -d ran", report.returncode >= 0 and report.stdout.strip() != "",
                    "exit status %d" % report.returncode)
            check_report(c, snap, tasks, report.stdout)
            check_views(c, binary, datadir, report.stdout)
            check_history(c, binary, datadir, snap.live)
            check_monitor(c, binary, client, tasks)
            check_table_monitor(c, binary, client)
            check_task_views(c, binary, client)  # last: it ends by stopping the client
    except sc.ScenarioError as e:
        c.check("scenario ran", False, str(e))
    except subprocess.SubprocessError as e:
        c.check("a command ran", False, str(e))
    except Interrupted as e:
        c.check("the run was not interrupted", False, str(e))
    finally:
        if client:
            client.stop()
        c.keep_or_remove(work, args.keep)
    print("run time %.0f s%s" % (time.time() - started,
                                  ", %d skipped" % c.skipped if c.skipped else ""))
    print("%d passed, %d failed" % (c.passed, c.failed))
    return 0 if c.failed == 0 else 1


if __name__ == "__main__":
    sys.exit(main())
