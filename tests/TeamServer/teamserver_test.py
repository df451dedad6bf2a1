#!/usr/bin/python3
"""vantel-teamserver on a real PostgreSQL, over HTTPS with a test CA, mailing through a local
sink: sign-in with the mailed code, what is kept of codes and tokens, hostile requests, two
processes on one database, and the faults a server lives through (a process killed during
pushes, PostgreSQL restarting, the mail server down).
    teamserver_test.py PATH/TO/vantel-teamserver"""
import os
import sys
import tempfile
import threading
import time
import unittest
import uuid

import teamserver

BINARY = None


def push_until_stored(clients, team, batch, changes, deadline=60):
    """Sends one batch until a server takes it, on whichever server answers: a lost reply or a
    dead process leaves the batch to be sent again with the same key."""
    end = time.monotonic() + deadline
    turn = 0
    while True:
        client = clients[turn % len(clients)]
        turn += 1
        try:
            status, reply = client.request("POST", f"/teams/{team}/changes", {"batchKey": batch, "changes": changes})
            if status == 200:
                return reply["seqs"]
        except Exception:
            pass
        if time.monotonic() > end:
            raise AssertionError(f"batch {batch} never stored")
        time.sleep(0.05)


def read_all(client, team):
    changes, after = [], 0
    while True:
        status, page = client.request("GET", f"/teams/{team}/changes?after={after}")
        assert status == 200, status
        changes += page["changes"]
        if not page["changes"]:
            return changes
        after = page["changes"][-1]["seq"]
        if not page["more"]:
            return changes


class Servers(unittest.TestCase):
    """One stack of two processes, shared by the tests that break nothing."""

    @classmethod
    def setUpClass(cls):
        # Every test here signs in from this computer's one address.
        cls.stack = teamserver.Stack(BINARY, tempfile.mkdtemp(prefix="vantel-teamserver-"), servers=2,
                                     extra="codes_per_client_hour = 1000\n")

    @classmethod
    def tearDownClass(cls):
        cls.stack.close()

    def signed_in(self, address, server=0, key=None):
        client = self.stack.servers[server].client()
        client.sign_in(address, self.stack.sink, key or "pk-" + uuid.uuid4().hex)
        return client

    def test_sign_in_with_the_mailed_code_keeps_only_hashes_and_logs_no_secret(self):
        ann = self.signed_in("ann.hash@example.com")
        code_mail = self.stack.sink.messages("ann.hash@example.com")[-1].get_payload(decode=True).decode()
        code = code_mail.split("is ", 1)[1][:6]
        self.assertEqual(self.stack.postgres.sql("SELECT count(*) FROM codes WHERE email = 'ann.hash@example.com'"),
                         "0", "a used code is gone")
        hashes = self.stack.postgres.sql("SELECT token_hash FROM sessions")
        self.assertNotIn(ann.token, hashes)
        status, _ = ann.request("GET", "/teams")
        self.assertEqual(status, 200)
        # The same code a second time signs nobody in.
        other = self.stack.servers[1].client()
        status, _ = other.request("POST", "/teams/session",
                                  {"email": "ann.hash@example.com", "code": code, "publicKey": "pk-x"})
        self.assertEqual(status, 401)
        for server in self.stack.servers:
            with open(server.log.name) as log:
                text = log.read()
            self.assertNotIn(ann.token, text)
            self.assertNotIn(code, text)

    def test_invite_mail_carries_neither_a_code_nor_the_sealed_record(self):
        owner = self.signed_in("owner.invite@example.com")
        status, team = owner.request("POST", "/teams", {"nameSealed": "NAME-SEALED", "wrapped": "WRAPPED"})
        self.assertEqual(status, 200)
        status, _ = owner.request("POST", f"/teams/{team['id']}/invites",
                                  {"email": "Guest.Invite@Example.com", "sealed": "SEALED-INVITE-RECORD"})
        self.assertEqual(status, 200)
        mails = teamserver.wait_until(lambda: self.stack.sink.messages("guest.invite@example.com"), 15, "the invite")
        text = mails[-1].as_string()
        self.assertIn("invited", text)
        for secret in ("SEALED-INVITE-RECORD", "NAME-SEALED", "WRAPPED", team["id"]):
            self.assertNotIn(secret, text)

    def test_hostile_requests_are_refused_and_the_server_keeps_serving(self):
        ann = self.signed_in("ann.hostile@example.com")
        bo = self.signed_in("bo.hostile@example.com", server=1)
        status, team = ann.request("POST", "/teams", {"nameSealed": "n", "wrapped": "w"})
        team = team["id"]
        cases = [
            # wrong types and shapes
            (ann, "POST", "/teams", {"nameSealed": 5, "wrapped": "w"}, None, 400),
            (ann, "POST", "/teams", None, b"[1,2", 400),
            (ann, "POST", f"/teams/{team}/changes", {"batchKey": "k", "changes": [{"sealed": 1, "generation": 1}]},
             None, 400),
            (ann, "POST", f"/teams/{team}/changes", {"batchKey": "k", "changes": "many"}, None, 400),
            (ann, "GET", f"/teams/{team}/changes?after=-1", None, None, 400),
            (ann, "GET", f"/teams/{team}/changes?after=1&after=2", None, None, 400),
            (ann, "POST", "/teams/sign-in", {"email": "a@b\r\nRCPT TO:<x@y>"}, None, 400),
            # another account's team is, to it, no team at all
            (bo, "GET", f"/teams/{team}/members", None, None, 404),
            (bo, "POST", f"/teams/{team}/changes", {"batchKey": "k", "changes": []}, None, 404),
            (bo, "DELETE", f"/teams/{team}", None, None, 404),
            (bo, "PUT", f"/teams/{team}/members/{bo.token[:8]}/role", {"role": "owner"}, None, 404),
            (ann, "GET", "/teams/../../etc/passwd", None, None, 404),
        ]
        for client, method, path, body, raw, expected in cases:
            with self.subTest(path=path, body=body or raw):
                status, _ = client.request(method, path, body=body, raw=raw)
                self.assertEqual(status, expected)
        # A body declared past the limit is refused before it is read.
        status, _ = ann.request("POST", f"/teams/{team}/changes", raw=b"{}", headers={"Content-Length": "60000000"})
        self.assertEqual(status, 413)
        # A token signed out is refused wherever it is replayed.
        replayed = ann.token
        status, _ = ann.request("POST", "/teams/sign-out", {})
        self.assertEqual(status, 200)
        for server in self.stack.servers:
            client = server.client()
            client.token = replayed
            self.assertEqual(client.request("GET", "/teams")[0], 401)
        self.assertEqual(bo.request("GET", "/teams")[0], 200)

    def test_check_config_passes_a_working_configuration_and_changes_nothing(self):
        import subprocess
        before = self.stack.postgres.sql("SELECT version FROM schema_version")
        done = subprocess.run([BINARY, "--config", self.stack.servers[0].config, "--check-config"],
                              capture_output=True, text=True, timeout=60)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertIn(f"its schema is at version {before}, the latest", done.stdout)
        self.assertIn("The configuration is good.", done.stdout)

    def test_codes_asked_too_often_answer_429(self):
        client = self.stack.servers[0].client()
        statuses = [client.request("POST", "/teams/sign-in", {"email": "often@example.com"})[0] for _ in range(7)]
        self.assertEqual(statuses, [200] * 5 + [429] * 2)

    def test_two_processes_give_one_team_one_order_without_gaps_or_repeats(self):
        owner = self.signed_in("order@example.com", key="pk-order-0")
        status, team = owner.request("POST", "/teams", {"nameSealed": "n", "wrapped": "w"})
        team = team["id"]
        # Four computers of the same account (codes for one address are limited), two on each process.
        devices = [self.signed_in("order@example.com", server=i % 2, key=f"pk-order-{i}") for i in range(4)]
        sent = {}
        failures = []

        def device(index, client):
            try:
                for n in range(50):
                    batch = f"b-{index}-{n}"
                    payload = [{"sealed": f"{batch}-{k}", "generation": 1} for k in range(3)]
                    seqs = push_until_stored([client], team, batch, payload)
                    sent[batch] = seqs
            except Exception as error:
                failures.append(error)

        threads = [threading.Thread(target=device, args=(i, c)) for i, c in enumerate(devices)]
        for thread in threads:
            thread.start()
        for thread in threads:
            thread.join()
        self.assertFalse(failures)
        seen = [read_all(devices[i], team) for i in range(2)]
        self.assertEqual([c["seq"] for c in seen[0]], list(range(1, 4 * 50 * 3 + 1)))
        self.assertEqual([c["sealed"] for c in seen[0]], [c["sealed"] for c in seen[1]])
        self.assertEqual(len({c["sealed"] for c in seen[0]}), 4 * 50 * 3)
        by_sealed = {c["sealed"]: c["seq"] for c in seen[0]}
        for batch, seqs in sent.items():
            self.assertEqual(seqs, [by_sealed[f"{batch}-{k}"] for k in range(3)])


class Faults(unittest.TestCase):
    """Each test breaks something of its own stack and checks that nothing is lost."""

    def setUp(self):
        self.stack = teamserver.Stack(BINARY, tempfile.mkdtemp(prefix="vantel-teamserver-"), servers=2)

    def tearDown(self):
        self.stack.close()

    def pushing(self, clients, team, count, prefix):
        """Pushes `count` batches in a thread, over whichever server answers."""
        result = {"sent": {}, "error": None}

        def run():
            try:
                for n in range(count):
                    batch = f"{prefix}-{n}"
                    result["sent"][batch] = push_until_stored(clients, team, batch,
                                                              [{"sealed": f"{batch}-0", "generation": 1}])
            except Exception as error:
                result["error"] = error

        thread = threading.Thread(target=run)
        thread.start()
        return thread, result

    def team_for(self, address):
        clients = [server.client() for server in self.stack.servers]
        clients[0].sign_in(address, self.stack.sink, "pk-fault")
        clients[1].token = clients[0].token
        status, team = clients[0].request("POST", "/teams", {"nameSealed": "n", "wrapped": "w"})
        self.assertEqual(status, 200)
        return clients, team["id"]

    def assert_each_once(self, client, team, sent):
        changes = read_all(client, team)
        self.assertEqual([c["seq"] for c in changes], list(range(1, len(sent) + 1)), "no gap, no repeat")
        self.assertEqual(sorted(c["sealed"] for c in changes), sorted(f"{b}-0" for b in sent))

    def test_ten_thousand_code_guesses_are_refused_and_a_right_code_stops_working_after_five(self):
        address = "guess@example.com"
        earlier = self.stack.servers[1].client()
        earlier.sign_in("earlier@example.com", self.stack.sink)
        guesser = self.stack.servers[0].client()
        self.assertEqual(guesser.request("POST", "/teams/sign-in", {"email": address})[0], 200)
        code = self.stack.sink.code(address)
        wrong = (f"{n:06d}" for n in range(1_000_000) if f"{n:06d}" != code)

        def guess(attempt):
            return guesser.request("POST", "/teams/session", {"email": address, "code": attempt, "publicKey": "pk"})[0]

        self.assertEqual([guess(next(wrong)) for _ in range(5)], [401] * 5)
        self.assertEqual(guess(code), 401, "five wrong tries end the code")
        statuses = {}
        for _ in range(10_000 - 6):
            status = guess(next(wrong))
            statuses[status] = statuses.get(status, 0) + 1
        self.assertEqual(statuses, {401: 100 - 6, 429: 10_000 - 100}, "a client's wrong tries an hour")
        # The server keeps serving everyone else.
        self.assertEqual(earlier.request("GET", "/teams")[0], 200)

    def test_a_process_killed_during_pushes_loses_nothing(self):
        clients, team = self.team_for("kill@example.com")
        thread, result = self.pushing(clients, team, 150, "k")
        teamserver.wait_until(lambda: len(result["sent"]) >= 30, 30, "pushes under way")
        self.stack.servers[0].kill()
        teamserver.wait_until(lambda: len(result["sent"]) >= 90, 30, "pushes carrying on")
        self.stack.servers[0].start()
        thread.join()
        self.assertIsNone(result["error"])
        self.assert_each_once(clients[1], team, result["sent"])
        self.assertEqual(clients[0].request("GET", "/teams")[0], 200)

    def test_a_postgres_restart_loses_nothing_and_the_servers_carry_on(self):
        clients, team = self.team_for("restart@example.com")
        thread, result = self.pushing(clients, team, 120, "r")
        teamserver.wait_until(lambda: len(result["sent"]) >= 30, 30, "pushes under way")
        self.stack.postgres.stop("fast")
        time.sleep(0.5)
        self.stack.postgres.start()
        thread.join()
        self.assertIsNone(result["error"])
        self.assert_each_once(clients[0], team, result["sent"])

    def test_mail_server_down_makes_no_code_and_sign_in_works_once_it_is_back(self):
        self.stack.sink.stop()
        client = self.stack.servers[0].client()
        status, _ = client.request("POST", "/teams/sign-in", {"email": "down@example.com"})
        self.assertEqual(status, 503, "the client words it as the server's problem, nothing changed")
        self.assertEqual(self.stack.postgres.sql("SELECT count(*) FROM codes"), "0")
        self.assertEqual(self.stack.postgres.sql("SELECT count(*) FROM throttle"), "0")
        self.stack.sink.start()
        client.sign_in("down@example.com", self.stack.sink)
        self.assertEqual(client.request("GET", "/teams")[0], 200)


class Configuration(unittest.TestCase):
    def test_check_config_names_each_problem(self):
        import subprocess
        folder = tempfile.mkdtemp(prefix="vantel-teamserver-config-")
        path = os.path.join(folder, "bad.conf")
        with open(path, "w") as out:
            out.write("listen = 0.0.0.0:8443\nsmtp = http://mail\nthreads = many\nsender = <x>\ncolour = blue\n"
                      "socket = teams.sock\n")
        done = subprocess.run([BINARY, "--config", path, "--check-config"], capture_output=True, text=True)
        self.assertEqual(done.returncode, 1)
        for words in ("database is missing", "Plain HTTP is served only on a loopback address", "smtp must be",
                      "threads must be", "sender must be", 'no setting "colour"', "socket must be an absolute path"):
            self.assertIn(words, done.stderr)

    def test_a_unix_socket_serves_a_reverse_proxy_and_a_killed_server_leaves_no_obstacle(self):
        import stat
        folder = tempfile.mkdtemp(prefix="vantel-teamserver-unix-")
        path = os.path.join(folder, "http.sock")
        stack = teamserver.Stack(BINARY, folder, extra=f"socket = {path}\n")
        try:
            server = stack.servers[0]
            # The proxy reaches it through the server's group; nobody else may.
            self.assertEqual(stat.S_IMODE(os.stat(path).st_mode), 0o660)
            proxy = teamserver.UnixClient(path)
            proxy.sign_in("proxy@example.com", stack.sink)
            self.assertEqual(proxy.request("POST", "/teams", {"nameSealed": "n", "wrapped": "w"})[0], 200)
            # One server behind both: the session works over HTTPS too.
            direct = server.client()
            direct.token = proxy.token
            status, teams = direct.request("GET", "/teams")
            self.assertEqual((status, len(teams)), (200, 1))
            # A killed process leaves its socket behind; the next start takes its place.
            server.kill()
            self.assertTrue(os.path.exists(path))
            server.start()
            proxy.close()
            self.assertEqual(proxy.request("GET", "/teams")[0], 200)
            server.stop()
            self.assertFalse(os.path.exists(path), "a stopped server leaves its socket")
            # Anything else at that path is not the server's to remove.
            with open(path, "w") as out:
                out.write("kept")
            with self.assertRaises(AssertionError):
                server.start()
            with open(path) as kept:
                self.assertEqual(kept.read(), "kept")
        finally:
            stack.close()


if __name__ == "__main__":
    BINARY = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
