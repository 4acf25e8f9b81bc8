# SPDX-License-Identifier: GPL-3.0-or-later
"""tovrik run again and again while another process rewrites the files it reads, the way the
BOINC client and its applications do: every run ends with a sound report or the expected
message, and none crashes."""

import multiprocessing
import os
import re
import struct
import tempfile
import time
import unittest
from pathlib import Path

from test_hostile import (BINARY, DEADLINE_TEXT, NOT_PARSED, SANITIZER_MARKS, blocks,
                          ready_block, result, run_tovrik, state_file, workunit)

MAX_RUNS = 200
MAX_SECONDS = 20.0


def two_tasks(names):
    """A state file with the given workunits, the first two running in slots 0 and 1."""
    parts = [workunit(name) for name in names]
    parts += [result(f"{name}_0", name) for name in names]
    parts.append("<active_task_set>\n" + "".join(
        f"<active_task><result_name>{name}_0</result_name><slot>{slot}</slot>"
        f"<checkpoint_cpu_time>60.000000</checkpoint_cpu_time></active_task>\n"
        for slot, name in enumerate(names[:2])) + "</active_task_set>\n")
    # Padding the client would have written too, so that a write takes several chunks.
    parts.insert(0, "<host_info>" + "<p_features>fpu vme de pse</p_features>" * 40 + "</host_info>\n")
    return state_file(*parts)


NAMES = {"a": ["wu_a1", "wu_a2", "wu_a3"], "b": ["wu_b1", "wu_b2"]}
STATES = {key: two_tasks(names).encode() for key, names in NAMES.items()}
PROGRESS = [b"<fl>72000</fl>\n<prog>0.%08d</prog>\n<bs_power>0</bs_power>\n" % n
            for n in (50000000, 75000000, 12345678)]


def float32(value):
    return struct.unpack("f", struct.pack("f", value))[0]


def progress_of(content):
    """The percentage text a reader takes from a slot file, or None when it finds no line."""
    for line in re.findall(rb"[^\n]*\n?", content):
        pieces = [line[i:i + 79] for i in range(0, len(line), 79)] or [b""]
        for piece in pieces:
            if b"prog" not in piece:
                continue
            if len(piece) < 13:
                return None
            text = piece[6:6 + min(len(piece) - 13, 6)]
            number = re.match(rb"\s*[+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?", text)
            return "%.2f" % float32(float(number.group(0)) * 100 if number else 0.0)
    return None


# Every percentage a reader can meet: the whole files and every prefix of them, as a reader
# that comes between the truncation and the end of the writing sees one.
ALLOWED_PROGRESS = {progress_of(content[:n]) for content in PROGRESS
                    for n in range(len(content) + 1)} - {None}


def write_in_chunks(path, data, flags):
    fd = os.open(path, flags, 0o644)
    try:
        step = max(1, len(data) // 4)
        for start in range(0, len(data), step):
            os.write(fd, data[start:start + step])
            time.sleep(0.0005)  # readers meet the file half written
    finally:
        os.close(fd)


def keep_rewriting(data_dir, stop):
    """The client's replacement of its state file, and an application's rewrites of its
    state.sah in place, over and over until told to stop."""
    data_dir = Path(data_dir)
    turn = 0
    while not stop.is_set():
        for slot in (0, 1):
            write_in_chunks(data_dir / f"slots/{slot}/state.sah",
                            PROGRESS[(turn + slot) % len(PROGRESS)], os.O_WRONLY | os.O_TRUNC)
        if turn % 2 == 0:
            write_in_chunks(data_dir / "client_state_next.xml", STATES["ab"[turn // 2 % 2]],
                            os.O_WRONLY | os.O_CREAT | os.O_TRUNC)
            os.rename(data_dir / "client_state.xml", data_dir / "client_state_prev.xml")
            time.sleep(0.001)  # the moment without a client_state.xml
            os.rename(data_dir / "client_state_next.xml", data_dir / "client_state.xml")
        turn += 1


class ConcurrentWriter(unittest.TestCase):
    def check_report(self, out, context):
        found = blocks(out)
        names = list(found)
        self.assertIn(names, list(NAMES.values()), context)
        ready = running = 0
        for index, name in enumerate(names):
            lines = found[name]
            if lines == ready_block(name):
                ready += 1
                continue
            # Only the two tasks can be in progress, each with a percentage its file can give.
            self.assertLess(index, 2, context)
            self.assertEqual(lines[:4], [f"Name                 : {name}", "Application          : app",
                                         "App Version          : 800",
                                         "State                : In Progress"], context)
            progress = re.fullmatch(r"Progress             : (.*)%", lines[4])
            self.assertIsNotNone(progress, context)
            self.assertIn(progress.group(1), ALLOWED_PROGRESS, context)
            self.assertEqual(lines[-1], f"Report Deadline      : {DEADLINE_TEXT}", context)
            running += 1
        self.assertTrue(out.endswith(
            "-------------------------------\nSummary info\n"
            f"Total number of wu's Ready {ready}\nTotal number of wu's Finished 0\n"
            f"Total number of wu's In Progress {running}\n-------------------------------\n"),
            context)

    def test_runs_while_the_files_are_rewritten(self):
        with tempfile.TemporaryDirectory(prefix="tovrik-concurrent-") as tmp:
            data_dir = Path(tmp)
            (data_dir / "client_state.xml").write_bytes(STATES["a"])
            for slot in (0, 1):
                (data_dir / f"slots/{slot}").mkdir(parents=True)
                (data_dir / f"slots/{slot}/state.sah").write_bytes(PROGRESS[0])
            stop = multiprocessing.Event()
            writer = multiprocessing.Process(target=keep_rewriting, args=(str(data_dir), stop))
            writer.start()
            outcomes = {"report a": 0, "report b": 0, "not parsed": 0}
            try:
                deadline = time.monotonic() + MAX_SECONDS
                runs = 0
                while runs < MAX_RUNS and time.monotonic() < deadline:
                    runs += 1
                    status, out, err = run_tovrik(["-s", "-d", str(data_dir)])
                    context = f"run {runs}: status {status}\nstdout: {out}\nstderr: {err}"
                    for mark in SANITIZER_MARKS:
                        self.assertNotIn(mark, err, context)
                    self.assertIn(status, (0, 1), context)
                    if status == 1:
                        self.assertEqual((out, err), ("", NOT_PARSED), context)
                        outcomes["not parsed"] += 1
                        continue
                    self.assertEqual(err, "", context)
                    self.check_report(out, context)
                    outcomes["report a" if "wu_a1" in out else "report b"] += 1
                self.assertTrue(writer.is_alive(), "the writer stopped early")
            finally:
                stop.set()
                writer.join(10)
                if writer.is_alive():
                    writer.terminate()
            print(f"\n{BINARY}: {runs} runs: {outcomes}")
            self.assertEqual(writer.exitcode, 0)
            self.assertGreater(outcomes["report a"] + outcomes["report b"], 0, outcomes)


if __name__ == "__main__":
    unittest.main()
