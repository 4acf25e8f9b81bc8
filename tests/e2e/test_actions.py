# SPDX-License-Identifier: GPL-3.0-or-later
"""The actions on the client against a fake client on 127.0.0.1, for what a real one will not
do on demand: replies that never end, end early, grow without bound, hold 0x03 in their body,
or refuse the password. Each must give a clear error and exit 1, never a false success."""

import hashlib
import json
import os
import pty
import socket
import subprocess
import threading
import time
import unittest

from tovrik_run import BINARY, DataDirTest, run

URL = "http://fake.example/proj/"
STATE = f"""<client_state>
<project><master_url>http://other.example/</master_url><project_name>Other</project_name></project>
<project><master_url>{URL}</master_url><project_name>Fake Project</project_name></project>
<workunit><name>wu_a</name><app_name>app</app_name></workunit>
<workunit><name>wu_b</name><app_name>app</app_name></workunit>
<result><name>task_a_0</name><wu_name>wu_a</wu_name><project_url>{URL}</project_url><state>2</state></result>
<result><name>task_b_0</name><wu_name>wu_b</wu_name><project_url>{URL}</project_url><state>2</state></result>
</client_state>
"""
NONCE = "1797157362.931146"
PASSWORD = "s3cret"


def reply(body):
    return b"<boinc_gui_rpc_reply>\n" + body + b"\n</boinc_gui_rpc_reply>\n\x03"


class FakeClient:
    """Accepts connections on a free port; answer(request) gives the bytes to send back, or
    "close" to close the connection, or "hang" to say nothing more, or bytes and one of these
    two in a tuple."""

    def __init__(self, answer):
        self.answer = answer
        self.requests = []
        self.connections = 0
        self.listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self.listener.bind(("127.0.0.1", 0))
        self.listener.listen(4)
        self.listener.settimeout(0.2)
        self.port = self.listener.getsockname()[1]
        self.stopping = False
        self.thread = threading.Thread(target=self.serve, daemon=True)
        self.thread.start()

    def serve(self):
        while not self.stopping:
            try:
                peer, _ = self.listener.accept()
            except socket.timeout:
                continue
            self.connections += 1
            with peer:
                try:
                    self.talk(peer)
                except OSError:  # tovrik gave up on a reply it found too big
                    pass

    def talk(self, peer):
        peer.settimeout(0.2)
        data = b""
        while not self.stopping:
            try:
                chunk = peer.recv(65536)
            except socket.timeout:
                continue
            if not chunk:
                return
            data += chunk
            while b"\x03" in data:
                request, _, data = data.partition(b"\x03")
                self.requests.append(request.decode())
                answer = self.answer(request.decode())
                if isinstance(answer, tuple):
                    peer.sendall(answer[0])
                    answer = answer[1]
                if answer == "close":
                    return
                if answer == "hang":
                    while not self.stopping:
                        try:
                            if not peer.recv(1):
                                return
                        except socket.timeout:
                            pass
                    return
                peer.sendall(answer)

    def stop(self):
        self.stopping = True
        self.thread.join()
        self.listener.close()


def client_with(operation_reply):
    """A client that authenticates with PASSWORD and answers operations with operation_reply."""
    def answer(request):
        if "<auth1/>" in request:
            return reply(b"<nonce>%s</nonce>" % NONCE.encode())
        if "<auth2>" in request:
            good = hashlib.md5((NONCE + PASSWORD).encode()).hexdigest()
            return reply(b"<authorized/>" if good in request else b"<unauthorized/>")
        return operation_reply(request) if callable(operation_reply) else operation_reply
    return answer


class ActionTest(DataDirTest):
    def setUp(self):
        super().setUp()
        self.write("client_state.xml", STATE)
        self.write("gui_rpc_auth.cfg", PASSWORD + "\n")
        self.fake = None

    def tearDown(self):
        if self.fake:
            self.fake.stop()
        super().tearDown()

    def act(self, answer, *args, env=None):
        self.fake = FakeClient(answer)
        return run(["-d", str(self.dir), "--port", str(self.fake.port), *args],
                   env_extra=env or {})

    def test_a_done_action_sends_the_task_by_its_project_url_after_auth(self):
        status, out, err = self.act(client_with(reply(b"<success/>")), "task", "suspend", "task_a")
        self.assertEqual((status, out, err), (0, "task_a_0 (Fake Project): suspended\n", ""))
        self.assertIn("<auth1/>", self.fake.requests[0])
        self.assertIn(f"<suspend_result>\n<project_url>{URL}</project_url>\n<name>task_a_0</name>",
                      self.fake.requests[2])

    def test_each_broken_reply_is_an_error_never_a_success(self):
        cases = (
            ("0x03 in the body", reply(b"<error>no such\x03 result</error>"),
             "the client refused: no such\ufffd result"),
            ("never ends", lambda r: (b"<boinc_gui_rpc_reply>\n", "hang"),
             "did not end within 2 s"),
            ("closed mid-reply", lambda r: (b"<boinc_gui_rpc_reply>\n<succ", "close"),
             "in the middle of its reply"),
            ("unauthorized after auth", reply(b"<unauthorized/>"), "refused the password"),
            ("oversized", lambda r: b"<boinc_gui_rpc_reply>\n" + b"<x>" * (6 << 20),
             "grew past 16 MiB"),
            ("no envelope", reply(b"<success/>").replace(b"</boinc_gui_rpc_reply>", b""),
             "did not end"),
        )
        for what, operation, says in cases:
            with self.subTest(what):
                answer = client_with(operation)
                self.write("gui_rpc_auth.cfg",
                           ("wrong" if what == "unauthorized after auth" else PASSWORD) + "\n")
                started = time.monotonic()
                status, out, err = self.act(answer, "task", "suspend", "task_a_0", "--json",
                                            env={"TOVRIK_RPC_TIMEOUT": "2"})
                self.assertLess(time.monotonic() - started, 15)
                self.assertEqual(status, 1, err)
                outcome = json.loads(out)
                self.assertFalse(outcome["ok"])
                self.assertFalse(outcome["items"][0]["ok"])
                self.assertIn(says, outcome["items"][0]["error"])
                self.assertIn(says, err)
                self.fake.stop()
                self.fake = None

    def test_an_unreadable_password_file_is_explained_when_the_client_wants_one(self):
        (self.dir / "gui_rpc_auth.cfg").unlink()
        status, _, err = self.act(client_with(reply(b"<unauthorized/>")), "project", "update",
                                  "fake")
        self.assertEqual(status, 1)
        self.assertIn("gui_rpc_auth.cfg could not be read (No such file or directory)", err)
        self.assertIn("--password-file", err)
        self.assertFalse(any("auth" in r for r in self.fake.requests), self.fake.requests)

    def test_mode_reads_a_status_with_0x03_inside(self):
        status_body = (b"<cc_status>\n<msg>\x03</msg><task_mode>3</task_mode><task_mode_perm>2"
                       b"</task_mode_perm><task_mode_delay>125.5</task_mode_delay>\n"
                       b"<gpu_mode>2</gpu_mode><gpu_mode_perm>2</gpu_mode_perm>"
                       b"<network_mode>1</network_mode><network_mode_perm>1</network_mode_perm>"
                       b"</cc_status>")
        status, out, err = self.act(client_with(reply(status_body)), "mode")
        self.assertEqual((status, err), (0, ""))
        self.assertRegex(out, r"\Acpu: never for 3 min \(until \d\d:\d\d\), then auto\n"
                              r"gpu: auto\nnetwork: always\n\Z")
        # restore only while a temporary mode lasts: the GPU has none, so nothing is sent.
        self.fake.stop()
        status, _, err = self.act(client_with(reply(status_body)), "mode", "gpu", "restore")
        self.assertEqual(status, 1)
        self.assertIn("no temporary gpu mode", err)
        self.assertFalse(any("set_gpu_mode" in r for r in self.fake.requests))

    def test_refused_before_anything_is_sent(self):
        cases = (
            (["task", "abort", "task_a_0"], "needs --yes"),
            (["task", "suspend", "--project", "fake"], "needs --yes"),
            (["task", "suspend", "task_c_0"], "no task named 'task_c_0'"),
            (["task", "suspend", "task_"], "more than one task named 'task_'"),
            (["project", "suspend", "example"], "more than one project"),
            (["task", "explode", "task_a_0"], "usage"),
            (["mode", "cpu", "restore", "--for", "1h"], "usage"),
            (["task", "suspend", "--project", "fake", "--status", "bogus"], "no status"),
        )
        for args, says in cases:
            with self.subTest(args):
                status, out, err = self.act(client_with(reply(b"<success/>")), *args)
                self.assertEqual((status, out), (2, ""))
                self.assertIn(says, err)
                self.assertEqual(self.fake.connections, 0)
                self.fake.stop()
                self.fake = None

    def test_abort_asks_on_a_terminal(self):
        for answer, status, sent in (("n", 1, False), ("y", 0, True)):
            with self.subTest(answer):
                self.fake = FakeClient(client_with(reply(b"<success/>")))
                master, slave = pty.openpty()
                try:
                    done = subprocess.Popen(
                        [BINARY, "-d", str(self.dir), "--port", str(self.fake.port), "task",
                         "abort", "task_b_0"], stdin=slave, stdout=subprocess.PIPE,
                        stderr=subprocess.PIPE, text=True)
                    os.write(master, answer.encode() + b"\n")
                    out, err = done.communicate(timeout=20)
                finally:
                    os.close(master)
                    os.close(slave)
                self.assertEqual(done.returncode, status, err)
                self.assertIn("task abort:\n  task_b_0 (Fake Project)\nGo on? [y/N] ", err)
                self.assertEqual(any("<abort_result>" in r for r in self.fake.requests), sent)
                self.assertEqual(out, "task_b_0 (Fake Project): aborted\n" if sent else "")
                self.fake.stop()
                self.fake = None

    def test_many_items_with_yes_each_get_their_outcome(self):
        def answer(request):
            return reply(b"<error>no such result</error>" if "task_b_0" in request
                         else b"<success/>")
        status, out, err = self.act(client_with(answer), "task", "resume", "--project",
                                    "Fake", "--yes")
        self.assertEqual(status, 1)
        self.assertEqual(out, "task_a_0 (Fake Project): resumed\n")
        self.assertIn("task_b_0 (Fake Project): the client refused: no such result", err)

    def test_other_operands_and_the_views_never_connect(self):
        self.fake = FakeClient(client_with(reply(b"<success/>")))
        env = {"TOVRIK_RPC_PORT": str(self.fake.port)}
        plain = run(["-d", str(self.dir)], env_extra=env)
        self.assertEqual(run(["-d", str(self.dir), "anything", "suspend"], env_extra=env), plain)
        for args in (["-t"], ["--json"], ["-s"], ["--metrics"]):
            run(["-d", str(self.dir), *args], env_extra=env)
        self.assertEqual(self.fake.connections, 0)

    def test_the_client_stopped(self):
        with socket.socket() as s:
            s.bind(("127.0.0.1", 0))
            port = s.getsockname()[1]
        status, _, err = run(["-d", str(self.dir), "--port", str(port), "task", "suspend",
                              "task_a_0"])
        self.assertEqual(status, 1)
        self.assertIn(f"no BOINC client is listening on 127.0.0.1:{port}", err)
        # With --json, a document that says so, also when no item is known yet.
        for args in (["transfer", "retry"], ["mode"], ["task", "resume", "task_a_0"]):
            with self.subTest(args):
                status, out, err = run(["-d", str(self.dir), "--port", str(port), "--json",
                                        *args])
                self.assertEqual(status, 1)
                document = json.loads(out)
                self.assertFalse(document["ok"])
                self.assertIn("no BOINC client is listening",
                              document.get("error") or document["items"][0]["error"])


if __name__ == "__main__":
    unittest.main()
