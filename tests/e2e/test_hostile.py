# SPDX-License-Identifier: GPL-3.0-or-later
"""Bad, broken and hostile input through the real binary: every case ends with the expected
message or a sound report, within a time limit and without a sanitizer report."""

import json
import os
import random
import shutil
import subprocess
import tempfile
import threading
import time
import unittest
from dataclasses import dataclass, field
from pathlib import Path
from typing import Callable, Dict, List, Optional, Union

from test_monitor import TITLE, Pane, block_top
from tovrik_run import BINARY, DataDirTest

TIMEOUT = 60  # seconds per run; a hang fails the case
NOT_PARSED = ("Document not parsed successfully.\n"
              "Check that you entered the correct directory for boinc\n")
# A sanitizer report ends the run with this status; the marks catch a report that did not.
SANITIZER_STATUS = 99
SANITIZER_MARKS = ("Sanitizer", "runtime error:")
REPLACEMENT = "\ufffd"
DEADLINE = 1797693325
DEADLINE_TEXT = "Sat Dec 19 15:15:25 UTC 2026"

Content = Union[bytes, str, Callable[[Path], None]]


def date_text(seconds):
    return time.strftime("%a %b %d %H:%M:%S UTC %Y", time.gmtime(seconds))


def sanitizer_env():
    env = dict(os.environ, TZ="UTC")
    env.pop("BOINCDIR", None)
    for name in ("ASAN_OPTIONS", "UBSAN_OPTIONS"):
        own = f"exitcode={SANITIZER_STATUS}:halt_on_error=1"
        env[name] = f"{env[name]}:{own}" if env.get(name) else own
    return env


def unprivileged(command):
    """The command as a user that file modes apply to: nobody when we are root."""
    if os.geteuid() != 0:
        return command
    return ["setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups", *command]


def run_tovrik(args, as_nobody=False):
    command = [BINARY, *args]
    if as_nobody:
        command = unprivileged(command)
    done = subprocess.run(command, env=sanitizer_env(), capture_output=True, timeout=TIMEOUT,
                          stdin=subprocess.DEVNULL)
    return (done.returncode, done.stdout.decode("utf-8", "backslashreplace"),
            done.stderr.decode("utf-8", "backslashreplace"))


def blocks(out):
    """The report's workunit blocks by name, each as its list of lines."""
    found = {}
    for block in out.split("\n\n"):
        lines = [line for line in block.split("\n") if line]
        if lines and lines[0].startswith("Name                 : "):
            found[lines[0][len("Name                 : "):]] = lines
    return found


def ready_block(name, deadline_text=DEADLINE_TEXT, app="app", version="800"):
    return [f"Name                 : {name}", f"Application          : {app}",
            f"App Version          : {version}", "State                : Ready",
            f"Report Deadline      : {deadline_text}"]


# --- State files -------------------------------------------------------------------------

def workunit(name, app="app", version="800"):
    return (f"<workunit><name>{name}</name><app_name>{app}</app_name>"
            f"<version_num>{version}</version_num></workunit>\n")


def result(name, wu_name, state="2", final_cpu_time="0.000000", deadline=f"{DEADLINE}.000000"):
    return (f"<result><name>{name}</name><final_cpu_time>{final_cpu_time}</final_cpu_time>"
            f"<state>{state}</state><wu_name>{wu_name}</wu_name>"
            f"<report_deadline>{deadline}</report_deadline></result>\n")


def state_file(*parts):
    return "<client_state>\n" + "".join(parts) + "</client_state>\n"


# One task running in slot 0 with no checkpoint in the state file, so that its slot's
# state.sah alone can give its progress.
ONE_TASK = state_file(
    workunit("wu_run"), result("wu_run_0", "wu_run"),
    "<active_task_set><active_task><result_name>wu_run_0</result_name><slot>0</slot>"
    "<checkpoint_cpu_time>100.000000</checkpoint_cpu_time></active_task></active_task_set>\n")


def one_task_in_slot(slot):
    return ONE_TASK.replace("<slot>0</slot>", f"<slot>{slot}</slot>")


# Three workunits whose values come from every numeric element the readers take:
#   wu_run   task in slot 0, progress from slots/0/state.sah (25 %), CPU time 100 s
#   wu_ckpt  task in slot 1 (no state.sah), progress from the task's checkpoint (50 % at 200 s)
#   wu_done  finished, final CPU time 3725.5 s
NUMERIC_DEFAULTS = {
    "report_deadline": f"{DEADLINE}.000000", "final_cpu_time": "3725.500000", "state": "5",
    "slot": "0", "checkpoint_cpu_time": "100.000000", "checkpoint_elapsed_time": "200.000000",
    "checkpoint_fraction_done": "0.500000", "prog": "0.25000000",
}


def numeric_state(values):
    v = dict(NUMERIC_DEFAULTS, **values)
    return state_file(
        workunit("wu_run"), workunit("wu_ckpt"), workunit("wu_done"),
        result("wu_run_0", "wu_run", deadline=v["report_deadline"]),
        result("wu_ckpt_0", "wu_ckpt"),
        result("wu_done_0", "wu_done", state=v["state"], final_cpu_time=v["final_cpu_time"]),
        "<active_task_set>\n"
        f"<active_task><result_name>wu_run_0</result_name><slot>{v['slot']}</slot>"
        f"<checkpoint_cpu_time>{v['checkpoint_cpu_time']}</checkpoint_cpu_time></active_task>\n"
        "<active_task><result_name>wu_ckpt_0</result_name><slot>1</slot>"
        "<checkpoint_cpu_time>50.000000</checkpoint_cpu_time>"
        f"<checkpoint_elapsed_time>{v['checkpoint_elapsed_time']}</checkpoint_elapsed_time>"
        f"<checkpoint_fraction_done>{v['checkpoint_fraction_done']}</checkpoint_fraction_done>"
        "</active_task>\n</active_task_set>\n")


def numeric_files(element, value):
    values = {element: value}
    prog = value if element == "prog" else NUMERIC_DEFAULTS["prog"]
    return {"client_state.xml": numeric_state(values),
            "slots/0/state.sah": f"<fl>72000</fl>\n<prog>{prog}</prog>\n",
            "slots/1/": None}


# --- Building data directories --------------------------------------------------------------

def make_fifo(path):
    os.mkfifo(path)


def symlink_loop(path):
    os.symlink(path.name + ".b", path)
    os.symlink(path.name, path.with_name(path.name + ".b"))


def mode_000(content):
    def make(path):
        path.write_bytes(content.encode() if isinstance(content, str) else content)
        path.chmod(0)
    return make


def sparse(start, size):
    """A file of the given size holding start and then a hole, which reads as zero bytes."""
    def make(path):
        path.write_bytes(start)
        os.truncate(path, size)
    return make


def unreadable_directory(path):
    path.mkdir()
    path.chmod(0)


def truncated_in_a_result():
    whole = state_file(workunit("wu_a"), result("wu_a_0", "wu_a"), workunit("wu_b"),
                       result("wu_b_0", "wu_b"))
    cut = whole.index("<result>") + len("<result><name>wu_a")
    return whole[:cut]


def garbage():
    data = bytearray(random.Random(6).randbytes(64 * 1024))
    data[0] = 0  # no "<" first: the bytes must not begin a document by chance
    return bytes(data)


def nested(depth, inside_workunit):
    opened, closed = "<a>" * depth, "</a>" * depth
    if inside_workunit:
        return state_file(f"<workunit><name>deep</name>{opened}{closed}</workunit>\n")
    return state_file(workunit("wu_a"), opened + closed + "\n")


BILLION_LAUGHS = (
    '<?xml version="1.0"?>\n<!DOCTYPE client_state [\n<!ENTITY lol "lol">\n'
    + "".join(f'<!ENTITY lol{i} "{("&lol%s;" % (i - 1 if i > 1 else "")) * 10}">\n'
              for i in range(1, 10))
    + ']>\n' + state_file(workunit("&lol9;")))

# 79 is the length of the pieces a long line is read in: the progress line starts a piece.
LONG_LINE_WITH_PROG = b"x" * (79 * 132800) + b"<prog>0.42000000</prog>"


@dataclass
class Case:
    name: str
    files: Dict[str, Optional[Content]]  # path in the data directory: content; None: directory
    status: int
    err: str = ""  # exact; {dir} is the data directory
    out: Optional[str] = None  # exact stdout, when the whole of it matters
    blocks: Dict[str, List[str]] = field(default_factory=dict)  # exact blocks by name
    lines: Dict[str, List[str]] = field(default_factory=dict)  # lines a named block holds
    absent: List[str] = field(default_factory=list)  # texts in neither stdout nor stderr
    args: List[str] = field(default_factory=list)
    as_nobody: bool = False
    data_dir: str = "."  # what -d names, relative to the case's directory


def parse_failure(name, files, **more):
    return Case(name, files, status=1, err=NOT_PARSED, out="", **more)


def state_sah_case(name, content, progress=None, err="", as_nobody=False):
    case = Case(name, {"client_state.xml": ONE_TASK, "slots/0/state.sah": content}, status=0,
                err=err, as_nobody=as_nobody)
    if progress is None:
        case.blocks = {"wu_run": ready_block("wu_run")}
    else:
        case.lines = {"wu_run": ["State                : In Progress",
                                 f"Progress             : {progress}%"]}
    return case


CANNOT_OPEN_SLOT_0 = "Cannot open {dir}/slots/0/state.sah\n"

CASES = [
    # The state file cannot be read as a state file: the message, nothing on stdout, status 1.
    parse_failure("empty file", {"client_state.xml": b""}),
    parse_failure("only a prolog", {"client_state.xml": '<?xml version="1.0" encoding="UTF-8"?>\n'}),
    # Not whole, so not trusted; without a whole copy of the client's it is read as it is.
    parse_failure("truncated in the middle of a result",
                  {"client_state.xml": truncated_in_a_result()}),
    parse_failure("binary garbage", {"client_state.xml": garbage()}),
    parse_failure("billion laughs", {"client_state.xml": BILLION_LAUGHS}, absent=["lollol"]),
    parse_failure("external entity naming /etc/passwd", {"client_state.xml": (
        '<?xml version="1.0"?>\n<!DOCTYPE client_state [<!ENTITY e SYSTEM "file:///etc/passwd">]>\n'
        + state_file(workunit("&e;")))}, absent=["root:", "/bin/"]),
    # A FIFO blocks whoever opens it for reading: a run that tried would hang.
    parse_failure("external entity naming a FIFO", {"pipe": make_fifo, "client_state.xml": (
        '<?xml version="1.0"?>\n<!DOCTYPE client_state [<!ENTITY e SYSTEM "pipe">]>\n'
        + state_file(workunit("&e;")))}),
    parse_failure("external DTD", {"pipe.dtd": make_fifo, "client_state.xml": (
        '<?xml version="1.0"?>\n<!DOCTYPE client_state SYSTEM "pipe.dtd">\n'
        + state_file(workunit("wu_a")))}),
    parse_failure("nesting 100,000 deep below the root",
                  {"client_state.xml": nested(100_000, inside_workunit=False)}),
    parse_failure("nesting 100,000 deep inside a workunit",
                  {"client_state.xml": nested(100_000, inside_workunit=True)}),
    # Beyond the parser's limit for one text: refused, and the library says nothing itself.
    parse_failure("a name of 11 MB", {"client_state.xml": state_file(workunit("x" * (11 << 20)))}),
    parse_failure("a 10 GB hole after the root's start tag",
                  {"client_state.xml": sparse(b"<client_state>\n<workunit><name>", 10 << 30)}),
    parse_failure("client_state.xml is a directory", {"client_state.xml": None}),
    parse_failure("client_state.xml unreadable", {"client_state.xml": mode_000(ONE_TASK)},
                  as_nobody=True),
    parse_failure("data directory unreadable", {"data": unreadable_directory}, data_dir="data",
                  as_nobody=True),

    # Flaws the client's own files can have are mended and the report goes on.
    Case("invalid UTF-8 and control characters in names", {"client_state.xml": state_file(
        workunit("bad\xff\xfe name\x01", app="caf\xc3\xa9 \xe2\x82"),
        result("r\x80", "bad\xff\xfe name\x01", state="3"))
        .encode("latin-1")}, status=0,
        blocks={f"bad{REPLACEMENT * 2} name{REPLACEMENT}": [
            f"Name                 : bad{REPLACEMENT * 2} name{REPLACEMENT}",
            f"Application          : caf\u00e9 {REPLACEMENT * 2}", "App Version          : 800",
            "State                : Finished", "Progress             : 0.00",
            "Final cpu            : 0.000000", f"Report Deadline      : {DEADLINE_TEXT}"]}),
    # The bytes are read as UTF-8 whatever the declaration says.
    Case("encoding declaration that does not match", {"client_state.xml": (
        '<?xml version="1.0" encoding="ISO-8859-1"?>\n'
        + state_file(workunit("caf\u00e9 \u6771"), result("r", "caf\u00e9 \u6771"))).encode()},
        status=0, blocks={"caf\u00e9 \u6771": ready_block("caf\u00e9 \u6771")}),
    # A slot's checkpoint file in bytes that look like another encoding: no word from the
    # XML library on stderr, and its progress still counts.
    Case("checkpoint file that looks like UCS-4", {
        "client_state.xml": ONE_TASK,
        "slots/0/boinc_task_state.xml": b'<?xml version="1.0" encoding="SHIFT_JIS"?>'
                                        b"<active_task>\x81\x00\x00\x00\x00<fraction_done>0.5"
                                        b"</fraction_done></active_task>"}, status=0,
        lines={"wu_run": ["State                : In Progress", "Progress             : 50.00%"]}),

    # Slots and states outside the usual ranges.
    Case("negative slot", {"client_state.xml": one_task_in_slot(-3)}, status=0,
         err="Cannot open {dir}/slots/-3/state.sah\n", blocks={"wu_run": ready_block("wu_run")}),
    Case("slot 2147483647", {"client_state.xml": one_task_in_slot(2147483647),
                             "slots/2147483647/state.sah": "<prog>0.50000000</prog>\n"},
         status=0, lines={"wu_run": ["State                : In Progress",
                                     "Progress             : 50.00%"]}),
    Case("state -2147483648", {"client_state.xml": state_file(
        workunit("wu_a"), result("wu_a_0", "wu_a", state="-2147483648"))}, status=0,
        args=["-s"], out="\n" + "\n".join([
            "Name                 : wu_a", "Application          : app",
            "App Version          : 800", "State                : -2147483648",
            f"Report Deadline      : {DEADLINE_TEXT}", "", "-------------------------------",
            "Summary info", "Total number of wu's Ready 0", "Total number of wu's Finished 0",
            "Total number of wu's In Progress 0", "-------------------------------", ""])),
    Case("state 2147483647", {"client_state.xml": state_file(
        workunit("wu_a"), result("wu_a_0", "wu_a", state="2147483647", final_cpu_time="12.5"))},
        status=0, blocks={"wu_a": [
            "Name                 : wu_a", "Application          : app",
            "App Version          : 800", "State                : 2147483647",
            "Progress             : 0.00", "Final cpu            : 12.500000",
            f"Report Deadline      : {DEADLINE_TEXT}"]}),

    # A slot's state.sah that cannot be opened or read as a file: the message when nothing
    # else tells the progress, and the record as the result left it.
    state_sah_case("state.sah is a directory", None, err=CANNOT_OPEN_SLOT_0),
    state_sah_case("state.sah unreadable", mode_000("<prog>0.5</prog>\n"), err=CANNOT_OPEN_SLOT_0,
                   as_nobody=True),
    state_sah_case("state.sah a symlink loop", symlink_loop, err=CANNOT_OPEN_SLOT_0),
    state_sah_case("state.sah a FIFO", make_fifo, err=CANNOT_OPEN_SLOT_0),
    # Read in pieces of 79 characters to the end: no progress line, no message.
    state_sah_case("state.sah 10 MB without a newline", b"x" * (10 << 20)),
    state_sah_case("state.sah 10 MB without a newline, progress at the end",
                   LONG_LINE_WITH_PROG, progress="42.00"),
    # Read no further than a state file could reasonably be: no progress line, no hang.
    state_sah_case("state.sah a 1 TB hole", sparse(b"", 1 << 40)),
    # Shorter than "<prog>", the end tag and the newline: not taken as a progress line.
    state_sah_case("prog line of 12 characters", "<prog>1</pro", progress=None),
    # The number is L - 13 characters long: none at 13, one at 14.
    state_sah_case("prog line of 13 characters", "<prog>1</prog", progress="0.00"),
    state_sah_case("prog line of 14 characters", "<prog>1</prog>", progress="100.00"),
]

# The projects, transfers and host views: damaged numbers, unknown codes, names with terminal
# controls, broken preference files, an unreadable or looping projects/ folder. Each gives
# sound values or "-", never a crash or a hang; a broken preference file is named once.
HOSTILE_PROJECT = state_file(
    "<project><master_url>http://h.example/</master_url><nrpc_failures>-5</nrpc_failures>"
    "<resource_share>1e999</resource_share><user_total_credit>nan</user_total_credit>"
    "<user_expavg_credit>-1e999</user_expavg_credit><min_rpc_time>1e999</min_rpc_time>"
    "<sched_rpc_pending>99</sched_rpc_pending><user_name>a\u009b31mb</user_name></project>\n",
    "<project><master_url>http://g.example/</master_url><resource_share>-3</resource_share>"
    "<hostid>99999999999999999999</hostid></project>\n")
HOSTILE_TRANSFERS = state_file(
    "<project><master_url>http://h.example/</master_url></project>\n",
    "<file><name>zero\u202ex</name><nbytes>0</nbytes><status>-99999</status>"
    "<persistent_file_xfer><num_retries>99999999999</num_retries>"
    "<next_request_time>1e999</next_request_time><time_so_far>-1e999</time_so_far>"
    "<is_upload>7</is_upload><file_xfer><bytes_xferred>nan</bytes_xferred></file_xfer>"
    "</persistent_file_xfer></file>\n",
    "<file><name>big</name><nbytes>1e300</nbytes><persistent_file_xfer>"
    "<last_bytes_xferred>1e999</last_bytes_xferred><time_so_far>1e300</time_so_far>"
    "</persistent_file_xfer></file>\n",
    "<user_network_request>-7</user_network_request>\n")
HOSTILE_HOST = state_file(
    "<host_info><p_ncpus>-4</p_ncpus><m_nbytes>-1</m_nbytes><coprocs>"
    + "<coproc_cuda><count>99999999999</count><name>g\u009b</name></coproc_cuda>" * 100
    + "</coprocs></host_info>\n<time_stats><on_frac>7</on_frac><previous_uptime>1e999"
    "</previous_uptime></time_stats>\n",
    "<project><master_url>http://h.example/</master_url></project>\n")
PREFS_BROKEN = "{dir}/global_prefs_override.xml is not well-formed: read as the client reads it"
PREFS_UNPARSED = "{dir}/global_prefs.xml cannot be parsed: the client uses the default preferences"

CASES += [
    Case("projects: damaged numbers and codes", {"client_state.xml": HOSTILE_PROJECT},
         status=0, args=["--projects"], absent=["\u009b"]),
    Case("projects json: damaged numbers and codes", {"client_state.xml": HOSTILE_PROJECT},
         status=0, args=["--projects", "--json"], absent=["\u009b"]),
    Case("transfers: nbytes 0, unknown status, damaged times",
         {"client_state.xml": HOSTILE_TRANSFERS}, status=0, args=["--transfers", "-s"],
         absent=["\u202e"]),
    Case("transfers json: damaged values", {"client_state.xml": HOSTILE_TRANSFERS}, status=0,
         args=["--transfers", "--json"], absent=["\u202e"]),
    Case("transfers: none", {"client_state.xml": ONE_TASK}, status=0, args=["--transfers"],
         out="No file transfers.\n", err=CANNOT_OPEN_SLOT_0),
    Case("host: damaged figures and a hundred GPUs", {"client_state.xml": HOSTILE_HOST},
         status=0, args=["--host"], absent=["\u009b"]),
    Case("host: override with junk and a misspelled tag",
         {"client_state.xml": HOSTILE_HOST,
          "global_prefs_override.xml": "junk\n<global_preferences>\n<disk_max_used_gb>1"
                                       "</disk_max_used_gbb>\n</global_preferences>\n"},
         status=0, args=["--host", "--json"], err="tovrik: " + PREFS_BROKEN + "\n"),
    Case("host: global preferences that do not parse",
         {"client_state.xml": HOSTILE_HOST, "global_prefs.xml": "<global_preferences><disk"},
         status=0, args=["--host"], err="tovrik: " + PREFS_UNPARSED + "\n"),
    Case("host: preference files that are folders or FIFOs",
         {"client_state.xml": HOSTILE_HOST, "global_prefs.xml/": None,
          "global_prefs_override.xml": make_fifo},
         status=0, args=["--host"]),
    Case("host: a symlink loop under projects",
         {"client_state.xml": HOSTILE_HOST, "projects/h.example/a": symlink_loop,
          "projects/h.example/up": lambda p: os.symlink("..", p)},
         status=0, args=["--host", "--json"]),
    Case("host: projects unreadable", {"client_state.xml": HOSTILE_HOST,
                                       "projects": unreadable_directory},
         status=0, args=["--host"], as_nobody=True),
]

# Every numeric element with numbers out of range, not numbers, and empty. Each value is read
# the way atoi (saturated) or atof (beyond the float range an infinity) reads it; the lines
# are those of the workunit whose value it is.
NUMBERS = ["1e999", "-1e999", "nan", "inf", "99999999999999999999", ""]
CANNOT_OPEN = "Cannot open {dir}/slots/%s/state.sah\n"


def deadline_line(seconds):
    return "Report Deadline      : " + (date_text(seconds) if seconds is not None else "unknown")


def time_left_line(text):
    return f"Est. Time Remaining  : {text}"


NUMERIC_EXPECTED = {
    # element: {value: (workunit, lines it holds, stderr)}
    "report_deadline": {
        "1e999": ("wu_run", [deadline_line(1)], ""),
        "-1e999": ("wu_run", [deadline_line(-1)], ""),
        "nan": ("wu_run", [deadline_line(0)], ""),
        "inf": ("wu_run", [deadline_line(0)], ""),
        "99999999999999999999": ("wu_run", [deadline_line(None)], ""),
        "": ("wu_run", [deadline_line(0)], ""),
    },
    "final_cpu_time": {
        "1e999": ("wu_done", ["Final cpu            : inf"], ""),
        "-1e999": ("wu_done", ["Final cpu            : -inf"], ""),
        "nan": ("wu_done", ["Final cpu            : nan"], ""),
        "inf": ("wu_done", ["Final cpu            : inf"], ""),
        # 1e20 rounded to the nearest float.
        "99999999999999999999": ("wu_done", ["Final cpu            : 100000002004087734272.000000"], ""),
        "": ("wu_done", ["Final cpu            : 0.000000"], ""),
    },
    "state": {
        "1e999": ("wu_done", ["State                : Ready"], ""),
        "-1e999": ("wu_done", ["State                : -1"], ""),
        "nan": ("wu_done", ["State                : Ready"], ""),
        "inf": ("wu_done", ["State                : Ready"], ""),
        "99999999999999999999": ("wu_done", ["State                : 2147483647",
                                             "Progress             : 0.00",
                                             "Final cpu            : 3725.500000"], ""),
        "": ("wu_done", ["State                : Ready"], ""),
    },
    "slot": {
        "1e999": ("wu_run", ["State                : Ready"], CANNOT_OPEN % 1),
        "-1e999": ("wu_run", ["State                : Ready"], CANNOT_OPEN % -1),
        "nan": ("wu_run", ["Progress             : 25.00%"], ""),
        "inf": ("wu_run", ["Progress             : 25.00%"], ""),
        "99999999999999999999": ("wu_run", ["State                : Ready"],
                                 CANNOT_OPEN % 2147483647),
        "": ("wu_run", ["Progress             : 25.00%"], ""),
    },
    # Time left: used / percent * 100 - used; infinite or undefined gives "unknown".
    "checkpoint_cpu_time": {
        "1e999": ("wu_run", [time_left_line("unknown"), "Est. Completion Time : unknown"], ""),
        "-1e999": ("wu_run", [time_left_line("unknown"), "Est. Completion Time : unknown"], ""),
        "nan": ("wu_run", [time_left_line("unknown"), "Est. Completion Time : unknown"], ""),
        "inf": ("wu_run", [time_left_line("unknown"), "Est. Completion Time : unknown"], ""),
        # 3e20 seconds is beyond any date.
        "99999999999999999999": ("wu_run", [time_left_line("unknown")], ""),
        "": ("wu_run", [time_left_line("0:00:00")], ""),
    },
    # An elapsed time that is not above 0 is not used: the CPU time (50 s at 50 %) is.
    "checkpoint_elapsed_time": {
        "1e999": ("wu_ckpt", [time_left_line("unknown")], ""),
        "-1e999": ("wu_ckpt", [time_left_line("0:00:50")], ""),
        "nan": ("wu_ckpt", [time_left_line("0:00:50")], ""),
        "inf": ("wu_ckpt", [time_left_line("unknown")], ""),
        "99999999999999999999": ("wu_ckpt", [time_left_line("unknown")], ""),
        "": ("wu_ckpt", [time_left_line("0:00:50")], ""),
    },
    # A fraction that is not 0 or more gives no progress: the task's slot has no state.sah.
    # Above 100 % the time left is negative: 200 s at infinite progress leaves -200 s.
    "checkpoint_fraction_done": {
        "1e999": ("wu_ckpt", ["Progress             : inf%", time_left_line("0:-3:-20")], ""),
        "-1e999": ("wu_ckpt", ["State                : Ready"], CANNOT_OPEN % 1),
        "nan": ("wu_ckpt", ["State                : Ready"], CANNOT_OPEN % 1),
        "inf": ("wu_ckpt", ["Progress             : inf%", time_left_line("0:-3:-20")], ""),
        "99999999999999999999": ("wu_ckpt", ["Progress             : 9999999778196308361216.00%",
                                             time_left_line("0:-3:-20")], ""),
        "": ("wu_ckpt", ["Progress             : 0.00%"], ""),
    },
    # The number text of "<prog>V</prog>" is V and the end tag's "<", cut at six characters.
    "prog": {
        "1e999": ("wu_run", ["Progress             : inf%"], ""),
        "-1e999": ("wu_run", ["State                : In Progress", "Progress             : -inf%"], ""),
        "nan": ("wu_run", ["Progress             : nan%", time_left_line("unknown")], ""),
        "inf": ("wu_run", ["Progress             : inf%"], ""),
        # "999999" times 100, as the nearest float.
        "99999999999999999999": ("wu_run", ["Progress             : 99999904.00%"], ""),
        "": ("wu_run", ["State                : In Progress", "Progress             : 0.00%"], ""),
    },
}

# The nearest float: up to halfway past FLT_MAX a number rounds down to it; a NaN keeps its sign.
FLT_MAX_TEXT = "340282346638528859811704183484516925440.000000"
NUMERIC_EXPECTED["final_cpu_time"].update({
    "3.4028235e38": ("wu_done", [f"Final cpu            : {FLT_MAX_TEXT}"], ""),
    "3.4028236e38": ("wu_done", ["Final cpu            : inf"], ""),
    "-nan": ("wu_done", ["Final cpu            : -nan"], ""),
})

for element, by_value in NUMERIC_EXPECTED.items():
    assert set(NUMBERS) <= set(by_value), element
    for value in by_value:
        name, expected_lines, expected_err = by_value[value]
        CASES.append(Case(f"{element} {value!r}", numeric_files(element, value), status=0,
                          err=expected_err, lines={name: expected_lines}))


# The event log, the statistics and the notices: damaged files give a sound result and at
# most a one-line warning.
NO_STATE_FOR_CREDIT = ("tovrik: the state file could not be read: projects are named by their "
                       "statistics files\n")


def statistics(*days):
    entries = "".join(
        f"<daily_statistics><day>{day}</day><user_total_credit>{user}</user_total_credit>"
        f"<user_expavg_credit>1</user_expavg_credit><host_total_credit>{host}</host_total_credit>"
        "<host_expavg_credit>1</host_expavg_credit></daily_statistics>" for day, user, host in days)
    return f"<project_statistics><master_url>http://x.org/</master_url>{entries}</project_statistics>"


def notices_archive(description):
    return (b"<notices><notice><title>T</title><description><![CDATA[" + description +
            b"]]></description><create_time>1</create_time><project_name>P</project_name>"
            b"</notice></notices>")


LOG_ARGS = ["--log", "-n", "all", "--log-source", "file"]
CASES += [
    Case("event log of binary junk", {"stdoutdae.txt": random.Random(21).randbytes(300000)},
         status=0, args=LOG_ARGS, absent=["\x1b"]),
    Case("event log with a 100 KiB line",
         {"stdoutdae.txt": "13-Dec-2026 10:00:00 [---] " + "y" * 102400 + "\n"}, status=0,
         args=LOG_ARGS, absent=["y" * 4097]),
    Case("event log time without a tag", {"stdoutdae.txt": "13-Dec-2026 10:00:00 no tag\n"},
         status=0, args=LOG_ARGS, out="2026-12-13 10:00:00 [---] no tag\n"),
    Case("event log month not in English",
         {"stdoutdae.txt": "13-Dec-2026 10:00:00 [---] first\n13-Dez-2026 10:00:01 [---] German\n"},
         status=0, args=LOG_ARGS,
         out="2026-12-13 10:00:00 [---] first\n13-Dez-2026 10:00:01 [---] German\n"),
    Case("event log time going backwards",
         {"stdoutdae.txt": "13-Dec-2026 10:00:05 [---] b\n13-Dec-2026 10:00:01 [---] a\n"},
         status=0, args=["--log", "-n", "1"], out="2026-12-13 10:00:01 [---] a\n"),
    Case("event log named by a directory", {"stdoutdae.txt": None}, status=1,
         args=["--log", "--log-source", "file"],
         err="tovrik: no event log in {dir}: the client writes stdoutdae.txt only when started "
             "with --redirectio; Debian's service logs to the journal (--log-source journal)\n"),
    Case("statistics out of order, twice a day, NaN and negative",
         {"statistics_x.org.xml": statistics((1797120000, 5, 5), (1797033600, 3, 3),
                                             (1797120000, 9, 9), (1796947200, "nan", 1),
                                             (1796860800, -4, -4))},
         status=0, args=["--credit"], err=NO_STATE_FOR_CREDIT
         + "tovrik: statistics_x.org.xml: 1 entries without a day or with a number that is none "
           "were left out\n"),
    Case("statistics of junk", {"statistics_x.org.xml": garbage()}, status=0, args=["--credit"],
         err=NO_STATE_FOR_CREDIT + "tovrik: statistics_x.org.xml: no XML document\n"),
    Case("notices with malformed CDATA",
         {"notices/archive_x.xml": b"<notices><notice><title>T</title><description><![CDATA[open"},
         status=0, args=["--notices", "--json"]),
    Case("notices with a 1 MiB description",
         {"notices/archive_x.xml": notices_archive(b"<p>" + b"w " * (1 << 19) + b"</p>")},
         status=0, args=["--notices", "--json"]),
]


class HostileInput(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        # Cases run as nobody need the binary reachable by that user.
        status, out, _ = run_tovrik(["-v"], as_nobody=True)
        assert status == 0 and out.startswith("tovrik version"), \
            f"{BINARY} cannot be run as an unprivileged user"

    def build(self, root, case):
        root.chmod(0o755)  # reachable for the cases run as nobody
        for relative, content in case.files.items():
            path = root / relative
            path.parent.mkdir(parents=True, exist_ok=True)
            if content is None:
                path.mkdir(exist_ok=True)
            elif callable(content):
                content(path)
            else:
                path.write_bytes(content.encode() if isinstance(content, str) else content)

    def check(self, case):
        with tempfile.TemporaryDirectory(prefix="tovrik-hostile-") as tmp:
            root = Path(tmp)
            self.build(root, case)
            data_dir = (root / case.data_dir).resolve() if case.data_dir != "." else root
            started = time.monotonic()
            status, out, err = run_tovrik([*case.args, "-d", str(data_dir)], case.as_nobody)
            took = time.monotonic() - started
            for relative in case.files:  # let the clean-up in again
                path = root / relative
                if path.exists() and not path.is_symlink():
                    path.chmod(0o755)
        context = f"{case.name}: status {status}, {took:.1f} s\nstdout: {out[:2000]}\nstderr: {err[:2000]}"
        for mark in SANITIZER_MARKS:
            self.assertNotIn(mark, err, context)
        self.assertEqual(status, case.status, context)
        self.assertEqual(err, case.err.format(dir=data_dir), context)
        if case.out is not None:
            self.assertEqual(out, case.out, context)
        found = blocks(out)
        for name, lines in case.blocks.items():
            self.assertEqual(found.get(name), lines, context)
        for name, lines in case.lines.items():
            self.assertIn(name, found, context)
            for line in lines:
                self.assertIn(line, found[name], context)
        for text in case.absent:
            self.assertNotIn(text, out + err, context)

    def test_cases(self):
        names = [case.name for case in CASES]
        self.assertEqual(len(names), len(set(names)))
        for case in CASES:
            with self.subTest(case.name):
                self.check(case)


# Names holding characters that drive a terminal: (case, bytes in the state file, the text every
# view shows). C1 controls (U+0080 to U+009F; U+009B is the one-byte CSI that starts an escape
# sequence on 8-bit terminals) and bidirectional controls (U+202A to U+202E, U+2066 to U+2069,
# which reorder what follows on the line) become one U+FFFD each, written as bytes or as
# character references; the characters just outside those ranges stay.
TERMINAL_CONTROLS = [
    ("C1 CSI", b"a\xc2\x9b31mb", f"a{REPLACEMENT}31mb"),
    ("first and last C1", b"c1\xc2\x80x\xc2\x9f", f"c1{REPLACEMENT}x{REPLACEMENT}"),
    ("bidi embeddings and override", b"bidi\xe2\x80\xaax\xe2\x80\xaby\xe2\x80\xae.exe",
     f"bidi{REPLACEMENT}x{REPLACEMENT}y{REPLACEMENT}.exe"),
    ("bidi isolates", b"iso\xe2\x81\xa6x\xe2\x81\xa9", f"iso{REPLACEMENT}x{REPLACEMENT}"),
    ("character references", b"ref&#155;31m&#x202E;x&#8297;", f"ref{REPLACEMENT}31m{REPLACEMENT}x{REPLACEMENT}"),
    ("neighbours", b"keep\xc2\xa0\xe2\x80\xa9\xe2\x80\xaf\xe2\x81\xa5\xe2\x81\xaa",
     "keep\u00a0\u2029\u202f\u2065\u206a"),
]


def terminal_control_in(text):
    return [c for c in text if 0x80 <= ord(c) <= 0x9F or 0x202A <= ord(c) <= 0x202E
            or 0x2066 <= ord(c) <= 0x2069]


class TerminalControlsInNames(DataDirTest):
    """Every case of TERMINAL_CONTROLS as the name and the application of a running task, in
    every view: the report, --json and the monitor in a real terminal."""

    def setUp(self):
        super().setUp()
        self.panes = []
        self.write_tasks([raw for _, raw, _ in TERMINAL_CONTROLS])

    def write_tasks(self, names):
        """A running task for each name, in slots 0, 1, ..."""
        workunits, results, tasks = [], [], []
        for slot, raw in enumerate(names):
            workunits.append(b"<workunit><name>" + raw + b"</name><app_name>app " + raw +
                             b"</app_name><version_num>800</version_num></workunit>\n")
            results.append(b"<result><name>r" + raw + b"</name><state>2</state><wu_name>" + raw +
                           b"</wu_name><report_deadline>%d</report_deadline></result>\n" % DEADLINE)
            tasks.append(b"<active_task><result_name>r" + raw + b"</result_name><slot>%d</slot>"
                         b"<checkpoint_cpu_time>60</checkpoint_cpu_time></active_task>\n" % slot)
            self.write(f"slots/{slot}/state.sah", "<prog>0.50000000</prog>\n")
        self.write("client_state.xml", b"<client_state>\n" + b"".join(workunits) +
                   b"".join(results) + b"<active_task_set>\n" + b"".join(tasks) +
                   b"</active_task_set>\n</client_state>\n")

    def tearDown(self):
        for pane in self.panes:  # before the data directory goes
            pane.close()
        super().tearDown()

    def test_report(self):
        for args in ([], ["-p"]):
            status, out, err = run_tovrik([*args, "-d", str(self.dir)])
            self.assertEqual((status, err), (0, ""))
            self.assertEqual(terminal_control_in(out), [])
            found = blocks(out)
            for case, _, shown in TERMINAL_CONTROLS:
                with self.subTest(case, args=args):
                    self.assertIn(shown, found)
                    self.assertEqual(found[shown][1], f"Application          : app {shown}")

    def test_json(self):
        status, out, err = run_tovrik(["--json", "-d", str(self.dir)])
        self.assertEqual((status, err), (0, ""))
        self.assertEqual(terminal_control_in(out), [])  # nor escaped as \u009b
        workunits = json.loads(out)["workunits"]
        for (case, _, shown), workunit in zip(TERMINAL_CONTROLS, workunits):
            with self.subTest(case):
                self.assertEqual((workunit["name"], workunit["application"], workunit["result_name"]),
                                 (shown, f"app {shown}", f"r{shown}"))

    def test_task_table(self):
        status, out, err = run_tovrik(["-t", "-d", str(self.dir)])
        self.assertEqual((status, err), (0, ""))
        self.assertEqual(terminal_control_in(out), [])
        lines = out.split("\n")[1:]  # not splitlines(): U+2029 is kept in a name
        for case, _, shown in TERMINAL_CONTROLS:
            with self.subTest(case):
                line = next(l for l in lines if l.endswith("  r" + shown))
                self.assertIn("  app " + shown + " 8.00  ", line)

    @unittest.skipUnless(shutil.which("tmux"), "tmux is not installed")
    def test_monitor(self):
        # The names, then twins written as the text they must become: the monitor shows both
        # alike, however its curses draws the characters beyond ASCII.
        screens = []
        for names in ([raw for _, raw, _ in TERMINAL_CONTROLS],
                      [shown.encode() for _, _, shown in TERMINAL_CONTROLS]):
            self.write_tasks(names)
            pane = Pane(self, 100, 2 + 12 * len(names))
            rows = pane.wait(self, lambda rows: rows and rows[0].startswith(TITLE)
                             and sum(row.startswith("Name ") for row in rows) == len(names),
                             "the blocks")
            screens.append([rows[block_top(entry):block_top(entry) + 2]
                            for entry in range(len(names))])
            pane.keys("q")
            self.assertEqual(pane.wait_end(self)[0], 0)
            pane.close()
        for (case, _, _), hostile, twin in zip(TERMINAL_CONTROLS, *screens):
            with self.subTest(case):
                self.assertEqual(hostile, twin)
                self.assertTrue(hostile[0].startswith("Name                 : "), hostile)


class SpecialFilesAreNotOpened(unittest.TestCase):
    """Opening a FIFO (or a device) can act on whoever is at its other end: a writer waiting in
    open() is let go by the first reader. tovrik must not be that reader."""

    def test_fifos_in_place_of_the_files_read(self):
        for fifo in ("client_state.xml", "slots/0/state.sah", "slots/0/boinc_task_state.xml"):
            with self.subTest(fifo), tempfile.TemporaryDirectory(prefix="tovrik-hostile-") as tmp:
                root = Path(tmp)
                (root / "slots/0").mkdir(parents=True)
                if fifo != "client_state.xml":
                    (root / "client_state.xml").write_text(ONE_TASK)
                os.mkfifo(root / fifo)
                opened = []
                writer = threading.Thread(
                    target=lambda: opened.append(os.open(root / fifo, os.O_WRONLY)))
                writer.start()
                try:
                    status, out, err = run_tovrik(["-d", str(root)])
                    time.sleep(0.1)  # time for the writer's open to return, had it been let go
                    self.assertEqual(opened, [], f"tovrik opened {fifo}")
                    self.assertIn(status, (0, 1))
                finally:
                    release = os.open(root / fifo, os.O_RDONLY | os.O_NONBLOCK)
                    writer.join(5)
                    os.close(release)
                    for fd in opened:
                        os.close(fd)


if __name__ == "__main__":
    unittest.main()
