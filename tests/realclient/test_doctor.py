#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""tovrik --doctor against a real BOINC client on 127.0.0.1.

    python3 tests/realclient/test_doctor.py path/to/tovrik [--keep]

Starts a client (setup_client.py) with a quick task that ends as an upload the client cannot
send and a long running one. The client is stopped once to date the upload's first try two
hours back and its next a day ahead. Then each of these shows as its finding with its fix,
and the fix, run as printed, makes it go away (or, for the upload, brings its next try back
to now): no new tasks set with boinccmd, the network mode never set with boinccmd, the
pending upload, the client stopped. The last line is "N passed, M failed"; exit 0 when no
check failed.
"""
import argparse
import json
import os
import re
import shlex
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import setup_client as sc  # noqa: E402
from checks import Checks, Interrupted, interrupt_on_signals  # noqa: E402
from test_actions import Failed, file_of, wait_state  # noqa: E402

UPLOAD = "rc_quick_0_r0"


def doctor(binary, datadir):
    """--doctor --json: (exit status, findings)."""
    r = subprocess.run([binary, "--doctor", "--json", "--log-source", "file", "-d", datadir],
                       capture_output=True, text=True, timeout=60, stdin=subprocess.DEVNULL,
                       env=dict(os.environ, TZ="UTC"))
    try:
        return r.returncode, json.loads(r.stdout)["findings"]
    except (ValueError, KeyError):
        return r.returncode, [{"sentence": "unreadable output: %r %r" % (r.stdout, r.stderr)}]


def find(findings, part):
    return next((f for f in findings if part in f["sentence"]), None)


def wait_finding(binary, datadir, part, present, seconds=15):
    """Runs --doctor until a finding whose sentence holds part is there (or gone)."""
    end = time.time() + seconds
    while True:
        status, findings = doctor(binary, datadir)
        found = find(findings, part)
        if (found is not None) == present or time.time() > end:
            return status, found, findings
        time.sleep(0.5)


def run_fix(fix, binary, port, datadir):
    """Runs a printed fix as a user would paste it, with this build's tovrik and port."""
    words = shlex.split(fix)
    if words[0] != "tovrik":
        raise Failed("not a tovrik command: %r" % fix)
    r = subprocess.run([binary, *words[1:]], capture_output=True, text=True, timeout=60,
                       stdin=subprocess.DEVNULL,
                       env=dict(os.environ, TZ="UTC", TOVRIK_RPC_PORT=str(port), BOINCDIR=datadir))
    return r.returncode, r.stdout + r.stderr


def date_upload(client, datadir):
    """Stops the client, dates the upload's first try two hours back and its next a day ahead."""
    end = time.time() + 20
    while UPLOAD not in client.run_cmd("--get_file_transfers").stdout:
        if time.time() > end:
            raise Failed("the client lists no transfer of %s" % UPLOAD)
        time.sleep(0.5)
    client.stop()
    if not wait_state(datadir, lambda r: file_of(r, UPLOAD) is not None
                      and file_of(r, UPLOAD).find("persistent_file_xfer") is not None, 1):
        raise Failed("client_state.xml shows no transfer of %s" % UPLOAD)
    path = os.path.join(datadir, "client_state.xml")
    with open(path) as f:
        text = f.read()
    start = text.index("<name>%s</name>" % UPLOAD)
    stop = text.index("</persistent_file_xfer>", start)
    part = re.sub(r"<first_request_time>[^<]*</first_request_time>",
                  "<first_request_time>%d.0</first_request_time>" % (time.time() - 7200),
                  text[start:stop])
    part = re.sub(r"<next_request_time>[^<]*</next_request_time>",
                  "<next_request_time>%d.0</next_request_time>" % (time.time() + 86400), part)
    with open(path, "w") as f:
        f.write(text[:start] + part + text[stop:])
    client.start()


def check_fixed(c, binary, datadir, port, part, what):
    """The finding is there with a fix; the fix runs and the finding goes."""
    _, found, findings = wait_finding(binary, datadir, part, True)
    c.check("%s: shown with a fix" % what, found is not None and found.get("fix"),
            json.dumps(findings))
    if not found or not found.get("fix"):
        return
    status, out = run_fix(found["fix"], binary, port, datadir)
    c.check("%s: the fix %r runs, exit 0" % (what, found["fix"]), status == 0, out)
    _, still, findings = wait_finding(binary, datadir, part, False)
    c.check("%s: gone after the fix" % what, still is None, json.dumps(findings))


def run_checks(c, binary, client, datadir):
    port = client.port
    # No new tasks, set with boinccmd (the scenario's project starts so; set it again).
    client.run_cmd("--project", sc.MASTER_URL, "nomorework")
    status, findings = doctor(binary, datadir)
    c.check("no new tasks: exit 2, as no project will get work", status == 2
            and find(findings, "No project will get new work") is not None, json.dumps(findings))
    check_fixed(c, binary, datadir, port, "is set to get no new tasks", "no new tasks")
    # Without new tasks the client would ask the absent scheduler for work: set back.
    client.run_cmd("--project", sc.MASTER_URL, "nomorework")

    client.run_cmd("--set_network_mode", "never")
    check_fixed(c, binary, datadir, port, "Network activity is set to never", "network never")

    # The upload: the retry cannot make it succeed here (no server), but brings it forward.
    _, found, findings = wait_finding(binary, datadir, "pending for over an hour", True)
    c.check("pending upload: shown with the oldest, its retries and next try, and a fix",
            found is not None and found["subject"] == "transfer"
            and any(UPLOAD in line and "next try" in line for line in found["evidence"])
            and found["fix"] == "tovrik transfer retry --project 'Local Test Project'",
            json.dumps(findings))
    if found:
        status, out = run_fix(found["fix"], binary, port, datadir)
        c.check("pending upload: the fix runs, exit 0", status == 0, out)
        c.check("client_state.xml: the upload's next try is no longer a day away",
                wait_state(datadir, lambda r: float(file_of(r, UPLOAD).findtext(
                    "persistent_file_xfer/next_request_time")) < time.time() + 43200, 10))

    client.stop()
    status, found, findings = wait_finding(binary, datadir, "client is not running", True)
    c.check("client stopped: a problem, exit 2, with the state file's age", status == 2
            and found is not None and found["severity"] == "problem"
            and any("state file was last written" in line for line in found["evidence"]),
            json.dumps(findings))
    client.start()  # what the printed fix does for Debian's service
    _, still, findings = wait_finding(binary, datadir, "client is not running", False)
    c.check("client started again: the finding is gone", still is None, json.dumps(findings))

    r = subprocess.run([binary, "--doctor", "--log-source", "file", "-d", datadir],
                       capture_output=True, text=True, timeout=60, env=dict(os.environ, TZ="UTC"))
    c.check("text output: problems first, each fix on its own line", r.stdout.startswith(
        ("PROBLEM", "WARNING", "NOTE", "No problems")) and "\n         fix: " in r.stdout
            or r.stdout == "No problems found\n", r.stdout)


def main():
    ap = argparse.ArgumentParser(description="tovrik --doctor against a real BOINC client")
    ap.add_argument("tovrik", help="the tovrik binary")
    ap.add_argument("--keep", action="store_true", help="keep the work directory")
    args = ap.parse_args()
    binary = os.path.abspath(args.tovrik)
    interrupt_on_signals()
    started = time.time()
    c = Checks()
    work = tempfile.mkdtemp(prefix="tovrik-doctor-")
    datadir = os.path.join(work, "data")
    client = None
    try:
        tasks = [sc.Task("rc_quick", sc.SETI, 6), sc.Task("rc_a", sc.PLAIN, 600)]
        sc.make_data_dir(datadir, sc.build_apps(os.path.join(work, "apps")), tasks)
        client = sc.Client(datadir, sc.free_port())
        client.start()
        sc.wait_for(client, "rc_quick is uploading",
                    lambda live: live["rc_quick_0"]["state"] == "uploading", 40)
        date_upload(client, datadir)
        run_checks(c, binary, client, datadir)
    except (Failed, sc.ScenarioError, Interrupted, subprocess.TimeoutExpired, ValueError,
            KeyError, AttributeError) as e:
        c.check("the run completes", False, str(e))
    finally:
        if client:
            client.stop()
        c.keep_or_remove(work, args.keep)
    return c.summary(started)


if __name__ == "__main__":
    sys.exit(main())
