#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""tovrik --metrics through real components, all on 127.0.0.1.

    python3 tests/realclient/test_prometheus.py path/to/tovrik [--keep]

Starts a real BOINC client on a local project (setup_client.py) with three tasks running and
two queued, Debian's prometheus-node-exporter with only its textfile collector reading a
temporary directory, and Debian's prometheus scraping that exporter every second into a
temporary storage directory, each on a port free at run time. `tovrik --metrics --output`
writes the file; once Prometheus has scraped it, the test asks Prometheus's HTTP API for
sum(boinc_tasks), every running task's boinc_task_progress_ratio and deadline, and
boinc_client_running, and compares them with `tovrik --json` of the same moment. Then it stops
the client, writes the file again, and sees boinc_client_running 0 through Prometheus.

Every process is stopped (its whole process group) whatever happens, and each wait is bounded;
the run takes well under two minutes. The last line is "N passed, M failed"; exit 0 when no
check failed, 2 when a component is missing.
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
import urllib.parse
import urllib.request

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import setup_client as sc  # noqa: E402
from checks import Checks, Interrupted, interrupt_on_signals  # noqa: E402

RATIO_TOLERANCE = 1e-9  # the two read the same checkpoint: the same number
BUDGET = 150  # seconds for the whole run; each wait takes its share from what is left
# No proxy for 127.0.0.1, whatever the environment says.
HTTP = urllib.request.build_opener(urllib.request.ProxyHandler({}))


class Failed(Exception):
    pass


class Deadline:
    def __init__(self, seconds):
        self.end = time.time() + seconds

    def left(self, most):
        left = self.end - time.time()
        if left <= 0:
            raise Failed("the run's time budget of %d s is spent" % BUDGET)
        return min(most, left)


def wait_until(what, probe, seconds, deadline, pause=0.2):
    """Calls probe() until it returns something other than None; that is the result."""
    end = time.time() + deadline.left(seconds)
    last = None
    while True:
        try:
            result = probe()
            if result is not None:
                return result
        except (OSError, ValueError) as e:  # not listening yet, or a partial answer
            last = e
        if time.time() > end:
            raise Failed("timed out after %.0f s waiting until %s%s" % (
                seconds, what, " (last error: %s)" % last if last else ""))
        time.sleep(pause)


class Process:
    """A server in its own process group, stopped with its group: SIGTERM, then SIGKILL."""

    def __init__(self, name, command, log_path):
        self.name = name
        self.log_path = log_path
        with open(log_path, "wb") as log:
            self.proc = subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=log,
                                         stderr=subprocess.STDOUT, start_new_session=True,
                                         preexec_fn=sc._die_with_parent)

    def check_alive(self):
        if self.proc.poll() is not None:
            raise Failed("%s exited with status %d:\n%s" % (self.name, self.proc.returncode,
                                                              self.log_tail()))

    def log_tail(self, n=15):
        try:
            with open(self.log_path, errors="replace") as f:
                return "".join(f.readlines()[-n:])
        except OSError as e:
            return str(e)

    def stop(self, grace=10):
        for sig, wait in ((signal.SIGTERM, grace), (signal.SIGKILL, 5)):
            try:
                os.killpg(self.proc.pid, sig)
            except ProcessLookupError:
                break
            try:
                self.proc.wait(wait)
                # The leader is gone; anything it left in its group goes too.
                os.killpg(self.proc.pid, signal.SIGKILL)
            except subprocess.TimeoutExpired:
                continue
            except ProcessLookupError:
                pass
            break
        if self.proc.poll() is None:
            self.proc.wait(5)


def get(url, timeout=5):
    with HTTP.open(url, timeout=timeout) as response:
        return response.status, response.read()


def query(port, expr):
    """The result vector of an instant query, as a list of (labels, float value)."""
    url = "http://127.0.0.1:%d/api/v1/query?%s" % (port, urllib.parse.urlencode({"query": expr}))
    status, body = get(url)
    answer = json.loads(body)
    if status != 200 or answer.get("status") != "success":
        raise Failed("query %s: HTTP %d %s" % (expr, status, body[:300]))
    if answer["data"]["resultType"] != "vector":
        raise Failed("query %s: not a vector: %s" % (expr, body[:300]))
    return [(r["metric"], float(r["value"][1])) for r in answer["data"]["result"]]


def scalar(port, expr):
    result = query(port, expr)
    if len(result) != 1:
        raise Failed("query %s: expected one value, got %s" % (expr, result))
    return result[0][1]


def run_tovrik(binary, *args):
    done = subprocess.run([binary, *args], capture_output=True, timeout=30,
                          env=dict(os.environ, TZ="UTC"), stdin=subprocess.DEVNULL)
    return done.returncode, done.stdout.decode("utf-8", "replace"), done.stderr.decode(
        "utf-8", "replace")


def snapshot(binary, datadir, textfile, attempts=5):
    """Writes the metrics between two runs of --json; returns (document, when written) once
    both documents agree, so the file holds what --json says at that moment (a checkpoint
    between the runs would move a task's progress)."""
    for _ in range(attempts):
        status1, before, err1 = run_tovrik(binary, "--json", "-d", datadir)
        status, out, err = run_tovrik(binary, "--metrics", "-d", datadir, "--output", textfile)
        written = time.time()
        status2, after, err2 = run_tovrik(binary, "--json", "-d", datadir)
        if (status, out, err) != (0, "", ""):
            raise Failed("tovrik --metrics --output: status %d, stdout %r, stderr %r"
                         % (status, out[:200], err[:500]))
        if status1 or status2:
            raise Failed("tovrik --json: %s" % (err1 or err2))
        first, second = json.loads(before), json.loads(after)
        first.pop("generated_at", None), first.pop("generated_at_utc", None)
        second.pop("generated_at", None), second.pop("generated_at_utc", None)
        strip = lambda d: [{k: w[k] for k in ("result_name", "progress_percent", "slot",
                                              "in_progress", "report_deadline")}
                           for w in d["workunits"]]
        if strip(first) == strip(second) and first["client_running"] == second["client_running"]:
            return json.loads(after), written
        time.sleep(0.3)
    raise Failed("tasks kept moving while tovrik ran")


def wait_for_scrape(port, written, deadline):
    """Waits until Prometheus holds a scrape that began after the file was written."""
    def probe():
        stamp = query(port, "timestamp(tovrik_read_success)")
        return stamp[0][1] if stamp and stamp[0][1] > written else None
    return wait_until("Prometheus has scraped the new file", probe, 20, deadline)


def compare(c, port, document, when):
    """What Prometheus says against what --json said of the same moment."""
    workunits = document["workunits"]
    total = scalar(port, "sum(boinc_tasks)")
    c.check("%s: sum(boinc_tasks) is the number of tasks --json lists" % when,
            total == len(workunits), "Prometheus %g, --json %d" % (total, len(workunits)))

    running = {w["result_name"]: w for w in workunits if w["in_progress"]}
    ratios = {m.get("task"): (m, v) for m, v in query(port, "boinc_task_progress_ratio")}
    c.check("%s: a progress series for each task in a slot, and no other" % when,
            sorted(ratios) == sorted(running),
            "Prometheus %s, --json %s" % (sorted(ratios), sorted(running)))
    deadlines = {m.get("task"): v for m, v in query(port, "boinc_task_deadline_timestamp_seconds")}
    for name, w in sorted(running.items()):
        labels, ratio = ratios.get(name, ({}, None))
        want = w["progress_percent"] / 100
        c.check("%s: %s's boinc_task_progress_ratio is --json's progress" % (when, name),
                ratio is not None and abs(ratio - want) <= RATIO_TOLERANCE,
                "Prometheus %r, --json %r %%" % (ratio, w["progress_percent"]))
        c.check("%s: %s's slot and project labels" % (when, name),
                labels.get("slot") == str(w["slot"])
                and labels.get("project") == sc.PROJECT_NAME, "labels %s" % labels)
        c.check("%s: %s's deadline" % (when, name), deadlines.get(name) == w["report_deadline"],
                "Prometheus %r, --json %r" % (deadlines.get(name), w["report_deadline"]))

    want_running = {True: 1, False: 0}.get(document["client_running"])
    got = scalar(port, "boinc_client_running")
    c.check("%s: boinc_client_running is %s, as --json's client_running %s" % (
        when, want_running, document["client_running"]), got == want_running, "got %g" % got)


def prerequisites(binary):
    missing = [p for p in ("boinc", "boinccmd", "g++", "make", "prometheus",
                           "prometheus-node-exporter") if shutil.which(p) is None]
    if not os.path.exists("/usr/include/boinc/boinc_api.h"):
        missing.append("/usr/include/boinc/boinc_api.h")
    if not (os.path.isfile(binary) and os.access(binary, os.X_OK)):
        missing.append(binary)
    return missing


def main():
    ap = argparse.ArgumentParser(description="tovrik --metrics through node_exporter and "
                                 "Prometheus, for a live BOINC client")
    ap.add_argument("tovrik", help="the tovrik binary")
    ap.add_argument("--keep", action="store_true", help="keep the work directory")
    args = ap.parse_args()
    binary = os.path.abspath(args.tovrik)
    missing = prerequisites(binary)
    if missing:
        print("cannot run: missing %s (scripts/install-deps.sh installs the packages)"
              % ", ".join(missing))
        return 2

    interrupt_on_signals()

    started = time.time()
    deadline = Deadline(BUDGET)
    c = Checks()
    work = tempfile.mkdtemp(prefix="tovrik-prometheus-")
    datadir = os.path.join(work, "data")
    textfile_dir = os.path.join(work, "textfile")
    textfile = os.path.join(textfile_dir, "tovrik.prom")
    client = exporter = prometheus = None
    try:
        os.mkdir(textfile_dir)
        tasks = [sc.Task("pm_a", sc.SETI, 600), sc.Task("pm_b", sc.PLAIN, 600),
                 sc.Task("pm_c", sc.SETI, 600), sc.Task("pm_queued_1", sc.PLAIN, 600),
                 sc.Task("pm_queued_2", sc.SETI, 600)]
        sc.make_data_dir(datadir, sc.build_apps(os.path.join(work, "apps")), tasks)
        client = sc.Client(datadir, sc.free_port())
        client.start(timeout=deadline.left(20))
        print("client started on port %d, data directory %s" % (client.port, datadir), flush=True)
        sc.wait_for(client, "three tasks execute and have checkpointed",
                    lambda live: sum(sc._checkpointed(t) for t in live.values()) == sc.NCPUS,
                    deadline.left(40))

        status, _, err = run_tovrik(binary, "--metrics", "-d", datadir, "--output", textfile)
        if status != 0:
            raise Failed("tovrik --metrics --output: status %d: %s" % (status, err))
        exporter_port = sc.free_port()
        exporter = Process("prometheus-node-exporter", [
            "prometheus-node-exporter", "--collector.disable-defaults", "--collector.textfile",
            "--collector.textfile.directory=" + textfile_dir,
            "--web.listen-address=127.0.0.1:%d" % exporter_port],
            os.path.join(work, "exporter.log"))
        metrics_url = "http://127.0.0.1:%d/metrics" % exporter_port

        def exporter_serves():
            exporter.check_alive()
            status, body = get(metrics_url)
            return body.decode() if status == 200 and b"tovrik_read_success 1" in body else None
        served = wait_until("node_exporter serves the file", exporter_serves, 15, deadline)
        c.check("node_exporter reads the file without error",
                "node_textfile_scrape_error 0" in served,
                [l for l in served.splitlines() if "scrape_error" in l])

        prometheus_port = sc.free_port()
        config = os.path.join(work, "prometheus.yml")
        with open(config, "w") as f:
            f.write("global:\n  scrape_interval: 1s\n  evaluation_interval: 1s\n"
                    "scrape_configs:\n  - job_name: node\n    static_configs:\n"
                    "      - targets: ['127.0.0.1:%d']\n" % exporter_port)
        prometheus = Process("prometheus", [
            "prometheus", "--config.file=" + config,
            "--storage.tsdb.path=" + os.path.join(work, "tsdb"),
            "--web.listen-address=127.0.0.1:%d" % prometheus_port,
            "--log.level=warn"],
            os.path.join(work, "prometheus.log"))

        def prometheus_ready():
            prometheus.check_alive()
            status, _ = get("http://127.0.0.1:%d/-/ready" % prometheus_port)
            return True if status == 200 else None
        wait_until("Prometheus is ready", prometheus_ready, 30, deadline)
        wait_until("Prometheus scrapes node_exporter",
                   lambda: True if query(prometheus_port, 'up{job="node"} == 1') else None,
                   20, deadline)
        print("node_exporter on port %d, Prometheus on port %d" % (exporter_port, prometheus_port),
              flush=True)

        document, written = snapshot(binary, datadir, textfile)
        wait_for_scrape(prometheus_port, written, deadline)
        c.check("the client runs three tasks by --json",
                sum(w["in_progress"] for w in document["workunits"]) == sc.NCPUS,
                [w["result_name"] for w in document["workunits"] if w["in_progress"]])
        compare(c, prometheus_port, document, "client running")
        queued = scalar(prometheus_port, 'sum(boinc_tasks{status="ready_to_start"})')
        c.check("client running: the two queued tasks are ready_to_start", queued == 2,
                "got %g" % queued)

        client.stop()
        print("client stopped", flush=True)
        document, written = snapshot(binary, datadir, textfile)
        wait_for_scrape(prometheus_port, written, deadline)
        compare(c, prometheus_port, document, "client stopped")
        c.check("client stopped: --json says the client is not running",
                document["client_running"] is False, repr(document["client_running"]))
        running = scalar(prometheus_port, 'sum(boinc_tasks{status="running"})')
        c.check("client stopped: no task counts as running", running == 0, "got %g" % running)
    except Failed as e:
        c.check("the run went through", False, str(e))
    except sc.ScenarioError as e:
        c.check("the client ran", False, str(e))
    except subprocess.SubprocessError as e:
        c.check("a command ran", False, str(e))
    except Interrupted as e:
        c.check("the run was not interrupted", False, str(e))
    finally:
        for process in (prometheus, exporter):
            if process:
                process.stop()
        if client:
            client.stop()
        left = [p.name for p in (prometheus, exporter) if p and p.proc.poll() is None]
        c.check("every process was stopped", not left, "still running: %s" % left)
        c.keep_or_remove(work, args.keep)
    print("run time %.0f s" % (time.time() - started))
    print("%d passed, %d failed" % (c.passed, c.failed))
    return 0 if c.failed == 0 else 1


if __name__ == "__main__":
    sys.exit(main())
