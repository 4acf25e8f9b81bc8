#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""tovrik's actions (task, project, transfer, mode) against a real BOINC client on 127.0.0.1.

    python3 tests/realclient/test_actions.py path/to/tovrik [--keep]

Starts a client (setup_client.py) with a quick task that ends as a pending upload, three
running tasks and a queued one. The client is stopped once to back the upload off, as the
client never tries it by itself here. Then each action runs through tovrik and is confirmed
by boinccmd (--get_tasks, --get_project_status, --get_file_transfers, --get_cc_status) and
by client_state.xml once the client has written it; then the refusals: an unknown task, a
wrong password file, a password file the user may not read (as user nobody), the client
stopped; last, the client started on its Unix socket alone, which tovrik finds in the data
directory. The last line is "N passed, M failed"; exit 0 when no check failed.
"""
import argparse
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import xml.etree.ElementTree as ET

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import setup_client as sc  # noqa: E402
from checks import Checks, Interrupted, interrupt_on_signals  # noqa: E402


class Failed(Exception):
    pass


def tovrik(binary, datadir, port, *args, user=None, env=None):
    cmd = [binary, "-d", datadir, *(["--port", str(port)] if port else []), *args]
    if user:
        cmd = ["runuser", "-u", user, "--"] + cmd
    r = subprocess.run(cmd, capture_output=True, text=True, timeout=60, stdin=subprocess.DEVNULL,
                       env=dict(os.environ, TZ="UTC", **(env or {})))
    return r.returncode, r.stdout, r.stderr


def state_of(datadir):
    try:
        return ET.parse(os.path.join(datadir, "client_state.xml")).getroot()
    except (ET.ParseError, OSError):
        return None  # caught while the client replaces it


def wait_state(datadir, cond, seconds=5):
    """Polls client_state.xml until cond(root) holds; returns whether it did."""
    end = time.time() + seconds
    while time.time() < end:
        root = state_of(datadir)
        if root is not None and cond(root):
            return True
        time.sleep(0.2)
    return False


def result_of(root, name):
    return next((r for r in root.iter("result") if r.findtext("name") == name), None)


def file_of(root, name):
    return next((f for f in root.iter("file") if f.findtext("name") == name), None)


def flag(element, name):
    return element is not None and element.find(name) is not None


def back_off_upload(client, datadir, name):
    """Stops the client, gives the upload a retry a day away, starts the client again."""
    end = time.time() + 20
    while name not in client.run_cmd("--get_file_transfers").stdout:
        if time.time() > end:
            raise Failed("the client lists no transfer of %s" % name)
        time.sleep(0.5)
    client.stop()  # the client writes its state as it exits
    if not wait_state(datadir, lambda r: file_of(r, name) is not None
                      and file_of(r, name).find("persistent_file_xfer") is not None, 1):
        raise Failed("client_state.xml shows no transfer of %s" % name)
    path = os.path.join(datadir, "client_state.xml")
    with open(path) as f:
        text = f.read()
    start = text.index("<name>%s</name>" % name)
    end = text.index("</persistent_file_xfer>", start)
    later = "<next_request_time>%d.000000</next_request_time>" % (time.time() + 86400)
    part = re.sub(r"<next_request_time>[^<]*</next_request_time>", later, text[start:end])
    part = re.sub(r"<num_retries>[^<]*</num_retries>", "<num_retries>3</num_retries>", part)
    with open(path, "w") as f:
        f.write(text[:start] + part + text[end:])
    client.start()


def cc_mode(client, section):
    """boinccmd --get_cc_status's "current mode" and "perm mode" of CPU, GPU or Network."""
    text = client.run_cmd("--get_cc_status").stdout
    block = text.split(section + " status", 1)[1]
    current = re.search(r"current mode: (.*)", block).group(1).strip()
    perm = re.search(r"perm mode: (.*)", block).group(1).strip()
    return current, perm


def project_status(client):
    return sc.parse_boinccmd_list(client.run_cmd("--get_project_status").stdout)[0]


class SocketClient(sc.Client):
    """The client listening only on its data directory's socket boinc_socket."""

    def start(self, timeout=20):
        cmd = ["boinc", "--dir", self.datadir, "--gui_rpc_unix_domain", "--no_gpus",
               "--skip_cpu_benchmarks", "--unsigned_apps_ok", "--no_info_fetch", "--redirectio"]
        self.proc = subprocess.Popen(cmd, cwd=self.datadir, stdin=subprocess.DEVNULL,
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                     start_new_session=True, preexec_fn=sc._die_with_parent)
        socket_path = os.path.join(self.datadir, "boinc_socket")
        end = time.time() + timeout
        while not os.path.exists(socket_path):
            if time.time() > end or self.proc.poll() is not None:
                raise Failed("the client made no boinc_socket in %d s" % timeout)
            time.sleep(0.2)


def check_monitor_keys(c, binary, client, datadir):
    """The action keys of -w -t in tmux: z on a task, then a answered n and then y."""
    if shutil.which("tmux") is None:
        c.skip("monitor keys", "tmux is not installed")
        return
    from test_realclient import Tmux, wait_screen  # noqa: E402
    tmux = Tmux()
    try:
        tmux.start("TZ=UTC %s -d %s --port %d -w -t --sort task --interval 1"
                   % (binary, datadir, client.port), width=120)
        row = lambda s: next((r for r in s.splitlines() if r.rstrip().endswith("rc_c_0")), "")
        screen, ok = wait_screen(tmux, lambda s: "Running" in row(s), 10)
        c.check("monitor keys: rc_c_0 runs in the table", ok, screen)
        tmux.run("send-keys", "-t", "mon", "/", "rc_c", "Enter")
        wait_screen(tmux, lambda s: 'filter: all "rc_c"' in s, 5)
        tmux.run("send-keys", "-t", "mon", "z")
        screen, ok = wait_screen(tmux, lambda s: "Task suspended by user" in row(s), 10)
        live = sc.by_result(client.get_tasks())
        c.check("monitor keys: z suspends the task, its row says so, boinccmd agrees",
                ok and "done: suspend task rc_c_0" in screen
                and live["rc_c_0"].get("suspended via GUI") == "yes", screen)
        tmux.run("send-keys", "-t", "mon", "z")
        screen, ok = wait_screen(tmux, lambda s: "Task suspended" not in row(s) and row(s), 10)
        c.check("monitor keys: z again resumes it", ok and "done: resume task rc_c_0" in screen,
                screen)
        tmux.run("send-keys", "-t", "mon", "a")
        screen, ok = wait_screen(tmux, lambda s: "abort task rc_c_0? y sends it" in s, 5)
        c.check("monitor keys: a asks before an abort", ok, screen)
        tmux.run("send-keys", "-t", "mon", "n")
        screen, _ = wait_screen(tmux, lambda s: "not sent: abort task rc_c_0" in s, 5)
        live = sc.by_result(client.get_tasks())
        c.check("monitor keys: answered n, nothing is sent",
                "not sent: abort task rc_c_0" in screen and live["rc_c_0"]["state"] != "aborted",
                screen)
        tmux.run("send-keys", "-t", "mon", "a")
        wait_screen(tmux, lambda s: "abort task rc_c_0? y sends it" in s, 5)
        tmux.run("send-keys", "-t", "mon", "y")
        screen, ok = wait_screen(tmux, lambda s: "Aborted by user" in row(s), 10)
        live = sc.by_result(client.get_tasks())
        c.check("monitor keys: answered y, the task is aborted and its row says so",
                ok and live["rc_c_0"]["state"] == "aborted", screen)
        tmux.run("send-keys", "-t", "mon", "q")
    finally:
        tmux.kill()


def run_checks(c, binary, client, datadir, work):
    port = client.port
    run = lambda *a, **k: tovrik(binary, datadir, port, *a, **k)  # noqa: E731

    # A pending upload, retried.
    status, out, err = run("transfer", "retry", "rc_quick")
    c.check("transfer retry: exit 0, the file named", status == 0 and "rc_quick_0_r0" in out,
            "%d %r %r" % (status, out, err))
    listed = "rc_quick_0_r0" in client.run_cmd("--get_file_transfers").stdout
    c.check("boinccmd --get_file_transfers still lists the upload as pending", listed)
    c.check("client_state.xml: the upload's next_request_time is 0 again",
            wait_state(datadir, lambda r: float(file_of(r, "rc_quick_0_r0").findtext(
                "persistent_file_xfer/next_request_time")) == 0))

    # Tasks.
    status, out, err = run("task", "suspend", "rc_a_0")
    c.check("task suspend: exit 0", status == 0 and out == "rc_a_0 (%s): suspended\n"
            % sc.PROJECT_NAME, "%d %r %r" % (status, out, err))
    live = sc.by_result(client.get_tasks())
    c.check("boinccmd: rc_a_0 suspended via GUI", live["rc_a_0"].get("suspended via GUI") == "yes")
    c.check("client_state.xml: rc_a_0 has <suspended_via_gui/>",
            wait_state(datadir, lambda r: flag(result_of(r, "rc_a_0"), "suspended_via_gui")))
    status, out, err = run("task", "resume", "rc_a_0", "--json")
    outcome = json.loads(out) if status == 0 else {}
    c.check("task resume --json: exit 0 and ok", outcome.get("ok") is True
            and outcome["items"][0]["name"] == "rc_a_0", "%d %r %r" % (status, out, err))
    live = sc.by_result(client.get_tasks())
    c.check("boinccmd: rc_a_0 no longer suspended", live["rc_a_0"].get("suspended via GUI") != "yes")
    c.check("client_state.xml: rc_a_0's flag is gone",
            wait_state(datadir, lambda r: not flag(result_of(r, "rc_a_0"), "suspended_via_gui")))

    status, _, err = run("task", "abort", "rc_queued_0")
    live = sc.by_result(client.get_tasks())
    c.check("task abort without a terminal nor --yes: exit 2, nothing sent",
            status == 2 and "--yes" in err and live["rc_queued_0"]["state"] != "aborted",
            "%d %r" % (status, err))
    status, out, err = run("task", "abort", "rc_queued_0", "--yes")
    live = sc.by_result(client.get_tasks())
    c.check("task abort --yes: exit 0, boinccmd shows it aborted",
            status == 0 and live["rc_queued_0"]["state"] == "aborted", "%d %r" % (status, err))
    c.check("client_state.xml: rc_queued_0 in state 6",
            wait_state(datadir, lambda r: result_of(r, "rc_queued_0").findtext("state").strip()
                       == "6"))

    status, _, err = run("task", "suspend", "rc_nosuch_0")
    c.check("an unknown task: exit 2 with the close matches", status == 2
            and "no task named 'rc_nosuch_0'" in err, "%d %r" % (status, err))

    # Projects, by a part of the name tovrik shows.
    for verb, key, want, element, present in (
            ("suspend", "suspended via GUI", "yes", "suspended_via_gui", True),
            ("resume", "suspended via GUI", "no", "suspended_via_gui", False),
            ("allow-new-tasks", "don't request more work", "no", "dont_request_more_work", False),
            ("no-new-tasks", "don't request more work", "yes", "dont_request_more_work", True)):
        status, out, err = run("project", verb, "local test")
        got = project_status(client).get(key)
        c.check("project %s: exit 0, boinccmd shows %s: %s" % (verb, key, want),
                status == 0 and got == want, "%d %r %r, got %r" % (status, out, err, got))
        project = lambda r: r.find("project")  # noqa: E731
        c.check("client_state.xml: <%s/> %s" % (element, "set" if present else "cleared"),
                wait_state(datadir, lambda r: flag(project(r), element) == present))
    status, out, err = run("project", "update", sc.MASTER_URL)
    c.check("project update by URL: exit 0, boinccmd shows the scheduler RPC pending",
            status == 0 and project_status(client).get("scheduler RPC pending") == "yes",
            "%d %r %r" % (status, out, err))

    # Run modes: one for a while, restored; restore with none refused, so nothing flips.
    status, out, err = run("mode", "cpu", "never", "--for", "10m")
    c.check("mode cpu never --for 10m: boinccmd shows never now, auto for good",
            status == 0 and cc_mode(client, "CPU") == ("never", "according to prefs"),
            "%d %r %r %r" % (status, out, err, cc_mode(client, "CPU")))
    status, out, _ = run("mode")
    c.check("tovrik mode shows the temporary mode and its end",
            re.search(r"^cpu: never for (9|10) min \(until \d\d:\d\d\), then auto$", out,
                      re.M) is not None, out)
    status, out, err = run("mode", "cpu", "restore")
    c.check("mode cpu restore: back to auto", status == 0
            and cc_mode(client, "CPU") == ("according to prefs", "according to prefs"),
            "%d %r %r" % (status, out, err))
    status, _, err = run("mode", "cpu", "restore")
    c.check("mode cpu restore with none active: exit 1, still auto", status == 1
            and "no temporary cpu mode" in err
            and cc_mode(client, "CPU") == ("according to prefs", "according to prefs"),
            "%d %r %r" % (status, err, cc_mode(client, "CPU")))
    status, _, err = run("mode", "gpu", "never")
    c.check("mode gpu never: boinccmd shows it for good", status == 0
            and cc_mode(client, "GPU") == ("never", "never"), err)
    c.check("client_state.xml: user_gpu_request 3",
            wait_state(datadir, lambda r: r.findtext("user_gpu_request", "").strip() == "3"))
    run("mode", "gpu", "auto")

    check_monitor_keys(c, binary, client, datadir)

    # The password: wrong, and unreadable for the user.
    wrong = os.path.join(work, "wrong.cfg")
    with open(wrong, "w") as f:
        f.write("not-the-password\n")
    status, _, err = run("task", "suspend", "rc_b_0", "--password-file", wrong)
    live = sc.by_result(client.get_tasks())
    c.check("a wrong password file: exit 1, says so, nothing done", status == 1
            and "refused the password of " + wrong in err
            and live["rc_b_0"].get("suspended via GUI") != "yes", "%d %r" % (status, err))
    cfg = os.path.join(datadir, "gui_rpc_auth.cfg")
    os.chmod(cfg, 0o640)
    status, _, err = run("task", "suspend", "rc_b_0", user="nobody")
    c.check("as nobody, a 0640 password file: exit 1, says why and what to do", status == 1
            and "could not be read (Permission denied)" in err and "--password-file" in err,
            "%d %r" % (status, err))

    client.stop()
    status, _, err = run("task", "suspend", "rc_b_0")
    c.check("the client stopped: exit 1, nothing listens", status == 1
            and "no BOINC client is listening on 127.0.0.1:%d" % port in err, err)

    # A client on its socket alone: found in the data directory, with no port given.
    os.chmod(cfg, 0o600)
    local = SocketClient(datadir, 0)
    try:
        local.start()
        status, out, err = tovrik(binary, datadir, None, "task", "suspend", "rc_b_0")
        c.check("through boinc_socket: task suspend, exit 0", status == 0
                and "rc_b_0" in out, "%d %r %r" % (status, out, err))
        c.check("client_state.xml: rc_b_0 has <suspended_via_gui/>",
                wait_state(datadir, lambda r: flag(result_of(r, "rc_b_0"), "suspended_via_gui")))
    finally:
        local.stop()


def main():
    ap = argparse.ArgumentParser(description="tovrik's actions against a real BOINC client")
    ap.add_argument("tovrik", help="the tovrik binary")
    ap.add_argument("--keep", action="store_true", help="keep the work directory")
    args = ap.parse_args()
    binary = os.path.abspath(args.tovrik)
    interrupt_on_signals()
    started = time.time()
    c = Checks()
    work = tempfile.mkdtemp(prefix="tovrik-actions-")
    os.chmod(work, 0o755)  # user nobody reads the data directory below it
    datadir = os.path.join(work, "data")
    client = None
    try:
        tasks = [sc.Task("rc_quick", sc.SETI, 6), sc.Task("rc_a", sc.PLAIN, 600),
                 sc.Task("rc_b", sc.SETI, 600), sc.Task("rc_c", sc.PLAIN, 600),
                 sc.Task("rc_queued", sc.SETI, 600)]
        sc.make_data_dir(datadir, sc.build_apps(os.path.join(work, "apps")), tasks)
        os.chmod(datadir, 0o755)
        client = sc.Client(datadir, sc.free_port())
        client.start()
        sc.wait_for(client, "rc_quick is uploading",
                    lambda live: live["rc_quick_0"]["state"] == "uploading", 40)
        back_off_upload(client, datadir, "rc_quick_0_r0")
        sc.wait_for(client, "rc_a executes",
                    lambda live: live["rc_a_0"].get("active_task_state") == "EXECUTING", 30)
        run_checks(c, binary, client, datadir, work)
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
