#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""A real BOINC client with a local project, for end-to-end tests.

Used as a module by test_realclient.py, or by hand:

    python3 tests/realclient/setup_client.py DIR PORT [--no-scenario] [--hold SECONDS]

builds the test application, lays out the data directory DIR (which must not exist or be
empty) for a local project, starts `boinc` on 127.0.0.1:PORT, plays the scenario below and
keeps the client running until Ctrl-C (or SECONDS), then stops it. The client is stopped
(SIGTERM, then SIGKILL) whatever happens.

The scenario (3 CPUs, 8 tasks, list order = order in client_state.xml):

    rc_quick   setiapp    6 s   finishes              -> result state 4 (no network to upload)
    rc_fail    plainapp  10 s   boinc_finish(1)       -> result state 3 (compute error)
    rc_long_a  setiapp  600 s   runs throughout
    rc_abort   plainapp 600 s   starts when rc_quick ends, then aborted -> result state 6
    rc_susp    plainapp 600 s   starts when rc_fail ends, suspended after its first checkpoint
    rc_long_b  plainapp 600 s   starts when rc_susp is suspended (its slot stays taken)
    rc_long_c  setiapp  600 s   starts in rc_abort's freed slot
    rc_queued  setiapp  600 s   never starts (Ready)

The client gives each starting task the lowest free slot: rc_quick, rc_fail and rc_long_a
take slots 0, 1, 2; rc_abort takes 0 when rc_quick ends, rc_susp 1 when rc_fail ends;
rc_long_b takes 3 since the suspended rc_susp keeps slot 1; rc_long_c takes 0 after the
abort. The executing tasks, in list order rc_long_a, rc_long_b, rc_long_c, so sit in slots
2, 3, 0: not in list order. check_scenario() verifies this on the live client. A monitor
window of 40 rows holds three blocks; the first three tasks in progress in list order,
rc_long_a, rc_susp and rc_long_b, give it an executing task of each variant.
"""
import argparse
import ctypes
import hashlib
import os
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time
from dataclasses import dataclass, field

HERE = os.path.dirname(os.path.abspath(__file__))
MASTER_URL = "http://127.0.0.1/test/"
PROJECT_DIR = "127.0.0.1_test"  # the URL without scheme, other characters made "_"
PROJECT_NAME = "Local Test Project"
PLATFORM = "x86_64-pc-linux-gnu"
AUTHENTICATOR = "0123456789abcdef0123456789abcdef"
NCPUS = 3
CHECKPOINT_PERIOD = 2  # disk_interval, seconds
FLOPS = 1e9  # the client's default speed without benchmarks


@dataclass(frozen=True)
class App:
    name: str
    friendly: str
    version: int
    binary: str  # built by app/Makefile
    input_open: str  # logical name of the input file
    output_open: str
    seti_style: bool

    @property
    def exe_name(self):
        return "%s_%d.%02d_%s" % (self.name, self.version // 100, self.version % 100, PLATFORM)


SETI = App("setiapp", "SETI-style test app", 100, "tinyapp_seti", "work_unit.sah", "result.sah",
           True)
PLAIN = App("plainapp", "Plain test app", 712, "tinyapp_plain", "in", "out", False)
APPS = (SETI, PLAIN)


@dataclass
class Task:
    wu: str
    app: App
    seconds: float
    exit_code: int = 0
    deadline: int = 0  # filled by make_data_dir
    received: int = 0

    @property
    def result(self):
        return self.wu + "_0"


def scenario_tasks():
    return [
        Task("rc_quick", SETI, 6),
        Task("rc_fail", PLAIN, 10, exit_code=1),
        Task("rc_long_a", SETI, 600),
        Task("rc_abort", PLAIN, 600),
        Task("rc_susp", PLAIN, 600),
        Task("rc_long_b", PLAIN, 600),
        Task("rc_long_c", SETI, 600),
        Task("rc_queued", SETI, 600),
    ]


class ScenarioError(Exception):
    pass


def free_port():
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def build_apps(outdir):
    """Builds both app variants into outdir; returns {binary name: path}."""
    subprocess.run(["make", "-s", "-C", os.path.join(HERE, "app"), "OUT=" + outdir], check=True)
    return {b: os.path.join(outdir, b) for b in ("tinyapp_seti", "tinyapp_plain")}


def _md5(path):
    with open(path, "rb") as f:
        return hashlib.md5(f.read()).hexdigest()


def _write(path, text, mode=0o644):
    with open(path, "w") as f:
        f.write(text)
    os.chmod(path, mode)


def _file_xml(path, executable=False):
    name = os.path.basename(path)
    return (
        "<file>\n    <name>%s</name>\n    <nbytes>%d.000000</nbytes>\n"
        "    <max_nbytes>0.000000</max_nbytes>\n    <md5_cksum>%s</md5_cksum>\n"
        "    <status>1</status>\n%s    <download_url>%sdownload/%s</download_url>\n</file>\n"
        % (name, os.path.getsize(path), _md5(path), "    <executable/>\n" if executable else "",
           MASTER_URL, name))


def _output_file_xml(name):
    return ("<file>\n    <name>%s</name>\n    <nbytes>0.000000</nbytes>\n"
            "    <max_nbytes>1000000.000000</max_nbytes>\n    <status>0</status>\n"
            "    <upload_url>http://127.0.0.1/test_cgi/file_upload_handler</upload_url>\n</file>\n"
            % name)


def make_data_dir(datadir, binaries, tasks, password="rc-test-passwd"):
    """Lays out a data directory for the local project with tasks, all results in state 2."""
    os.makedirs(datadir, exist_ok=True)
    if os.listdir(datadir):
        raise ScenarioError("data directory %s is not empty" % datadir)
    now = int(time.time())
    projdir = os.path.join(datadir, "projects", PROJECT_DIR)
    os.makedirs(projdir)

    for i, t in enumerate(tasks):
        # Distinct deadlines (a week away, so no deadline pressure reorders the tasks).
        t.deadline = now + 7 * 86400 + 3600 * i + 37 * i
        t.received = now - 60 + i

    files, app_versions, workunits, results = [], [], [], []
    for app in APPS:
        exe = os.path.join(projdir, app.exe_name)
        shutil.copy(binaries[app.binary], exe)
        os.chmod(exe, 0o755)
        files.append(_file_xml(exe, executable=True))
        app_versions.append(
            "<app_version>\n    <app_name>%s</app_name>\n    <version_num>%d</version_num>\n"
            "    <platform>%s</platform>\n    <avg_ncpus>1.000000</avg_ncpus>\n"
            "    <flops>%f</flops>\n    <api_version>7.20.5</api_version>\n"
            "    <file_ref>\n        <file_name>%s</file_name>\n        <main_program/>\n"
            "    </file_ref>\n</app_version>\n" % (app.name, app.version, PLATFORM, FLOPS,
                                                   app.exe_name))
    for t in tasks:
        infile = os.path.join(projdir, t.wu + ".in")
        _write(infile, "seconds %g\nexit_code %d\n" % (t.seconds, t.exit_code))
        files.append(_file_xml(infile))
        files.append(_output_file_xml(t.result + "_r0"))
        est = t.seconds * FLOPS
        workunits.append(
            "<workunit>\n    <name>%s</name>\n    <app_name>%s</app_name>\n"
            "    <version_num>%d</version_num>\n    <rsc_fpops_est>%f</rsc_fpops_est>\n"
            "    <rsc_fpops_bound>%f</rsc_fpops_bound>\n"
            "    <rsc_memory_bound>100000000.000000</rsc_memory_bound>\n"
            "    <rsc_disk_bound>100000000.000000</rsc_disk_bound>\n"
            "    <file_ref>\n        <file_name>%s.in</file_name>\n"
            "        <open_name>%s</open_name>\n    </file_ref>\n</workunit>\n"
            % (t.wu, t.app.name, t.app.version, est, est * 100, t.wu, t.app.input_open))
        results.append(
            "<result>\n    <name>%s</name>\n    <final_cpu_time>0.000000</final_cpu_time>\n"
            "    <final_elapsed_time>0.000000</final_elapsed_time>\n"
            "    <exit_status>0</exit_status>\n    <state>2</state>\n"
            "    <platform>%s</platform>\n    <version_num>%d</version_num>\n"
            "    <wu_name>%s</wu_name>\n    <report_deadline>%d.000000</report_deadline>\n"
            "    <received_time>%d.000000</received_time>\n"
            "    <file_ref>\n        <file_name>%s_r0</file_name>\n"
            "        <open_name>%s</open_name>\n    </file_ref>\n</result>\n"
            % (t.result, PLATFORM, t.app.version, t.wu, t.deadline, t.received, t.result,
               t.app.output_open))

    project = (
        "<project>\n    <master_url>%s</master_url>\n    <project_name>%s</project_name>\n"
        "    <user_name>tester</user_name>\n    <team_name></team_name>\n"
        "    <cpid_time>%d.000000</cpid_time>\n    <user_create_time>%d.000000</user_create_time>\n"
        "    <rpc_seqno>1</rpc_seqno>\n    <userid>1</userid>\n    <teamid>0</teamid>\n"
        "    <hostid>1</hostid>\n    <host_create_time>%d.000000</host_create_time>\n"
        "    <resource_share>100.000000</resource_share>\n"
        "    <duration_correction_factor>1.000000</duration_correction_factor>\n"
        "    <sched_rpc_pending>0</sched_rpc_pending>\n    <dont_request_more_work/>\n"
        "</project>\n" % (MASTER_URL, PROJECT_NAME, now, now, now))
    apps = "".join(
        "<app>\n    <name>%s</name>\n    <user_friendly_name>%s</user_friendly_name>\n"
        "    <non_cpu_intensive>0</non_cpu_intensive>\n</app>\n" % (a.name, a.friendly)
        for a in APPS)
    state = ("<client_state>\n" + project + apps + "".join(files) + "".join(app_versions) +
             "".join(workunits) + "".join(results) +
             "<platform_name>%s</platform_name>\n"
             # 3: network never; the client must not try to upload or contact the project.
             "<user_network_request>3</user_network_request>\n</client_state>\n" % PLATFORM)
    _write(os.path.join(datadir, "client_state.xml"), state)

    _write(os.path.join(datadir, "account_%s.xml" % PROJECT_DIR),
           "<account>\n    <master_url>%s</master_url>\n    <authenticator>%s</authenticator>\n"
           "    <project_name>%s</project_name>\n</account>\n"
           % (MASTER_URL, AUTHENTICATOR, PROJECT_NAME))
    _write(os.path.join(datadir, "cc_config.xml"),
           "<cc_config>\n  <log_flags>\n    <task>1</task>\n    <checkpoint_debug>1</checkpoint_debug>\n"
           "    <statefile_debug>1</statefile_debug>\n  </log_flags>\n  <options>\n"
           "    <unsigned_apps_ok>1</unsigned_apps_ok>\n    <no_info_fetch>1</no_info_fetch>\n"
           "    <dont_contact_ref_site>1</dont_contact_ref_site>\n"
           "    <skip_cpu_benchmarks>1</skip_cpu_benchmarks>\n    <no_gpus>1</no_gpus>\n"
           "    <ncpus>%d</ncpus>\n  </options>\n</cc_config>\n" % NCPUS)
    _write(os.path.join(datadir, "global_prefs_override.xml"),
           "<global_preferences>\n   <run_on_batteries>1</run_on_batteries>\n"
           "   <run_if_user_active>1</run_if_user_active>\n"
           "   <suspend_cpu_usage>0.000000</suspend_cpu_usage>\n"
           "   <cpu_usage_limit>100.000000</cpu_usage_limit>\n"
           "   <max_ncpus_pct>100.000000</max_ncpus_pct>\n"
           "   <leave_apps_in_memory>0</leave_apps_in_memory>\n"
           "   <cpu_scheduling_period_minutes>600.000000</cpu_scheduling_period_minutes>\n"
           "   <disk_interval>%f</disk_interval>\n</global_preferences>\n" % CHECKPOINT_PERIOD)
    _write(os.path.join(datadir, "gui_rpc_auth.cfg"), password + "\n", 0o600)
    return tasks


def _die_with_parent():
    # Run in the child before exec: the client gets SIGTERM if this Python process dies even
    # by SIGKILL, so a killed test run leaves no client behind.
    libc = ctypes.CDLL("libc.so.6", use_errno=True)
    libc.prctl(1, signal.SIGTERM)  # PR_SET_PDEATHSIG


def parse_boinccmd_list(text):
    """Parses boinccmd's numbered blocks ("1) -----------" then "   key: value") into dicts."""
    items, cur = [], None
    for line in text.splitlines():
        s = line.strip()
        if s.endswith("-----------") and s.split(")")[0].isdigit():
            cur = {}
            items.append(cur)
        elif cur is not None and line.startswith("   ") and ":" in s:
            key, _, value = s.partition(":")
            cur[key.strip()] = value.strip()
    return items


class Client:
    """One `boinc` process on a data directory; stop() ends it and its applications."""

    def __init__(self, datadir, port):
        self.datadir = os.path.abspath(datadir)
        self.port = port
        self.proc = None
        with open(os.path.join(self.datadir, "gui_rpc_auth.cfg")) as f:
            self.password = f.read().strip()

    def start(self, timeout=20):
        cmd = ["boinc", "--dir", self.datadir, "--gui_rpc_port", str(self.port), "--no_gpus",
               "--skip_cpu_benchmarks", "--unsigned_apps_ok", "--no_info_fetch", "--redirectio"]
        self.proc = subprocess.Popen(cmd, cwd=self.datadir, stdin=subprocess.DEVNULL,
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                     start_new_session=True, preexec_fn=_die_with_parent)
        deadline = time.time() + timeout
        while time.time() < deadline:
            if self.proc.poll() is not None:
                raise ScenarioError("boinc exited at once with status %d; see %s/stdoutdae.txt"
                                    % (self.proc.returncode, self.datadir))
            r = self.run_cmd("--get_tasks", check=False)
            if r.returncode == 0 and "Tasks" in r.stdout:
                return
            time.sleep(0.3)
        raise ScenarioError("the client's RPC on port %d did not answer in %d s"
                            % (self.port, timeout))

    def run_cmd(self, *args, check=True):
        env = dict(os.environ, TZ="UTC")
        r = subprocess.run(["boinccmd", "--host", "127.0.0.1:%d" % self.port, "--passwd",
                            self.password] + list(args), capture_output=True, text=True,
                           env=env, timeout=20)
        if check and r.returncode != 0:
            raise ScenarioError("boinccmd %s failed: %s%s" % (" ".join(args), r.stdout, r.stderr))
        return r

    def get_tasks(self):
        """The live task list: one dict per task, boinccmd's keys ("WU name", "state", ...)."""
        return parse_boinccmd_list(self.run_cmd("--get_tasks").stdout)

    def task_op(self, result_name, op):
        self.run_cmd("--task", MASTER_URL, result_name, op)

    def _session_pids(self):
        # The applications run in the client's session (start_new_session made it ours).
        sid = self.proc.pid
        pids = []
        for entry in os.listdir("/proc"):
            if not entry.isdigit():
                continue
            try:
                with open("/proc/%s/stat" % entry) as f:
                    fields = f.read().rsplit(")", 1)[1].split()
                if int(fields[3]) == sid and int(entry) != os.getpid():
                    pids.append(int(entry))
            except (OSError, IndexError, ValueError):
                pass
        return pids

    def stop(self, grace=15):
        """SIGTERM, then SIGKILL after `grace` seconds; then any application left behind.
        (7.20.5 takes about 7 s to exit after SIGTERM.)"""
        if self.proc is None:
            return
        if self.proc.poll() is None:
            self.proc.send_signal(signal.SIGTERM)
            try:
                self.proc.wait(grace)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        for pid in self._session_pids():
            try:
                os.kill(pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
        self.proc = None

    def stdout_tail(self, n=30):
        try:
            with open(os.path.join(self.datadir, "stdoutdae.txt"), errors="replace") as f:
                return "".join(f.readlines()[-n:])
        except OSError as e:
            return str(e)


def by_result(tasks_live):
    return {t.get("name"): t for t in tasks_live}


def _checkpointed(t):
    return t.get("active_task_state") == "EXECUTING" and float(
        t.get("CPU time at last checkpoint", "0")) > 0


def wait_for(client, what, cond, timeout):
    """Polls the live task list until cond(tasks by result name) is true."""
    deadline = time.time() + timeout
    while True:
        live = by_result(client.get_tasks())
        if cond(live):
            return live
        if time.time() > deadline:
            summary = "; ".join("%s: %s/%s/%s slot %s" % (
                n, t.get("state"), t.get("scheduler state"), t.get("active_task_state"),
                t.get("slot", "-")) for n, t in live.items())
            raise ScenarioError("timed out after %d s waiting until %s. Tasks: %s\nClient log:\n%s"
                                % (timeout, what, summary, client.stdout_tail()))
        time.sleep(0.5)


def play_scenario(client, tasks, settle=15, log=print):
    """Drives the client through the scenario of this module's docstring.

    Returns when the executing tasks have checkpointed and `settle` more seconds have gone,
    so that client_state.xml's checkpoint values are older than the slots' own files.
    """
    r = {t.wu: t.result for t in tasks}
    live = wait_for(client, "rc_quick is uploading (4) and rc_fail has a compute error (3)",
                    lambda l: l[r["rc_quick"]]["state"] == "uploading"
                    and l[r["rc_fail"]]["state"] == "compute error", 60)
    log("rc_quick finished, rc_fail failed")
    wait_for(client, "rc_susp has checkpointed", lambda l: _checkpointed(l[r["rc_susp"]]), 30)
    client.task_op(r["rc_susp"], "suspend")
    log("rc_susp suspended")
    wait_for(client, "rc_long_b and rc_abort are executing",
             lambda l: l[r["rc_long_b"]].get("active_task_state") == "EXECUTING"
             and l[r["rc_abort"]].get("active_task_state") == "EXECUTING", 30)
    client.task_op(r["rc_abort"], "abort")
    log("rc_abort aborted")
    wait_for(client, "rc_abort is aborted without a slot and rc_long_c executes",
             lambda l: l[r["rc_abort"]]["state"] == "aborted" and "slot" not in l[r["rc_abort"]]
             and l[r["rc_long_c"]].get("active_task_state") == "EXECUTING", 30)
    live = wait_for(client, "every executing task has checkpointed",
                    lambda l: all(_checkpointed(t) for t in l.values()
                                  if t.get("active_task_state") == "EXECUTING"), 30)
    log("all executing tasks have checkpointed; settling %d s" % settle)
    time.sleep(settle)
    return live


def executing_in_list_order(live_list):
    return [t for t in live_list if t.get("active_task_state") == "EXECUTING"]


def check_scenario(live_list, tasks):
    """Returns a list of (description, ok, detail) about the live client's state."""
    live = by_result(live_list)
    r = {t.wu: t.result for t in tasks}
    out = []

    def state_is(wu, want):
        got = live.get(r[wu], {}).get("state")
        out.append(("%s has result state '%s'" % (wu, want), got == want, "got %r" % got))

    state_is("rc_quick", "uploading")
    state_is("rc_fail", "compute error")
    state_is("rc_abort", "aborted")
    susp = live.get(r["rc_susp"], {})
    out.append(("rc_susp is suspended via GUI and keeps its slot",
                susp.get("suspended via GUI") == "yes" and "slot" in susp,
                "suspended via GUI=%r slot=%r" % (susp.get("suspended via GUI"), susp.get("slot"))))
    queued = live.get(r["rc_queued"], {})
    out.append(("rc_queued has not started", queued.get("scheduler state") == "uninitialized"
                and "slot" not in queued, "scheduler state=%r" % queued.get("scheduler state")))
    running = executing_in_list_order(live_list)
    out.append(("%d tasks execute (ncpus %d)" % (NCPUS, NCPUS), len(running) == NCPUS,
                "executing: %s" % [t["WU name"] for t in running]))
    slots = [int(t["slot"]) for t in running]
    out.append(("executing tasks' slots are not in list order", slots != sorted(slots),
                "slots in list order: %s" % slots))
    return out


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("datadir")
    ap.add_argument("port", type=int, nargs="?", default=0, help="0: pick a free port")
    ap.add_argument("--no-scenario", action="store_true", help="start the client only")
    ap.add_argument("--hold", type=float, default=None,
                    help="stop after this many seconds instead of waiting for Ctrl-C")
    args = ap.parse_args()
    port = args.port or free_port()

    def on_signal(signum, _frame):
        raise SystemExit(128 + signum)

    for s in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
        signal.signal(s, on_signal)

    tasks = scenario_tasks()
    build = tempfile.mkdtemp(prefix="tinyapp-")
    try:
        make_data_dir(args.datadir, build_apps(build), tasks)
    finally:
        shutil.rmtree(build, ignore_errors=True)
    client = Client(args.datadir, port)
    try:
        client.start()
        print("client running: boinccmd --host 127.0.0.1:%d --passwd \"$(cat %s/gui_rpc_auth.cfg)\""
              " --get_tasks" % (port, client.datadir), flush=True)
        if not args.no_scenario:
            live = play_scenario(client, tasks, settle=0)
            for desc, ok, detail in check_scenario(list(live.values()), tasks):
                print("%s: %s (%s)" % ("ok" if ok else "NOT MET", desc, detail), flush=True)
        if args.hold is None:
            print("Ctrl-C stops the client", flush=True)
            signal.pause()
        else:
            time.sleep(args.hold)
    finally:
        client.stop()
        print("client stopped", flush=True)


if __name__ == "__main__":
    sys.exit(main())
