#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""tovrik --projects, --transfers and --host against a real BOINC client, all on 127.0.0.1.

    python3 tests/realclient/test_host_views.py path/to/tovrik [--keep]

1. A client (setup_client.py's data directory, network mode never) with one short task, whose
   result then waits to be uploaded, and one long task. At each step the project is changed
   with boinccmd (allow more work, no new tasks, suspend, resume) and, once the client has
   written its state file, `tovrik --projects --json` must agree with
   `boinccmd --get_project_status`; `--transfers --json` with `--get_file_transfers`
   (name, direction, running or not, time so far within 1 s); `--host --json` with
   `--get_host_info` and `--get_disk_usage` (sizes within the rounding boinccmd prints).
2. A client with no tasks in a network namespace of its own with only loopback (`unshare
   --net`), with no `unsigned_apps_ok` (which would suspend the network) and a scheduler URL
   on which nothing listens: `boinccmd --project URL update` makes the request fail, and
   `--projects --json` must show the failure count and the deferral the client reports.

Every process is stopped whatever happens; the last line is "N passed, M failed"; exit 0 when
no check failed, 2 when a component is missing.
"""
import argparse
import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import setup_client as sc  # noqa: E402
from checks import Checks, Interrupted, interrupt_on_signals  # noqa: E402

MB = 1024.0 * 1024.0


def tovrik_json(tovrik, datadir, view):
    r = subprocess.run([tovrik, view, "--json", "-d", datadir], capture_output=True, text=True,
                       timeout=30)
    if r.returncode != 0:
        raise RuntimeError("tovrik %s failed: %s" % (view, r.stderr))
    return json.loads(r.stdout)


def settle(probe, seconds):
    """Calls probe() until it returns (True, detail) or the time is up; returns the last."""
    end = time.time() + seconds
    while True:
        ok, detail = probe()
        if ok or time.time() > end:
            return ok, detail
        time.sleep(0.5)


def yes(text):
    return text.strip() == "yes"


def project_agrees(tovrik, datadir, run_cmd):
    """tovrik's projects and boinccmd's of the same moment: (agree, differences)."""
    live = sc.parse_boinccmd_list(run_cmd("--get_project_status").stdout)
    mine = tovrik_json(tovrik, datadir, "--projects")["projects"]
    if len(live) != len(mine):
        return False, "%d projects, boinccmd %d" % (len(mine), len(live))
    diffs = []
    for theirs, ours in zip(live, mine):
        pairs = [
            ("master URL", theirs.get("master URL"), ours["master_url"]),
            ("suspended", yes(theirs.get("suspended via GUI", "")), ours["suspended_via_gui"]),
            ("no new tasks", yes(theirs.get("don't request more work", "")),
             ours["dont_request_more_work"]),
            ("rpc pending", yes(theirs.get("scheduler RPC pending", "")),
             ours["sched_rpc_pending"] != 0),
            ("failures", int(theirs.get("nrpc_failures", "-1")), ours["nrpc_failures"]),
            ("share", float(theirs.get("resource share", "nan")), ours["resource_share"]),
            ("credit", round(float(theirs.get("user_total_credit", "nan")), 3),
             round(ours["user_total_credit"], 3)),
        ]
        diffs += ["%s: tovrik %r, boinccmd %r" % (what, b, a) for what, a, b in pairs if a != b]
    return not diffs, "; ".join(diffs) or "agree"


def transfers_agree(tovrik, datadir, run_cmd):
    live = sc.parse_boinccmd_list(run_cmd("--get_file_transfers").stdout)
    mine = tovrik_json(tovrik, datadir, "--transfers")["transfers"]
    if len(live) != len(mine) or not live:
        return False, "%d transfers, boinccmd %d" % (len(mine), len(live))
    diffs = []
    by_name = {t["name"]: t for t in mine}
    for theirs in live:
        ours = by_name.get(theirs.get("name"))
        if ours is None:
            diffs.append("%s missing" % theirs.get("name"))
            continue
        if theirs.get("direction") != ours["direction"]:
            diffs.append("direction %s/%s" % (ours["direction"], theirs.get("direction")))
        if yes(theirs.get("xfer active", "")) != ours["active"]:
            diffs.append("active %s/%s" % (ours["active"], theirs.get("xfer active")))
        if abs(float(theirs.get("time_so_far", "nan")) - ours["time_so_far"]) > 1:
            diffs.append("time so far %s/%s" % (ours["time_so_far"], theirs.get("time_so_far")))
    return not diffs, "; ".join(diffs) or "agree (%d)" % len(live)


def host_agrees(tovrik, datadir, run_cmd):
    info = run_cmd("--get_host_info").stdout
    usage = run_cmd("--get_disk_usage").stdout
    mine = tovrik_json(tovrik, datadir, "--host")
    fields = {}
    for line in info.splitlines():
        key, _, value = line.strip().partition(":")
        fields.setdefault(key.strip(), value.strip())
    diffs = []
    host = mine["host"]
    if fields.get("CPU model") != host["p_model"]:
        diffs.append("CPU model %r/%r" % (host["p_model"], fields.get("CPU model")))
    if fields.get("processors") and int(fields["processors"]) != host["p_ncpus"]:
        diffs.append("processors %r/%r" % (host["p_ncpus"], fields.get("processors")))
    # boinccmd prints "total: 12345.67MB", "free: ...", then per project "disk usage: ...MB".
    sizes = {}
    projects = []
    for line in usage.splitlines():
        key, _, value = line.strip().partition(":")
        if value.strip().endswith("MB"):
            number = float(value.strip()[:-2])
            if key.strip() == "disk usage":
                projects.append(number)
            else:
                sizes[key.strip()] = number
    disk = mine["disk"]
    if abs(sizes.get("total", -1) - disk["total"] / MB) > 0.01:
        diffs.append("total %.2f/%s" % (disk["total"] / MB, sizes.get("total")))
    # Free space moves with every write on the machine: a megabyte of slack.
    if abs(sizes.get("free", -1) - disk["free"] / MB) > 1:
        diffs.append("free %.2f/%s" % (disk["free"] / MB, sizes.get("free")))
    ours = [p["bytes"] / MB for p in disk["projects"]]
    if len(ours) != len(projects) or any(abs(a - b) > 0.01 for a, b in zip(sorted(ours),
                                                                           sorted(projects))):
        diffs.append("projects %s/%s" % (["%.2f" % x for x in ours], projects))
    return not diffs, "; ".join(diffs) or "agree"


def part_one(tovrik, work, checks):
    datadir = os.path.join(work, "data")
    build = os.path.join(work, "apps")
    tasks = [sc.Task("hv_quick", sc.SETI, 3), sc.Task("hv_long", sc.PLAIN, 600)]
    sc.make_data_dir(datadir, sc.build_apps(build), tasks)
    client = sc.Client(datadir, sc.free_port())
    try:
        client.start()
        sc.wait_for(client, "hv_quick is uploading",
                    lambda l: l[tasks[0].result]["state"] == "uploading", 60)

        def run_cmd(*args):
            return client.run_cmd(*args)

        for op in ("allowmorework", "nomorework", "suspend", "resume"):
            client.run_cmd("--project", sc.MASTER_URL, op)
            ok, detail = settle(lambda: project_agrees(tovrik, datadir, run_cmd), 20)
            checks.check("--projects agrees with --get_project_status after %s" % op, ok, detail)
        # The finished task's upload reaches the state file at the client's next write, which
        # the project changes above have caused.
        ok, detail = settle(lambda: transfers_agree(tovrik, datadir, run_cmd), 30)
        checks.check("--transfers agrees with --get_file_transfers (upload pending)", ok, detail)
        mine = tovrik_json(tovrik, datadir, "--transfers")["transfers"]
        checks.check("an upload under network mode never is suspended",
                     bool(mine) and all(t["state"] == "suspended" for t in mine),
                     str([t["status_text"] for t in mine]))
        status = tovrik_json(tovrik, datadir, "--projects")["projects"][0]["status"]
        checks.check("the status words of a resumed project set to no new tasks",
                     status == ["Won't get new tasks"], str(status))
        ok, detail = settle(lambda: host_agrees(tovrik, datadir, run_cmd), 10)
        checks.check("--host agrees with --get_host_info and --get_disk_usage", ok, detail)
    finally:
        client.stop()


def part_two(tovrik, work, checks):
    """A scheduler request that fails, in a network namespace with only loopback."""
    if not shutil.which("unshare") or not shutil.which("nsenter"):
        checks.skip("a failed scheduler request", "unshare or nsenter is missing")
        return
    datadir = os.path.join(work, "fail")
    os.makedirs(datadir)
    port = sc.free_port()
    dead_port = sc.free_port()  # nothing listens there, in the namespace
    now = int(time.time())
    url = "http://127.0.0.1/fail/"
    with open(os.path.join(datadir, "client_state.xml"), "w") as f:
        f.write("<client_state>\n<project>\n    <master_url>%s</master_url>\n"
                "    <project_name>Failing Project</project_name>\n"
                "    <scheduler_url>http://127.0.0.1:%d/cgi</scheduler_url>\n"
                "    <hostid>7</hostid>\n    <user_total_credit>12.5</user_total_credit>\n"
                "    <cpid_time>%d</cpid_time>\n</project>\n"
                "<core_client_major_version>7</core_client_major_version>\n"
                "<core_client_minor_version>20</core_client_minor_version>\n"
                "<core_client_release>5</core_client_release>\n</client_state>\n"
                % (url, dead_port, now))
    with open(os.path.join(datadir, "account_127.0.0.1_fail.xml"), "w") as f:
        f.write("<account>\n    <master_url>%s</master_url>\n    <authenticator>%s"
                "</authenticator>\n    <project_name>Failing Project</project_name>\n"
                "</account>\n" % (url, sc.AUTHENTICATOR))
    with open(os.path.join(datadir, "cc_config.xml"), "w") as f:
        f.write("<cc_config>\n  <options>\n    <no_info_fetch>1</no_info_fetch>\n"
                "    <dont_contact_ref_site>1</dont_contact_ref_site>\n"
                "    <skip_cpu_benchmarks>1</skip_cpu_benchmarks>\n    <no_gpus>1</no_gpus>\n"
                "  </options>\n</cc_config>\n")
    with open(os.path.join(datadir, "gui_rpc_auth.cfg"), "w") as f:
        f.write("pw\n")
    proc = subprocess.Popen(
        ["unshare", "--net", "sh", "-c",
         "ip link set lo up && exec boinc --dir %s --gui_rpc_port %d --redirectio" % (datadir, port)],
        cwd=datadir, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
        stderr=subprocess.DEVNULL, start_new_session=True, preexec_fn=sc._die_with_parent)

    def run_cmd(*args):
        return subprocess.run(["nsenter", "-t", str(proc.pid), "-n", "boinccmd", "--host",
                               "127.0.0.1:%d" % port, "--passwd", "pw"] + list(args),
                              capture_output=True, text=True, timeout=20)
    try:
        ok, _ = settle(lambda: (run_cmd("--get_project_status").returncode == 0, ""), 20)
        if not checks.check("the client answers in its own network namespace", ok):
            return
        # The request at start fails at once; an update asks again.
        run_cmd("--project", url, "update")

        def failed():
            live = sc.parse_boinccmd_list(run_cmd("--get_project_status").stdout)
            return bool(live) and int(live[0].get("nrpc_failures", "0")) > 0, ""
        ok, _ = settle(failed, 40)
        checks.check("the scheduler request failed on the live client", ok)
        ok, detail = settle(lambda: project_agrees(tovrik, datadir, run_cmd), 20)
        checks.check("--projects agrees with --get_project_status after a failed request",
                     ok, detail)
        ours = tovrik_json(tovrik, datadir, "--projects")
        project = ours["projects"][0]
        deferred = [s for s in project["status"] if s.startswith("Communication deferred")]
        checks.check("a running client's deferral is shown",
                     ours["client_running"] is True and project["deferred_until"] is not None
                     and project["deferred_until"] > time.time() and len(deferred) == 1,
                     str(project["status"]))
    finally:
        if proc.poll() is None:
            os.killpg(proc.pid, signal.SIGTERM)
            try:
                proc.wait(15)
            except subprocess.TimeoutExpired:
                os.killpg(proc.pid, signal.SIGKILL)
                proc.wait()
    # Stopped, the client's deferral no longer holds: the failures are told instead.
    ours = tovrik_json(tovrik, datadir, "--projects")["projects"][0]
    checks.check("a stopped client's project tells its failures, not a deferral",
                 any(s.startswith("backed off after") for s in ours["status"])
                 and not any(s.startswith("Communication") for s in ours["status"]),
                 str(ours["status"]))


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("tovrik")
    ap.add_argument("--keep", action="store_true")
    args = ap.parse_args()
    for tool in ("boinc", "boinccmd", "make", "g++"):
        if not shutil.which(tool):
            print("SKIP: %s is missing" % tool)
            return 2
    tovrik = os.path.abspath(args.tovrik)
    interrupt_on_signals()
    started = time.time()
    checks = Checks()
    work = tempfile.mkdtemp(prefix="tovrik-hostviews-")
    try:
        part_one(tovrik, work, checks)
        part_two(tovrik, work, checks)
    except (Interrupted, sc.ScenarioError, RuntimeError) as e:
        checks.check("the run completes", False, str(e))
    finally:
        checks.keep_or_remove(work, args.keep)
    return checks.summary(started)


if __name__ == "__main__":
    sys.exit(main())
