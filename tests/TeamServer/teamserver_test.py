#!/usr/bin/python3
"""vantel-teamserver on a real PostgreSQL, over HTTPS with a test CA, mailing through a local
sink: sign-in with the mailed code, what is kept of codes and tokens, hostile requests, two
processes on one database, and the faults a server lives through (a process killed during
pushes, PostgreSQL restarting, the mail server down).
    teamserver_test.py PATH/TO/vantel-teamserver"""
import base64
import json
import os
import resource
import shutil
import socket
import ssl
import subprocess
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


def sealed(text):
    """A sealed text as clients send one: base64."""
    return base64.b64encode(text.encode()).decode()


def read_reply(connection):
    """Status and body of one HTTP reply on a raw connection."""
    data = b""
    while b"\r\n\r\n" not in data:
        chunk = connection.recv(65536)
        if not chunk:
            raise ConnectionError("closed before a reply")
        data += chunk
    head, body = data.split(b"\r\n\r\n", 1)
    length = int(next(line.split(b":", 1)[1] for line in head.split(b"\r\n")
                      if line.lower().startswith(b"content-length:")))
    while len(body) < length:
        chunk = connection.recv(65536)
        if not chunk:
            raise ConnectionError("closed within a reply")
        body += chunk
    return int(head.split(b" ", 2)[1]), json.loads(body) if body else None


def cpu_seconds(process):
    with open(f"/proc/{process.pid}/stat") as stat:
        fields = stat.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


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

    def check_config(self, changes):
        """--check-config of server 0's file with lines replaced, as (status, stdout, stderr)."""
        with open(self.stack.servers[0].config) as original:
            lines = [line for line in original.read().splitlines() if line.split(" =")[0] not in changes]
        path = os.path.join(self.stack.folder, f"check-{uuid.uuid4().hex}.conf")
        with open(path, "w") as out:
            out.write("\n".join(lines + [f"{name} = {value}" for name, value in changes.items()]) + "\n")
        done = subprocess.run([BINARY, "--config", path, "--check-config"], capture_output=True, text=True,
                              timeout=60)
        return done.returncode, done.stdout, done.stderr

    def test_check_config_passes_a_working_configuration_and_changes_nothing(self):
        before = self.stack.postgres.sql("SELECT version FROM schema_version")
        mails = len(self.stack.sink.messages())
        status, out, err = self.check_config({"listen": f"127.0.0.1:{teamserver.free_port()}"})
        self.assertEqual(status, 0, err)
        self.assertIn(f"its schema is at version {before}, the latest", out)
        self.assertIn("The mail server answered.", out)
        self.assertIn("The configuration is good.", out)
        self.assertEqual(len(self.stack.sink.messages()), mails, "the check mails nobody")

    def test_check_config_fails_on_a_mail_server_it_cannot_reach_or_a_listen_address_in_use(self):
        cases = [
            ({"listen": f"127.0.0.1:{teamserver.free_port()}", "smtp": f"smtp://localhost:{teamserver.free_port()}"},
             "cannot use the mail server smtp://localhost:"),
            ({"listen": f"127.0.0.1:{self.stack.servers[0].port}"},
             f"cannot listen on 127.0.0.1:{self.stack.servers[0].port}: another program is listening there"),
        ]
        for changes, words in cases:
            with self.subTest(changes=changes):
                status, _, err = self.check_config(changes)
                self.assertEqual(status, 1)
                self.assertIn(words, err)

    def test_tls_1_2_takes_only_forward_secret_aead_suites(self):
        cases = [("ECDHE-ECDSA-AES128-GCM-SHA256", True), ("ECDHE-ECDSA-CHACHA20-POLY1305", True),
                 ("ECDHE-ECDSA-AES256-GCM-SHA384", True), ("ECDHE-ECDSA-AES128-SHA", False),
                 ("ECDHE-ECDSA-AES256-SHA384", False), ("ECDHE-ECDSA-AES128-SHA256", False)]
        server = self.stack.servers[0]
        for cipher, accepted in cases:
            with self.subTest(cipher=cipher):
                context = ssl.create_default_context(cafile=server.ca)
                context.maximum_version = ssl.TLSVersion.TLSv1_2
                context.set_ciphers(cipher + ":@SECLEVEL=0")
                try:
                    with socket.create_connection(("127.0.0.1", server.port), timeout=10) as plain:
                        with context.wrap_socket(plain, server_hostname="127.0.0.1") as tls:
                            self.assertEqual(tls.cipher()[0], cipher)
                            taken = True
                except ssl.SSLError:
                    taken = False
                self.assertEqual(taken, accepted)
        with server.raw() as tls:
            self.assertEqual(tls.version(), "TLSv1.3")

    def test_a_body_past_the_limit_is_answered_413_that_the_client_reads(self):
        ann = self.signed_in("ann.large@example.com")
        status, team = ann.request("POST", "/teams", {"nameSealed": "n", "wrapped": "w"})
        with self.stack.servers[0].raw() as connection:
            connection.sendall(f"POST /teams/{team['id']}/changes HTTP/1.1\r\nHost: x\r\n"
                               f"Authorization: Bearer {ann.token}\r\nContent-Type: application/json\r\n"
                               "Content-Length: 60000000\r\n\r\n".encode())
            # A client that sends on before it reads, as most do.
            chunk = b"x" * 65536
            for _ in range(128):
                connection.sendall(chunk)
            status, _ = read_reply(connection)
        self.assertEqual(status, 413)

    def test_a_large_body_is_read_only_with_a_session_and_room_for_it(self):
        ann = self.signed_in("ann.screen@example.com")
        status, team = ann.request("POST", "/teams", {"nameSealed": "n", "wrapped": "w"})
        push = f"/teams/{team['id']}/changes"

        def head(connection, path, length, token=None):
            connection.sendall(f"POST {path} HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\n"
                               f"{'Authorization: Bearer ' + token + chr(13) + chr(10) if token else ''}"
                               f"Content-Length: {length}\r\n\r\n{{".encode())

        # Answered from the head alone, nothing of the body sent.
        for path, length, token, expected in [("/teams/sign-in", 1_000_000, None, 413),
                                              ("/teams/session", 20_000, None, 413),
                                              (push, 40_000_000, None, 401),
                                              (push, 40_000_000, "0" * 64, 401)]:
            with self.subTest(path=path, token=token):
                with self.stack.servers[0].raw() as connection:
                    head(connection, path, length, token)
                    self.assertEqual(read_reply(connection)[0], expected)
        # One client's large bodies are received two at a time, not 48 MiB a connection.
        with self.stack.servers[0].raw() as first, self.stack.servers[0].raw() as second, \
                self.stack.servers[0].raw() as third:
            head(first, push, 40_000_000, ann.token)
            head(second, push, 40_000_000, ann.token)
            time.sleep(0.5)
            head(third, push, 40_000_000, ann.token)
            self.assertEqual(read_reply(third)[0], 503)
        self.assertEqual(ann.request("POST", "/teams/sign-in", {"email": "ann.screen@example.com"})[0], 200)

    def test_change_log_pages_stop_at_a_few_mebibytes_and_a_larger_change_comes_alone(self):
        ann = self.signed_in("ann.pages@example.com")
        status, team = ann.request("POST", "/teams", {"nameSealed": "n", "wrapped": "w"})
        team = team["id"]
        sizes = [1_500_000] * 5 + [6_000_000, 1_000]
        for n, size in enumerate(sizes):
            # A push is capped below a page; a change that large stands only in a log kept from
            # before the cap, so it is made one there.
            sealed = chr(ord("A") + n) * min(size, 1_000)
            status, _ = ann.request("POST", f"/teams/{team}/changes",
                                    {"batchKey": f"page-{n}", "changes": [{"sealed": sealed, "generation": 1}]})
            self.assertEqual(status, 200)
            if size > 1_000:
                self.stack.postgres.sql(f"UPDATE changes SET sealed = repeat('{chr(ord('A') + n)}', {size})"
                                        f" WHERE team_id = '{team}' AND seq = {n + 1}")
        pages, after = [], 0
        while True:
            status, page = ann.request("GET", f"/teams/{team}/changes?after={after}")
            self.assertEqual(status, 200)
            pages.append([len(change["sealed"]) for change in page["changes"]])
            after = page["changes"][-1]["seq"]
            if not page["more"]:
                break
        self.assertEqual(pages, [[1_500_000] * 2, [1_500_000] * 2, [1_500_000], [6_000_000], [1_000]])

    def test_a_slow_but_moving_upload_is_stored(self):
        ann = self.signed_in("ann.slow@example.com")
        status, team = ann.request("POST", "/teams", {"nameSealed": "n", "wrapped": "w"})
        sealed = "s" * 1_260_000
        body = json.dumps({"batchKey": "slow", "changes": [{"sealed": sealed, "generation": 1}]}).encode()
        started = time.monotonic()
        with self.stack.servers[0].raw(timeout=60) as connection:
            connection.sendall(f"POST /teams/{team['id']}/changes HTTP/1.1\r\nHost: x\r\n"
                               f"Authorization: Bearer {ann.token}\r\nContent-Type: application/json\r\n"
                               f"Content-Length: {len(body)}\r\n\r\n".encode())
            # 40 KiB a second, in tenths.
            for offset in range(0, len(body), 4096):
                connection.sendall(body[offset:offset + 4096])
                time.sleep(max(0.0, started + (offset + 4096) / 40960 - time.monotonic()))
            status, reply = read_reply(connection)
        self.assertGreater(time.monotonic() - started, 30, "slower than the idle time-out as a whole")
        self.assertEqual((status, reply), (200, {"seqs": [1]}))
        self.assertEqual(read_all(ann, team["id"])[0]["sealed"], sealed)

    def test_a_trusted_proxy_names_the_client_and_one_client_exhausts_no_other_users_codes(self):
        def guesses(server, address, forwarded, count):
            client = server.client()
            statuses = set()
            for n in range(count):
                headers = {"X-Forwarded-For": forwarded(n)} if forwarded else {}
                statuses.add(client.request("POST", "/teams/session",
                                            {"email": address, "code": "000000", "publicKey": "pk"},
                                            headers=headers)[0])
            return statuses

        def signs_in(server, address, forwarded):
            client = server.client()
            headers = {"X-Forwarded-For": forwarded} if forwarded else {}
            before = len(self.stack.sink.messages(address))
            self.assertEqual(client.request("POST", "/teams/sign-in", {"email": address}, headers=headers)[0], 200)
            code = self.stack.sink.code(address, before)
            return client.request("POST", "/teams/session", {"email": address, "code": code, "publicKey": "pk"},
                                  headers=headers)[0]

        # Straight to the server: one client wearing out its wrong tries for one address
        # leaves that client's other users alone.
        direct = self.stack.servers[0]
        self.assertEqual(guesses(direct, "guessed.direct@example.com", None, 100), {401})
        self.assertEqual(guesses(direct, "guessed.direct@example.com", None, 1), {429})
        self.assertEqual(signs_in(direct, "other.direct@example.com", None), 200)
        # A forwarded address from a peer that is not trusted changes nothing.
        self.assertEqual(guesses(direct, "guessed.direct@example.com", lambda n: f"192.0.2.{n % 250}", 3), {429})
        proxy = teamserver.TeamServer(BINARY, self.stack.folder, self.stack.postgres.url(), self.stack.sink,
                                      self.stack.ca, self.stack.cert, self.stack.key,
                                      extra="codes_per_client_hour = 1000\ntrusted_proxies = 10.1.2.3, 127.0.0.0/8\n")
        try:
            # Behind the proxy each client counts as itself, named by the nearest hop not trusted.
            self.assertEqual(guesses(proxy, "guessed.proxy@example.com", lambda n: "198.51.100.7, 10.1.2.3", 100),
                             {401})
            self.assertEqual(guesses(proxy, "guessed.proxy@example.com", lambda n: "203.0.113.9, 198.51.100.7", 1),
                             {429}, "a hop the client wrote itself is not believed")
            self.assertEqual(guesses(proxy, "guessed.proxy@example.com", lambda n: "198.51.100.8", 1), {401})
            self.assertEqual(signs_in(proxy, "guessed.proxy@example.com", "198.51.100.8"), 200)
        finally:
            proxy.stop()

    def test_a_company_domain_takes_no_local_part_a_relay_would_route_elsewhere(self):
        company = teamserver.TeamServer(BINARY, self.stack.folder, self.stack.postgres.url(), self.stack.sink,
                                        self.stack.ca, self.stack.cert, self.stack.key,
                                        extra="codes_per_client_hour = 1000\nsign_in_domains = corp.test\n")
        try:
            client = company.client()
            for address in ("x%elsewhere.test@corp.test", "elsewhere.test!x@corp.test", "@elsewhere.test:x@corp.test",
                            '"x@elsewhere.test"@corp.test'):
                with self.subTest(address):
                    self.assertIn(client.request("POST", "/teams/sign-in", {"email": address})[0], (400, 403))
                    self.assertEqual(client.request("POST", "/teams/session",
                                                    {"email": address, "code": "000000", "publicKey": "pk"})[0], 403)
            client.sign_in("x.y+notes@corp.test", self.stack.sink)
            self.assertEqual(self.stack.sink.messages("x@elsewhere.test"), [])
        finally:
            company.stop()

    def test_strangers_spend_neither_a_users_codes_nor_the_tries_at_them(self):
        address = "named.user@example.com"
        server = self.stack.servers[0]
        strangers = [server.client(source=f"127.0.0.{30 + n}") for n in range(5)]
        user = server.client(source="127.0.0.40")
        for stranger in strangers:
            self.assertEqual([stranger.request("POST", "/teams/sign-in", {"email": address})[0] for _ in range(6)],
                             [200] * 5 + [429], "each stranger spends only its own codes")
        before = len(self.stack.sink.messages(address))
        self.assertEqual(user.request("POST", "/teams/sign-in", {"email": address})[0], 200)
        code = self.stack.sink.code(address, before)
        for n, stranger in enumerate(strangers):
            wrong = [f"{(int(code) + 1 + n * 10 + k) % 1_000_000:06d}" for k in range(6)]
            self.assertEqual([stranger.request("POST", "/teams/session",
                                               {"email": address, "code": guess, "publicKey": "pk"})[0]
                              for guess in wrong], [401] * 6)
        status, reply = user.request("POST", "/teams/session", {"email": address, "code": code, "publicKey": "pk"})
        self.assertEqual(status, 200)

    def test_codes_asked_too_often_answer_429(self):
        client = self.stack.servers[0].client()
        statuses = [client.request("POST", "/teams/sign-in", {"email": "often@example.com"})[0] for _ in range(7)]
        self.assertEqual(statuses, [200] * 5 + [429] * 2)

    def test_a_member_cannot_replace_anothers_key_wrap_nor_post_one_for_a_made_up_generation(self):
        owner = self.stack.servers[0].client()
        owner_device = owner.sign_in("owner.wraps@example.com", self.stack.sink, "pk-owner-wraps")["deviceId"]
        status, team = owner.request("POST", "/teams", {"nameSealed": "n", "wrapped": "OWNER-WRAP"})
        team = team["id"]
        members = {}
        for name in ("bo", "cy"):
            client = self.stack.servers[1].client()
            device = client.sign_in(f"{name}.wraps@example.com", self.stack.sink, f"pk-{name}-wraps")["deviceId"]
            self.assertEqual(owner.request("POST", f"/teams/{team}/invites", {"email": f"{name}.wraps@example.com"})[0],
                             200)
            status, invites = client.request("GET", "/invites")
            self.assertEqual(client.request("POST", f"/invites/{invites[0]['id']}/accept", {})[0], 200)
            members[name] = (client, device)
        bo, bo_device = members["bo"]
        cy, cy_device = members["cy"]
        self.assertEqual(owner.request("POST", f"/teams/{team}/keys",
                                       {"deviceId": bo_device, "generation": 1, "wrapped": "BO-WRAP"})[0], 200)
        for who, device, generation, expected, what in [
                (cy, owner_device, 1, 403, "a member never given the key replaces the owner's wrap"),
                (bo, owner_device, 1, 409, "a member holding the key replaces the owner's wrap"),
                (bo, cy_device, 99, 409, "a made-up generation"),
                (bo, cy_device, 2, 403, "a generation nobody holds yet")]:
            with self.subTest(what):
                status, _ = who.request("POST", f"/teams/{team}/keys",
                                        {"deviceId": device, "generation": generation, "wrapped": "BOGUS"})
                self.assertEqual(status, expected)
        status, teams = owner.request("GET", "/teams")
        self.assertEqual(teams[0]["wraps"], [{"generation": 1, "wrapped": "OWNER-WRAP"}])
        self.assertEqual(self.stack.postgres.sql(f"SELECT count(*) FROM wraps WHERE team_id = '{team}'"), "2")

    def joined(self, owner, team, name):
        """A member who accepted an invitation on the routes, and was given no key."""
        client = self.signed_in(f"{name}@example.com", server=1)
        self.assertEqual(owner.request("POST", f"/teams/{team}/invites", {"email": f"{name}@example.com"})[0], 200)
        status, invites = client.request("GET", "/invites")
        self.assertEqual(client.request("POST", f"/invites/{invites[0]['id']}/accept", {})[0], 200)
        return client

    def test_changes_nobody_in_the_team_can_open_are_refused(self):
        owner = self.signed_in("owner.unopenable@example.com")
        status, team = owner.request("POST", "/teams", {"nameSealed": "n", "wrapped": "OWNER-WRAP"})
        team = team["id"]
        eve = self.joined(owner, team, "eve.unopenable")
        # What she wrote for herself, as a computer that "recovered" would: no gift.
        self.assertEqual(eve.request("POST", f"/teams/{team}/keys", {"deviceId": eve.device_id, "generation": 1,
                                                                     "wrapped": sealed("mine")})[0], 200)
        noise = base64.b64encode(os.urandom(64)).decode()
        cap = 2 << 20
        for who, generation, text, expected, what in [
                (owner, 999, noise, 409, "a made-up generation"),
                (owner, 2, noise, 409, "a generation the team has not reached"),
                (owner, 1, "not base64!", 400, "a sealed text that isn't base64"),
                (owner, 1, sealed("abc") + "\n", 400, "base64 with a line break"),
                (owner, 1, "A" * (cap + 4), 400, "a change past the cap"),
                (eve, 1, noise, 403, "random bytes from a device that was given no key")]:
            with self.subTest(what):
                status, _ = who.request("POST", f"/teams/{team}/changes",
                                        {"batchKey": uuid.uuid4().hex, "changes": [{"generation": generation,
                                                                                    "sealed": text}]})
                self.assertEqual(status, expected)
        self.assertEqual(read_all(owner, team), [], "nothing refused is kept")
        self.assertEqual(owner.request("POST", f"/teams/{team}/changes", {"batchKey": "ok", "changes": [
            {"generation": 1, "sealed": "A" * cap}]})[0], 200)
        # Once an owner gives her the key, her changes are taken.
        self.assertEqual(owner.request("POST", f"/teams/{team}/keys", {"deviceId": eve.device_id, "generation": 1,
                                                                       "wrapped": "OWNER-FOR-EVE"})[0], 200)
        self.assertEqual(eve.request("POST", f"/teams/{team}/changes", {"batchKey": "eve", "changes": [
            {"generation": 1, "sealed": noise}]})[0], 200)
        self.assertEqual(len(read_all(owner, team)), 2)

    def test_a_self_wrapped_member_gives_no_key_and_an_owners_wrap_replaces_a_members(self):
        owner = self.signed_in("owner.givers@example.com")
        status, team = owner.request("POST", "/teams", {"nameSealed": "n", "wrapped": "OWNER-WRAP"})
        team = team["id"]
        eve, dee, cy = (self.joined(owner, team, f"{name}.givers") for name in ("eve", "dee", "cy"))

        def put(who, device, generation, wrapped):
            return who.request("POST", f"/teams/{team}/keys",
                               {"deviceId": device, "generation": generation, "wrapped": wrapped})[0]

        def keyless(who):
            return {d["deviceId"] for d in who.request("GET", f"/teams/{team}/keyless-devices")[1]}

        def wraps(who):
            return who.request("GET", "/teams")[1][0]["wraps"]

        # Eve "recovers" with bytes of her own and reads who lacks the key: she gives nobody one.
        self.assertEqual(put(eve, eve.device_id, 1, "EVE-SELF"), 200)
        self.assertIn(cy.device_id, keyless(eve))
        self.assertEqual(put(eve, cy.device_id, 1, "EVE-FOR-CY"), 403)
        self.assertEqual(wraps(cy), [])
        # Dee, given the key by the owner, gives it on; the owner's computer still lists Cy's
        # device, and its wrap replaces Dee's, which Dee can't replace in turn.
        self.assertEqual(put(owner, dee.device_id, 1, "OWNER-FOR-DEE"), 200)
        self.assertEqual(put(dee, cy.device_id, 1, "DEE-FOR-CY"), 200)
        self.assertNotIn(cy.device_id, keyless(dee))
        self.assertIn(cy.device_id, keyless(owner))
        self.assertIn(eve.device_id, keyless(owner), "a wrap a member wrote for itself is no gift")
        self.assertEqual(put(owner, cy.device_id, 1, "OWNER-FOR-CY"), 200)
        self.assertEqual(wraps(cy), [{"generation": 1, "wrapped": "OWNER-FOR-CY"}])
        self.assertNotIn(cy.device_id, keyless(owner))
        self.assertEqual(put(dee, cy.device_id, 1, "DEE-AGAIN"), 409)
        self.assertEqual(put(eve, cy.device_id, 1, "EVE-AGAIN"), 403)
        # A device's own wrap takes the place of whatever it holds.
        self.assertEqual(put(cy, cy.device_id, 1, "CY-SELF"), 200)
        self.assertEqual(wraps(cy), [{"generation": 1, "wrapped": "CY-SELF"}])
        # A new key for the owner alone: Eve "recovers" at once, and still gives nobody one.
        self.assertEqual(owner.request("POST", f"/teams/{team}/rotate", {
            "generation": 2, "nameSealed": "n2", "previous": "p1",
            "wraps": [{"deviceId": owner.device_id, "wrapped": "OWNER-2"}]})[0], 200)
        self.assertEqual(put(eve, eve.device_id, 2, "EVE-SELF-2"), 200)
        self.assertEqual(put(eve, cy.device_id, 2, "EVE-FOR-CY-2"), 403)
        self.assertEqual(put(eve, dee.device_id, 3, "EVE-NEXT"), 403)
        self.assertEqual(put(owner, cy.device_id, 2, "OWNER-FOR-CY-2"), 200)
        self.assertEqual(wraps(cy)[-1], {"generation": 2, "wrapped": "OWNER-FOR-CY-2"})
        # A wrap from before writers were kept counts as given, so the member still pushes
        # after an upgrade; an owner's computer still lists the device and replaces it once.
        self.assertEqual(put(owner, dee.device_id, 2, "OWNER-FOR-DEE-2"), 200)
        self.stack.postgres.sql(f"UPDATE wraps SET given_by = NULL WHERE device_id = '{dee.device_id}'")
        self.assertEqual(dee.request("POST", f"/teams/{team}/changes", {"batchKey": "dee-legacy", "changes": [
            {"generation": 2, "sealed": sealed("from dee")}]})[0], 200)
        self.assertIn(dee.device_id, keyless(owner))
        self.assertNotIn(dee.device_id, keyless(cy))
        self.assertEqual(put(owner, dee.device_id, 2, "OWNER-FOR-DEE-2-AGAIN"), 200)
        self.assertNotIn(dee.device_id, keyless(owner))
        self.assertEqual(self.stack.postgres.sql(
            f"SELECT count(*) FROM wraps WHERE team_id = '{team}' AND wrapped LIKE 'EVE-FOR%'"), "0")

    def test_forty_mebibyte_values_are_refused_and_what_is_kept_counts_in_the_teams_bytes(self):
        owner = self.signed_in("owner.sizes@example.com")
        huge = "A" * (40 << 20)
        self.assertEqual(owner.request("POST", "/teams", {"nameSealed": huge, "wrapped": "w"})[0], 400)
        status, team = owner.request("POST", "/teams", {"nameSealed": "NAME", "wrapped": "WRAP"})
        team = team["id"]
        bo = self.signed_in("bo.sizes@example.com", server=1)
        self.assertEqual(owner.request("POST", f"/teams/{team}/invites", {"email": "bo.sizes@example.com"})[0], 200)
        status, invites = bo.request("GET", "/invites")
        self.assertEqual(bo.request("POST", f"/invites/{invites[0]['id']}/accept", {})[0], 200)
        device = self.stack.postgres.sql(
            "SELECT d.id FROM devices d JOIN accounts a ON a.id = d.account_id WHERE a.email = 'bo.sizes@example.com'")
        used = lambda: int(self.stack.postgres.sql(f"SELECT bytes_used FROM teams WHERE id = '{team}'"))
        before = used()
        for what, method, path, body in [
                ("a key wrap", "POST", f"/teams/{team}/keys", {"deviceId": device, "generation": 5, "wrapped": huge}),
                ("an own record", "PUT", f"/teams/{team}/own-record", {"sealed": huge}),
                ("an invite proof", "PUT", f"/teams/{team}/invite-proof", {"proof": huge})]:
            with self.subTest(what):
                self.assertEqual(owner.request(method, path, body)[0], 400)
        self.assertEqual(used(), before, "nothing refused is counted")
        self.assertEqual(owner.request("PUT", f"/teams/{team}/own-record", {"sealed": "R" * 600})[0], 200)
        self.assertEqual(owner.request("POST", f"/teams/{team}/keys",
                                       {"deviceId": device, "generation": 1, "wrapped": "K" * 108})[0], 200)
        self.assertEqual(used(), before + 600 + 108)
        self.assertLess(int(self.stack.postgres.sql("SELECT max(octet_length(name_sealed)) FROM teams")), 5000)

    def test_a_database_dump_gives_no_sign_in_code_back(self):
        import hashlib
        import stat
        import subprocess
        address = "dump.code@example.com"
        client = self.stack.servers[0].client()
        self.assertEqual(client.request("POST", "/teams/sign-in", {"email": address})[0], 200)
        code = self.stack.sink.code(address)
        dump = subprocess.run([f"{teamserver.PG_BIN}/pg_dump", "-d", self.stack.postgres.url(), "--data-only",
                               "-t", "codes"], check=True, capture_output=True, text=True).stdout
        stored = self.stack.postgres.sql(f"SELECT code_hash FROM codes WHERE email = '{address}'")
        self.assertEqual(len(stored), 64)
        self.assertIn(stored, dump)
        # Every code, hashed as a copy of the database could: none is the one kept.
        prefix = (address + "\n").encode()
        found = [n for n in range(1_000_000)
                 if hashlib.sha256(prefix + b"%06d" % n).hexdigest() == stored
                 or hashlib.sha256(b"%06d" % n).hexdigest() == stored]
        self.assertEqual(found, [])
        # The key lives outside the database, in a file only the server's user reads.
        key_file = os.path.join(self.stack.folder, "code-key")
        status = os.stat(key_file)
        self.assertEqual(stat.S_IMODE(status.st_mode), 0o600)
        self.assertEqual(status.st_uid, os.geteuid())
        with open(key_file, "rb") as key:
            self.assertNotIn(key.read().hex(), dump)
        # Both processes hash under that one key: the code works on the other.
        other = self.stack.servers[1].client()
        self.assertEqual(other.request("POST", "/teams/session",
                                       {"email": address, "code": code, "publicKey": "pk-dump"})[0], 200)

    def test_two_processes_give_one_team_one_order_without_gaps_or_repeats(self):
        owner = self.signed_in("order@example.com", key="pk-order-0")
        status, team = owner.request("POST", "/teams", {"nameSealed": "n", "wrapped": "w"})
        team = team["id"]
        # Four computers of the same account (codes for one address are limited), two on each process.
        devices = [self.signed_in("order@example.com", server=i % 2, key=f"pk-order-{i}") for i in range(4)]
        for client in devices[1:]:
            self.assertEqual(owner.request("POST", f"/teams/{team}/keys", {"deviceId": client.device_id,
                                                                          "generation": 1, "wrapped": "w"})[0], 200)
        sent = {}
        failures = []

        def device(index, client):
            try:
                for n in range(50):
                    batch = f"b-{index}-{n}"
                    payload = [{"sealed": sealed(f"{batch}-{k}"), "generation": 1} for k in range(3)]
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
            self.assertEqual(seqs, [by_sealed[sealed(f"{batch}-{k}")] for k in range(3)])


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
                                                              [{"sealed": sealed(f"{batch}-0"), "generation": 1}])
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
        self.assertEqual(sorted(c["sealed"] for c in changes), sorted(sealed(f"{b}-0") for b in sent))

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

    def extra_server(self, extra="", files=None):
        server = teamserver.TeamServer(BINARY, self.stack.folder, self.stack.postgres.url(), self.stack.sink,
                                       self.stack.ca, self.stack.cert, self.stack.key, extra=extra, files=files)
        self.stack.servers.append(server)
        return server

    def test_a_mail_server_that_never_greets_holds_no_other_request(self):
        silent = teamserver.SilentMailServer()
        try:
            server = self.extra_server(f"smtp = smtp://localhost:{silent.port}\n")
            ann = self.stack.servers[0].client()
            ann.sign_in("ann.silent@example.com", self.stack.sink)
            ann.port = server.port
            ann.close()
            answers = []

            def sign_in(n):
                started = time.monotonic()
                status = server.client().request("POST", "/teams/sign-in", {"email": f"wait{n}@example.com"})[0]
                answers.append((status, time.monotonic() - started))

            threads = [threading.Thread(target=sign_in, args=(n,)) for n in range(8)]
            for thread in threads:
                thread.start()
            teamserver.wait_until(lambda: len(silent.held) >= 4, 10, "sign-ins waiting on the mail server")
            time.sleep(0.3)
            started = time.monotonic()
            self.assertEqual(ann.request("GET", "/teams")[0], 200)
            self.assertLess(time.monotonic() - started, 1.0)
            for thread in threads:
                thread.join()
            # Each sign-in fails well inside the client's 15 seconds, and leaves no code.
            self.assertEqual([status for status, _ in answers], [503] * 8)
            self.assertLess(max(took for _, took in answers), 14)
            self.assertEqual(self.stack.postgres.sql("SELECT count(*) FROM codes WHERE email LIKE 'wait%'"), "0")
        finally:
            silent.close()

    def test_a_slow_mail_server_codes_forty_sign_ins_at_once_and_a_late_answer_keeps_the_code(self):
        def slow_server(seconds):
            sink = teamserver.MailSink(os.path.join(self.stack.folder, f"slow-mail-{seconds}"), self.stack.cert,
                                       self.stack.key, delay=seconds)
            self.addCleanup(sink.stop)
            return sink, self.extra_server(f"smtp = smtp://localhost:{sink.port}\ncodes_per_client_hour = 1000\n")

        sink, server = slow_server(2)
        answers = {}

        def sign_in(n):
            address = f"burst{n}@example.com"
            started = time.monotonic()
            answers[address] = (server.client().request("POST", "/teams/sign-in", {"email": address})[0],
                                time.monotonic() - started)

        threads = [threading.Thread(target=sign_in, args=(n,)) for n in range(40)]
        for thread in threads:
            thread.start()
        for thread in threads:
            thread.join()
        self.assertEqual({status for status, _ in answers.values()}, {200}, answers)
        self.assertLess(max(took for _, took in answers.values()), 14, "inside the client's 15 seconds")
        for address in answers:
            status, _ = server.client().request("POST", "/teams/session",
                                                {"email": address, "code": sink.code(address), "publicKey": "pk"})
            self.assertEqual(status, 200, address)
        # Taken in full but confirmed only after the server stopped waiting: the code still works.
        sink, server = slow_server(14)
        address = "late.answer@example.com"
        self.assertEqual(server.client().request("POST", "/teams/sign-in", {"email": address})[0], 200)
        status, _ = server.client().request("POST", "/teams/session",
                                            {"email": address, "code": sink.code(address), "publicKey": "pk"})
        self.assertEqual(status, 200)
        self.assertIn("it may still arrive, so its code stays good", server.log_text())

    def test_a_thousand_idle_connections_leave_the_server_reachable(self):
        # The descriptors a service has by default.
        server = self.extra_server(files=1024)
        ann = server.client()
        ann.sign_in("ann.idle@example.com", self.stack.sink)
        ann.close()
        idle = []
        try:
            # From eleven addresses, so that the cap of all connections is what holds.
            for n in range(1100):
                plain = socket.socket()
                plain.bind((f"127.0.0.{2 + n % 11}", 0))
                plain.settimeout(5)
                plain.connect(("127.0.0.1", server.port))
                idle.append(plain)

            # Taking 1,100 connections costs CPU of its own, for a while under load: the check is
            # that it stops. A loop spinning on a connection it cannot take never settles.
            def settled():
                start = cpu_seconds(server.process)
                time.sleep(0.3)
                return cpu_seconds(server.process) - start < 0.05

            teamserver.wait_until(settled, 30, "the server to settle with the connections taken")
            before = cpu_seconds(server.process)
            started = time.monotonic()
            self.assertEqual(ann.request("GET", "/teams")[0], 200)
            self.assertLess(time.monotonic() - started, 2.0)
            time.sleep(1)
            self.assertLess(cpu_seconds(server.process) - before, 0.5, "no accept loop spinning")
        finally:
            for plain in idle:
                plain.close()

    def test_slow_bodies_from_sixteen_clients_at_their_cap_leave_a_signed_in_client_answered(self):
        addresses, each = [f"127.0.0.{10 + n}" for n in range(16)], 256
        # The server's cap of all connections is what the attack fills (4,096).
        files = 8192
        soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
        if hard != resource.RLIM_INFINITY and hard < files + 512:
            self.skipTest("too few descriptors for the connections")
        resource.setrlimit(resource.RLIMIT_NOFILE, (max(soft, files + 512), hard))
        self.addCleanup(resource.setrlimit, resource.RLIMIT_NOFILE, (soft, hard))
        server = self.extra_server(files=files)
        ann = server.client()
        ann.sign_in("ann.slow.bodies@example.com", self.stack.sink)
        stop = threading.Event()
        held = {address: 0 for address in addresses}

        def trickle(address):
            """Sign-ins whose bodies come a byte a second, opened again as they are closed."""
            connections = []
            deadline = time.monotonic() + 90
            while not stop.is_set() and time.monotonic() < deadline:
                while len(connections) < each and not stop.is_set():
                    try:
                        tls = server.raw(source=address, timeout=5)
                        length = 1_000_000 if len(connections) % 2 else 4000
                        tls.sendall(f"POST /teams/sign-in HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\n"
                                    f"Content-Length: {length}\r\n\r\n{{".encode())
                        connections.append(tls)
                    except OSError:
                        time.sleep(0.05)
                held[address] = len(connections)
                time.sleep(1)
                kept = []
                for tls in connections:
                    try:
                        tls.settimeout(0.2)
                        tls.sendall(b" ")
                        kept.append(tls)
                    except OSError:
                        tls.close()
                connections = kept
            for tls in connections:
                tls.close()

        threads = [threading.Thread(target=trickle, args=(address,)) for address in addresses]
        for thread in threads:
            thread.start()
        try:
            teamserver.wait_until(lambda: sum(held.values()) >= len(addresses) * each * 0.9, 60,
                                  "the slow bodies holding the server's connections")
            took = []
            for _ in range(10):
                ann.close()
                started = time.monotonic()
                self.assertEqual(ann.request("GET", "/teams")[0], 200)
                took.append(time.monotonic() - started)
                time.sleep(0.5)
            self.assertLess(max(took), 2.0, took)
            teamserver.wait_until(lambda: "closed for a request that came too slowly" in server.log_text(), 30,
                                  "the slow requests closed and told")
        finally:
            stop.set()
            for thread in threads:
                thread.join()

    def test_one_client_holds_no_more_connections_than_its_cap(self):
        server = self.extra_server("connections_per_client = 50\n")
        held = []
        try:
            for _ in range(100):
                plain = socket.create_connection(("127.0.0.1", server.port), timeout=5, source_address=("127.0.0.2", 0))
                held.append(plain)
            time.sleep(0.5)

            def still_open(plain):
                plain.setblocking(False)
                try:
                    return plain.recv(1) != b""
                except BlockingIOError:
                    return True
                except OSError:
                    return False

            # The longest idle made room for the newest.
            self.assertEqual([still_open(plain) for plain in held], [False] * 50 + [True] * 50)
            # Another client is not held to it.
            client = server.client()
            client.sign_in("ann.cap@example.com", self.stack.sink)
            self.assertEqual(client.request("GET", "/teams")[0], 200)
            # None of them began a request: each goes once its first byte is 10 seconds late.
            teamserver.wait_until(lambda: not any(still_open(plain) for plain in held), 15,
                                  "silent connections closed")
        finally:
            for plain in held:
                plain.close()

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

    def test_times_come_from_the_databases_clock_so_servers_with_skewed_clocks_agree(self):
        faketime = "/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1"
        if not os.path.exists(faketime):
            self.skipTest("libfaketime is not installed")
        # PostgreSQL eleven minutes ahead of both servers, past a code's ten minutes.
        self.stack.postgres.stop("fast")
        self.stack.postgres.environment = {"LD_PRELOAD": faketime, "FAKETIME": "+11m", "DONT_FAKE_MONOTONIC": "1"}
        self.stack.postgres.start()
        skew = int(self.stack.postgres.sql("SELECT floor(extract(epoch FROM now()))::bigint")) - time.time()
        self.assertGreater(skew, 600)
        address = "clock@example.com"
        asked, used = (server.client() for server in self.stack.servers)
        self.assertEqual(asked.request("POST", "/teams/sign-in", {"email": address})[0], 200)
        made = int(self.stack.postgres.sql(f"SELECT made_at FROM codes WHERE email = '{address}'"))
        self.assertLess(abs(made - (time.time() + skew)), 120, "the code's time is the database's")
        code = self.stack.sink.code(address)
        status, reply = used.request("POST", "/teams/session", {"email": address, "code": code, "publicKey": "pk"})
        self.assertEqual(status, 200)
        used.token = reply["sessionToken"]
        status, team = used.request("POST", "/teams", {"nameSealed": "n", "wrapped": "w"})
        status, events = used.request("GET", f"/teams/{team['id']}/activity")
        self.assertLess(abs(events[0]["at"] - (time.time() + skew)), 120)

    def test_postgres_down_answers_503_said_once_and_a_restart_is_no_conflict(self):
        clients, team = self.team_for("down.db@example.com")
        server = self.stack.servers[0]

        def busy():
            # Pushes to one team at once: each waits for the team's row on a connection of its
            # own, so the server keeps several in its pool.
            threads = []
            for n in range(12):
                client = server.client()
                client.token = clients[0].token
                batches = [(f"warm-{uuid.uuid4().hex}", [{"sealed": sealed("s"), "generation": 1}]) for _ in range(10)]
                threads.append(threading.Thread(target=lambda c=client, b=batches: [
                    c.request("POST", f"/teams/{team}/changes", {"batchKey": k, "changes": v}) for k, v in b]))
            for thread in threads:
                thread.start()
            for thread in threads:
                thread.join()
            return int(self.stack.postgres.sql("SELECT count(*) FROM pg_stat_activity WHERE backend_type = "
                                               "'client backend' AND pid <> pg_backend_pid()")) >= 7

        teamserver.wait_until(busy, 60, "connections in the pools")
        # Restarted while the pool sat idle: the next request is served, not taken for a conflict.
        self.stack.postgres.stop("fast")
        self.stack.postgres.start()
        self.assertEqual(clients[0].request("GET", "/teams")[0], 200)
        self.assertNotIn("gave up after repeated conflicts", server.log_text())
        # Down: every request is 503, said once rather than once a request.
        self.stack.postgres.stop("fast")
        statuses = [clients[0].request("GET", "/teams")[0] for _ in range(40)]
        self.assertEqual(statuses, [503] * 40)
        said = [line for line in server.log_text().splitlines() if "database is unavailable" in line]
        self.assertEqual(len(said), 1, said)
        self.stack.postgres.start()
        self.assertEqual(clients[0].request("GET", "/teams")[0], 200)
        self.assertIn("the database is back (it failed 40 times meanwhile)", server.log_text())

    def test_a_full_disk_answers_503_said_once_and_pushes_go_on_once_there_is_room(self):
        import subprocess
        if os.geteuid() != 0:
            self.skipTest("a small file system of its own needs root")
        small = os.path.join(self.stack.folder, "small")
        os.makedirs(small)
        if subprocess.run(["mount", "-t", "tmpfs", "-o", "size=1m,mode=0700", "tmpfs", small]).returncode != 0:
            self.skipTest("cannot mount a file system here")
        # After the stack is closed: the folder goes once the file system in it is gone.
        self.addCleanup(shutil.rmtree, self.stack.folder, True)
        self.addCleanup(lambda: subprocess.run(["umount", "-l", small]))
        os.chown(small, *(lambda e: (e.pw_uid, e.pw_gid))(teamserver.pwd.getpwnam(self.stack.postgres.user)))
        clients, team = self.team_for("full.disk@example.com")
        # The change log on a disk of 1 MiB; everything else where it was.
        self.stack.postgres.sql(f"CREATE TABLESPACE small LOCATION '{small}'")
        self.stack.postgres.sql("ALTER TABLE changes SET TABLESPACE small")
        import base64
        sealed = lambda: base64.b64encode(os.urandom(45_000)).decode()  # as sealed text is: no compressing it
        statuses = []
        for n in range(200):
            status, _ = clients[0].request("POST", f"/teams/{team}/changes",
                                           {"batchKey": f"full-{n}", "changes": [{"sealed": sealed(), "generation": 1}]})
            statuses.append(status)
            if status != 200:
                break
        self.assertEqual(statuses[-1], 503, statuses)
        statuses = [clients[0].request("POST", f"/teams/{team}/changes",
                                       {"batchKey": "full-more", "changes": [{"sealed": sealed(), "generation": 1}]})[0]
                    for _ in range(20)]
        self.assertEqual(statuses, [503] * 20)
        log = self.stack.servers[0].log_text()
        self.assertEqual(len([line for line in log.splitlines() if "database is unavailable" in line]), 1, log)
        self.assertNotIn("request failed", log)
        subprocess.run(["mount", "-o", "remount,size=64m", small], check=True)
        self.assertEqual(clients[0].request("POST", f"/teams/{team}/changes",
                                            {"batchKey": "full-more", "changes": [{"sealed": sealed(), "generation": 1}]})[0],
                         200)
        self.assertEqual(clients[0].request("GET", "/teams")[0], 200)

    def test_an_upgraded_database_counts_what_its_teams_already_keep(self):
        clients, team = self.team_for("upgrade@example.com")
        self.assertEqual(clients[0].request("PUT", f"/teams/{team}/own-record", {"sealed": "OWN"})[0], 200)
        self.assertEqual(clients[0].request("POST", f"/teams/{team}/invites", {"email": "guest@example.com",
                                                                               "sealed": "INVITE"})[0], 200)
        push_until_stored(clients, team, "upgrade-batch", [{"sealed": "CHANGE==", "generation": 1}])
        counted = self.stack.postgres.sql(f"SELECT bytes_used FROM teams WHERE id = '{team}'")
        # As a database from before values were counted: only the change log's bytes.
        self.stack.postgres.sql(f"UPDATE teams SET bytes_used = 6 WHERE id = '{team}'")
        self.stack.postgres.sql("UPDATE schema_version SET version = 1")
        for server in self.stack.servers:
            server.stop()
        self.stack.servers[0].start()
        self.assertEqual(self.stack.postgres.sql(f"SELECT bytes_used FROM teams WHERE id = '{team}'"), counted)
        self.assertEqual(self.stack.postgres.sql("SELECT version FROM schema_version"), "3")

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
        # An invitation whose mail cannot go is not kept either.
        status, team = client.request("POST", "/teams", {"nameSealed": "n", "wrapped": "w"})
        self.stack.sink.stop()
        status, _ = client.request("POST", f"/teams/{team['id']}/invites", {"email": "guest.down@example.com"})
        self.assertEqual(status, 503)
        self.assertEqual(self.stack.postgres.sql("SELECT count(*) FROM invites"), "0")
        self.stack.sink.start()


class Configuration(unittest.TestCase):
    def test_check_config_names_each_problem(self):
        import subprocess
        folder = tempfile.mkdtemp(prefix="vantel-teamserver-config-")
        path = os.path.join(folder, "bad.conf")
        with open(path, "w") as out:
            out.write("listen = 0.0.0.0:8443\nsmtp = http://mail\nthreads = many\nsender = <x>\ncolour = blue\n"
                      "socket = teams.sock\nsign_in_domains = example.com, @bad\nteams_per_account = 0\n"
                      "code_key_file = code-key\n")
        done = subprocess.run([BINARY, "--config", path, "--check-config"], capture_output=True, text=True)
        self.assertEqual(done.returncode, 1)
        for words in ("database is missing", "Plain HTTP is served only on a loopback address", "smtp must be",
                      "threads must be", "sender must be", 'no setting "colour"', "socket must be an absolute path",
                      "sign_in_domains must be", "teams_per_account must be", "code_key_file must be a file"):
            self.assertIn(words, done.stderr)

    def test_a_unix_socket_serves_a_reverse_proxy_and_a_killed_server_leaves_no_obstacle(self):
        import stat
        folder = tempfile.mkdtemp(prefix="vantel-teamserver-unix-")
        path = os.path.join(folder, "http.sock")
        stack = teamserver.Stack(BINARY, folder, extra=f"socket = {path}\nsign_in_domains = Example.com\n")
        try:
            server = stack.servers[0]
            # The proxy reaches it through the server's group; nobody else may.
            self.assertEqual(stat.S_IMODE(os.stat(path).st_mode), 0o660)
            proxy = teamserver.UnixClient(path)
            # Only the company's mail signs in here.
            self.assertEqual(proxy.request("POST", "/teams/sign-in", {"email": "proxy@other.org"})[0], 403)
            self.assertEqual(stack.sink.messages("proxy@other.org"), [])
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
