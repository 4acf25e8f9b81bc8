#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""tovrik --log and --credit against the real BOINC client, all on 127.0.0.1.

    python3 tests/realclient/test_eventlog.py path/to/tovrik [--keep]

Starts Debian's `boinc` with --redirectio on a data directory of one project whose scheduler
is a few lines of Python, both in a network namespace that has only loopback (unshare --net),
so that nothing leaves the machine. The scheduler's reply sets the project's credit and sends
a message of several lines. Then:

- `tovrik --log --json` holds the same messages as `boinccmd --get_messages` since the
  client's start: same order, project and text (less the "Message from server: " and
  "[error] " that only the RPC adds), time to the second;
- `tovrik --log --follow` shows a message the client writes after it started (the project
  suspended with boinccmd);
- `tovrik --credit --json` shows the statistics the client wrote: the entries written
  beforehand (40, 35, 20 and 1 days ago) trimmed to 30 days with the oldest re-dated, today's
  credit from the reply, and today's gain against yesterday.

Every process is stopped by its PID whatever happens; each wait is bounded. The last line is
"N passed, M failed"; exit 0 when no check failed, 2 when a component is missing.
"""
import argparse
import calendar
import json
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from checks import Checks, Interrupted, interrupt_on_signals  # noqa: E402

MASTER_URL = "http://127.0.0.1/stats/"
ESCAPED = "127.0.0.1_stats"
PROJECT = "Stats Test"
PASSWORD = "eventlog-test"
DAY = 86400
# Credit written beforehand, days ago: (user total, user average, host total, host average).
BEFORE = {40: (100.0, 1.0, 50.0, 0.5), 35: (200.0, 2.0, 60.0, 0.6), 20: (300.0, 3.0, 70.0, 0.7),
          1: (400.0, 4.0, 80.0, 0.8)}
REPLY_CREDIT = (1300.25, 56.78, 260.75, 12.34)
SERVER_MESSAGE = "First line of a server message\n    indented second line\nthird line"
SCHEDULER = r'''
import http.server, sys
BODY = sys.argv[2].encode()
class Handler(http.server.BaseHTTPRequestHandler):
    def do_POST(self):
        self.rfile.read(int(self.headers.get("Content-Length", 0)))
        self.send_response(200)
        self.send_header("Content-Type", "text/xml")
        self.send_header("Content-Length", str(len(BODY)))
        self.end_headers()
        self.wfile.write(BODY)
    def log_message(self, *args):
        pass
http.server.HTTPServer(("127.0.0.1", int(sys.argv[1])), Handler).serve_forever()
'''
LAUNCH = r'''
ip link set lo up || exit 3
python3 "$1/scheduler.py" "$2" "$3" & echo $! > "$1/scheduler.pid"
cd "$1/data" && boinc --dir "$1/data" --gui_rpc_port "$4" --redirectio --no_gpus \
    --skip_cpu_benchmarks --no_info_fetch & echo $! > "$1/client.pid"
wait
'''


class Failed(Exception):
    pass


def write(path, text):
    with open(path, "w") as f:
        f.write(text)


def statistics_entry(day, credit):
    return ("    <daily_statistics>\n        <day>%d.000000</day>\n"
            "        <user_total_credit>%f</user_total_credit>\n"
            "        <user_expavg_credit>%f</user_expavg_credit>\n"
            "        <host_total_credit>%f</host_total_credit>\n"
            "        <host_expavg_credit>%f</host_expavg_credit>\n"
            "    </daily_statistics>\n" % ((day,) + credit))


def make_data_dir(work, scheduler_port, today):
    data = os.path.join(work, "data")
    os.makedirs(data)
    write(os.path.join(data, "account_%s.xml" % ESCAPED),
          "<account>\n    <master_url>%s</master_url>\n"
          "    <authenticator>0123456789abcdef0123456789abcdef</authenticator>\n"
          "    <project_name>%s</project_name>\n</account>\n" % (MASTER_URL, PROJECT))
    # The version elements keep the client from taking itself for a new install, which would
    # fetch the master URL instead of asking the scheduler.
    write(os.path.join(data, "client_state.xml"),
          "<client_state>\n<project>\n    <master_url>%s</master_url>\n"
          "    <project_name>%s</project_name>\n"
          "    <scheduler_url>http://127.0.0.1:%d/sched</scheduler_url>\n"
          "    <hostid>1</hostid>\n</project>\n"
          "<core_client_major_version>7</core_client_major_version>\n"
          "<core_client_minor_version>20</core_client_minor_version>\n"
          "<core_client_release>5</core_client_release>\n</client_state>\n"
          % (MASTER_URL, PROJECT, scheduler_port))
    write(os.path.join(data, "cc_config.xml"),
          "<cc_config>\n  <options>\n    <no_info_fetch>1</no_info_fetch>\n"
          "    <dont_contact_ref_site>1</dont_contact_ref_site>\n"
          "    <skip_cpu_benchmarks>1</skip_cpu_benchmarks>\n    <no_gpus>1</no_gpus>\n"
          "  </options>\n</cc_config>\n")
    write(os.path.join(data, "gui_rpc_auth.cfg"), PASSWORD + "\n")
    write(os.path.join(data, "statistics_%s.xml" % ESCAPED),
          "<project_statistics>\n    <master_url>%s</master_url>\n" % MASTER_URL
          + "".join(statistics_entry(today - back * DAY, BEFORE[back])
                    for back in sorted(BEFORE, reverse=True))
          + "</project_statistics>\n")
    return data


def reply_body():
    credit = "".join("<%s>%f</%s>\n" % (name, value, name) for name, value in zip(
        ("user_total_credit", "user_expavg_credit", "host_total_credit", "host_expavg_credit"),
        REPLY_CREDIT))
    return ("<scheduler_reply>\n%s<message priority=\"notice\">%s</message>\n"
            "</scheduler_reply>\n" % (credit, SERVER_MESSAGE))


def read_pid(path, deadline):
    while time.time() < deadline:
        try:
            with open(path) as f:
                text = f.read().strip()
            if text:
                return int(text)
        except OSError:
            pass
        time.sleep(0.1)
    raise Failed("%s was not written" % path)


def kill(pid, grace=10):
    """SIGTERM, then SIGKILL: the one process of that PID, if it still runs."""
    if not pid:
        return
    try:
        os.kill(pid, signal.SIGTERM)
    except ProcessLookupError:
        return
    end = time.time() + grace
    while time.time() < end:
        try:
            os.kill(pid, 0)
        except ProcessLookupError:
            return
        time.sleep(0.1)
    try:
        os.kill(pid, signal.SIGKILL)
    except ProcessLookupError:
        pass


class Namespace:
    """The client and the scheduler in a network namespace of their own."""

    def __init__(self, work, scheduler_port, rpc_port):
        self.work = work
        self.rpc_port = rpc_port
        write(os.path.join(work, "scheduler.py"), SCHEDULER)
        write(os.path.join(work, "launch.sh"), LAUNCH)
        self.shell = subprocess.Popen(
            ["unshare", "--net", "--", "sh", os.path.join(work, "launch.sh"), work,
             str(scheduler_port), reply_body(), str(rpc_port)],
            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        deadline = time.time() + 10
        self.scheduler = read_pid(os.path.join(work, "scheduler.pid"), deadline)
        self.client = read_pid(os.path.join(work, "client.pid"), deadline)

    def boinccmd(self, *args):
        done = subprocess.run(["nsenter", "-t", str(self.client), "-n", "boinccmd", "--host",
                               "127.0.0.1:%d" % self.rpc_port, "--passwd", PASSWORD, *args],
                              capture_output=True, text=True, timeout=20,
                              env=dict(os.environ, TZ="UTC"))
        return done.returncode, done.stdout

    def stop(self):
        kill(self.client)
        kill(self.scheduler)
        if self.shell.poll() is None:
            self.shell.terminate()
        try:
            self.shell.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.shell.kill()
            self.shell.wait()


def wait_until(what, probe, seconds):
    end = time.time() + seconds
    while time.time() < end:
        result = probe()
        if result:
            return result
        time.sleep(0.3)
    raise Failed("timed out after %d s waiting until %s" % (seconds, what))


MESSAGE_HEAD = re.compile(r"^(\d+): (\d\d-\w{3}-\d{4} \d\d:\d\d:\d\d) \(([^)]*)\) \[([^\]]*)\] ?(.*)$")


def rpc_messages(text):
    """boinccmd --get_messages: (unix time, project or None, text) per message, in order."""
    messages = []
    for line in text.splitlines():
        head = MESSAGE_HEAD.match(line)
        if head:
            stamp = calendar.timegm(time.strptime(head.group(2), "%d-%b-%Y %H:%M:%S"))
            body = head.group(5)
            for prefix in ("Message from server: ", "[error] "):
                if body.startswith(prefix):
                    body = body[len(prefix):]
            messages.append([int(stamp), head.group(4) or None, body])
        elif messages:
            messages[-1][2] += "\n" + line
    return [(stamp, project, body.strip()) for stamp, project, body in messages]


def tovrik(binary, *args, timeout=30):
    done = subprocess.run([binary, *args], capture_output=True, text=True, timeout=timeout,
                          env=dict(os.environ, TZ="UTC"), stdin=subprocess.DEVNULL)
    return done.returncode, done.stdout, done.stderr


def check_messages(checks, binary, ns, data):
    _, listed = ns.boinccmd("--get_messages", "0")
    theirs = rpc_messages(listed)
    status, out, err = tovrik(binary, "--log", "--log-source", "file", "--json", "-n", "all",
                              "-d", data)
    # A few startup lines the client prints with a time but no tag ("Initialization
    # completed") are no messages of its own: the RPC never lists them.
    with open(os.path.join(data, "stdoutdae.txt"), errors="replace") as log:
        untagged = {line[21:].strip() for line in log
                    if re.match(r"\d\d-\w{3}-\d{4} \d\d:\d\d:\d\d [^\[]", line)}
    ours = [(m["unix"], m["project"], m["text"].strip()) for m in map(json.loads, out.splitlines())
            if not (m["project"] is None and m["text"].strip() in untagged)]
    checks.check("tovrik --log --json runs", status == 0 and err == "", err.strip())
    has_message = any(SERVER_MESSAGE in text for _, _, text in theirs)
    checks.check("the RPC lists the server's message of three lines", has_message,
                 "" if has_message else listed[-800:])
    first_diff = next((i for i, (a, b) in enumerate(zip(ours, theirs)) if a != b), None)
    checks.check("--log holds boinccmd --get_messages since the start (%d messages)" % len(theirs),
                 ours == theirs and len(theirs) > 5,
                 "" if ours == theirs else "first difference at %s: %r != %r; %d against %d" % (
                     first_diff, ours[first_diff] if first_diff is not None else None,
                     theirs[first_diff] if first_diff is not None else None, len(ours),
                     len(theirs)))


def check_follow(checks, binary, ns, data):
    follower = subprocess.Popen([binary, "--log", "--log-source", "file", "--follow", "--json",
                                 "-n", "1", "-d", data], stdout=subprocess.PIPE,
                                stderr=subprocess.DEVNULL, stdin=subprocess.DEVNULL,
                                env=dict(os.environ, TZ="UTC"))
    seen = []
    reader = threading.Thread(target=lambda: seen.extend(follower.stdout), daemon=True)
    reader.start()
    try:
        time.sleep(1.5)
        before = len(seen)
        status, _ = ns.boinccmd("--project", MASTER_URL, "suspend")
        checks.check("boinccmd suspends the project", status == 0)
        found = None
        end = time.time() + 15
        while time.time() < end and not found:
            found = next((json.loads(line) for line in seen[before:]
                          if "suspended by user" in line.decode()), None)
            time.sleep(0.2)
        checks.check("--follow shows the message written after it started",
                     found is not None and found["project"] == PROJECT,
                     "" if found else "saw %r" % [line.decode() for line in seen])
    finally:
        kill(follower.pid)
        follower.wait(timeout=10)
        reader.join(timeout=5)
        follower.stdout.close()


def check_credit(checks, binary, data, today):
    status, out, err = tovrik(binary, "--credit", "--json", "-d", data)
    checks.check("tovrik --credit --json runs", status == 0, err.strip())
    document = json.loads(out)
    project = document["projects"][0] if document["projects"] else {}
    checks.check("the project by its name", project.get("project") == PROJECT,
                 "" if project.get("project") == PROJECT else out[:300])
    days = [(entry["unix"], entry["user_total_credit"], entry["host_total_credit"])
            for entry in project.get("entries", [])]
    expected = [(today - 30 * DAY, 200.0, 60.0), (today - 20 * DAY, 300.0, 70.0),
                (today - DAY, 400.0, 80.0), (today, REPLY_CREDIT[0], REPLY_CREDIT[2])]
    checks.check("the client's file: trimmed, the oldest re-dated, today's entry", days == expected,
                 "%r" % days)
    gains = project.get("host_gain", {})
    checks.check("today's host gain against yesterday",
                 abs((gains.get("today") or 0) - (REPLY_CREDIT[2] - 80.0)) < 1e-6, "%r" % gains)
    per_day = gains.get("per_day", [])
    checks.check("the re-dated entry gives no day's gain", len(per_day) == 30 and
                 per_day[0] is None and per_day[1] is None, "%r" % per_day[:3])


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("tovrik")
    parser.add_argument("--keep", action="store_true")
    args = parser.parse_args()
    binary = os.path.abspath(args.tovrik)
    for tool in ("boinc", "boinccmd", "unshare", "nsenter", "ip"):
        if not shutil.which(tool):
            print("MISSING %s" % tool)
            return 2
    interrupt_on_signals()
    checks = Checks()
    work = tempfile.mkdtemp(prefix="tovrik-eventlog-")
    ns = None
    started = time.time()
    try:
        now = int(time.time())
        today = now - now % DAY
        if now - today > DAY - 60:
            time.sleep(DAY - (now - today) + 2)  # not across a UTC midnight
            now = int(time.time())
            today = now - now % DAY
        data = make_data_dir(work, 31416, today)
        ns = Namespace(work, 31416, 31417)
        stats = os.path.join(data, "statistics_%s.xml" % ESCAPED)
        log = os.path.join(data, "stdoutdae.txt")
        wait_until("the scheduler replied",
                   lambda: os.path.exists(log) and "Scheduler request completed" in open(
                       log, errors="replace").read(), 40)
        wait_until("the statistics hold today",
                   lambda: "%d.000000" % today in open(stats).read(), 10)
        wait_until("the RPC answers", lambda: ns.boinccmd("--get_messages", "0")[0] == 0, 20)
        check_messages(checks, binary, ns, data)
        check_credit(checks, binary, data, today)
        check_follow(checks, binary, ns, data)
        check_messages(checks, binary, ns, data)
    except (Failed, Interrupted, subprocess.TimeoutExpired, OSError, ValueError) as error:
        checks.check("the run", False, str(error))
    finally:
        if ns:
            ns.stop()
        checks.keep_or_remove(work, args.keep)
    return checks.summary(started)


if __name__ == "__main__":
    sys.exit(main())
