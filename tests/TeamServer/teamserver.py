"""What the team server's tests and the load test start: a throw-away PostgreSQL cluster,
a test CA with a certificate for this computer, the mail sink, and vantel-teamserver
processes on one database. Everything lives under one folder and goes with it."""
import email
import http.client
import json
import os
import pwd
import resource
import shutil
import socket
import ssl
import subprocess
import threading
import time

PG_BIN = "/usr/lib/postgresql/15/bin"
HERE = os.path.dirname(os.path.abspath(__file__))


def wait_until(condition, timeout, what):
    deadline = time.monotonic() + timeout
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() > deadline:
            raise AssertionError(f"timed out waiting for {what}")
        time.sleep(0.05)


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


class Postgres:
    """A cluster of its own, reached on a Unix socket in its folder only. initdb will not run
    as root, so as root the cluster belongs to the postgres user."""

    def __init__(self, folder):
        self.folder = folder
        self.data = os.path.join(folder, "data")
        self.port = free_port()
        os.makedirs(folder, exist_ok=True)
        self.user = None
        self.environment = None  # extra variables for the server, e.g. a clock of its own
        if os.geteuid() == 0:
            self.user = "postgres"
            entry = pwd.getpwnam(self.user)
            os.chown(folder, entry.pw_uid, entry.pw_gid)
            # The server must reach its socket folder through the parents.
            parent = folder
            while parent not in ("/", ""):
                parent = os.path.dirname(parent)
                mode = os.stat(parent).st_mode
                if not mode & 0o001:
                    os.chmod(parent, mode | 0o001)
        self._as_owner([f"{PG_BIN}/initdb", "-D", self.data, "-A", "trust", "-U", "vantel", "--no-sync", "-E", "UTF8"])
        with open(os.path.join(self.data, "postgresql.conf"), "a") as conf:
            conf.write(f"listen_addresses = ''\nunix_socket_directories = '{folder}'\nport = {self.port}\n"
                       "fsync = off\nmax_connections = 200\n")
        self.start()

    def _as_owner(self, command, **kwargs):
        if self.user:
            # runuser keeps the environment it is given
            command = ["runuser", "-u", self.user, "--"] + command
        if self.environment:
            kwargs["env"] = dict(os.environ, **self.environment)
        return subprocess.run(command, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, **kwargs)

    def url(self):
        return f"host={self.folder} port={self.port} user=vantel dbname=postgres"

    def start(self):
        self._as_owner([f"{PG_BIN}/pg_ctl", "-D", self.data, "-l", os.path.join(self.folder, "log"), "-w", "start"])

    def stop(self, mode="fast"):
        self._as_owner([f"{PG_BIN}/pg_ctl", "-D", self.data, "-m", mode, "-w", "stop"])

    def sql(self, statement):
        out = subprocess.run([f"{PG_BIN}/psql", "-At", "-d", self.url(), "-c", statement], check=True,
                             capture_output=True, text=True)
        return out.stdout.strip()


def make_ca(folder):
    """A CA and a certificate it signed for 127.0.0.1 and localhost; returns (ca, cert, key)."""
    os.makedirs(folder, exist_ok=True)
    ca_key, ca, key, request, cert = (os.path.join(folder, n) for n in
                                      ("ca.key", "ca.pem", "server.key", "server.csr", "server.pem"))
    run = lambda *a: subprocess.run(["openssl", *a], check=True, capture_output=True)
    run("req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes", "-keyout", ca_key,
        "-out", ca, "-days", "2", "-subj", "/CN=Vantel test CA")
    run("req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes", "-keyout", key, "-out", request,
        "-subj", "/CN=localhost")
    extensions = os.path.join(folder, "ext.cnf")
    with open(extensions, "w") as out:
        out.write("subjectAltName=IP:127.0.0.1,DNS:localhost\nextendedKeyUsage=serverAuth\n")
    run("x509", "-req", "-in", request, "-CA", ca, "-CAkey", ca_key, "-CAcreateserial", "-out", cert, "-days", "2",
        "-extfile", extensions)
    os.chmod(key, 0o644)
    return ca, cert, key


class MailSink:
    def __init__(self, folder, cert, key, delay=0):
        self.folder = folder
        self.cert, self.key = cert, key
        self.delay = delay  # seconds each message is answered late
        os.makedirs(folder, exist_ok=True)
        self.process = None
        self.port = None
        self.start()

    def start(self):
        again = [str(self.port)] if self.port else []
        slow = ["--delay", str(self.delay)] if self.delay else []
        self.process = subprocess.Popen(["/usr/bin/python3", os.path.join(HERE, "smtp_sink.py"), self.folder,
                                         self.cert, self.key] + again + slow, stdout=subprocess.PIPE)
        port = int(self.process.stdout.readline().decode().strip())
        if self.port is None:
            self.port = port
        elif port != self.port:
            raise AssertionError("the sink came back on another port")

    def stop(self):
        self.process.terminate()
        self.process.wait(10)

    def messages(self, to=None):
        found = []
        for name in sorted(os.listdir(self.folder)):
            if not name.endswith(".eml"):
                continue
            with open(os.path.join(self.folder, name), "rb") as f:
                message = email.message_from_bytes(f.read())
            if to is None or message["X-Envelope-To"] == to:
                found.append(message)
        return found

    def code(self, to, after=0):
        """The sign-in code in the newest mail to an address, once more than `after` came."""
        def newest():
            mails = self.messages(to)
            if len(mails) <= after:
                return None
            body = mails[-1].get_payload(decode=True).decode()
            return body.split("is ", 1)[1][:6]
        return wait_until(newest, 15, f"a code mailed to {to}")


class SilentMailServer:
    """A mail server that takes connections and never says a word."""

    def __init__(self):
        self.listener = socket.socket()
        self.listener.bind(("127.0.0.1", 0))
        self.listener.listen(64)
        self.port = self.listener.getsockname()[1]
        self.held = []
        self.thread = threading.Thread(target=self._hold, daemon=True)
        self.thread.start()

    def _hold(self):
        while True:
            try:
                connection, _ = self.listener.accept()
            except OSError:
                return
            self.held.append(connection)

    def close(self):
        self.listener.close()
        for connection in self.held:
            connection.close()


class TeamServer:
    def __init__(self, binary, folder, database_url, sink, ca, cert, key, port=None, extra="", files=None):
        self.binary = binary
        self.files = files  # the process's descriptor limit, when not the test's own
        self.port = port or free_port()
        self.config = os.path.join(folder, f"teamserver-{self.port}.conf")
        with open(self.config, "w") as out:
            out.write(f"database = {database_url}\nlisten = 127.0.0.1:{self.port}\ncertificate = {cert}\n"
                      f"key = {key}\nsmtp = smtp://localhost:{sink.port}\nsmtp_ca = {ca}\n"
                      f"sender = teams@vantel.test\ncode_key_file = {os.path.join(folder, 'code-key')}\n{extra}")
        self.ca = ca
        self.log = open(os.path.join(folder, f"teamserver-{self.port}.log"), "ab")
        self.process = None
        self.environment = None  # extra variables for the process, e.g. a clock of its own
        self.start()

    def start(self):
        environment = dict(os.environ, **self.environment) if self.environment else None
        limit = None
        if self.files:
            limit = lambda: resource.setrlimit(resource.RLIMIT_NOFILE,
                                               (self.files, resource.getrlimit(resource.RLIMIT_NOFILE)[1]))
        self.process = subprocess.Popen([self.binary, "--config", self.config], stdout=subprocess.PIPE,
                                        stderr=self.log, env=environment, preexec_fn=limit)
        line = self.process.stdout.readline().decode().strip()
        if not line:
            raise AssertionError(f"vantel-teamserver did not start; see {self.log.name}")

    def kill(self):
        self.process.kill()
        self.process.wait(10)

    def stop(self):
        self.process.terminate()
        self.process.wait(10)

    def client(self, source=None):
        return Client(self.port, self.ca, source)

    def log_text(self):
        self.log.flush()
        with open(self.log.name) as log:
            return log.read()

    def raw(self, source="127.0.0.1", timeout=20):
        """A TLS connection of its own, from a loopback address of choice."""
        plain = socket.create_connection(("127.0.0.1", self.port), timeout=timeout, source_address=(source, 0))
        return ssl.create_default_context(cafile=self.ca).wrap_socket(plain, server_hostname="127.0.0.1")


class Client:
    """One device's HTTPS connection, kept alive, reconnecting when the server drops it."""

    def __init__(self, port, ca, source=None):
        self.port = port
        self.source = source  # the loopback address it connects from, when not 127.0.0.1
        self.context = ssl.create_default_context(cafile=ca) if ca else None
        self.connection = None
        self.token = None

    def request(self, method, path, body=None, raw=None, headers=None):
        data = raw if raw is not None else (json.dumps(body).encode() if body is not None else None)
        all_headers = {"Content-Type": "application/json"} if data is not None else {}
        if self.token:
            all_headers["Authorization"] = "Bearer " + self.token
        all_headers.update(headers or {})
        for attempt in range(2):
            if self.connection is None:
                self.connection = self.connect()
            try:
                self.connection.request(method, path, body=data, headers=all_headers)
                reply = self.connection.getresponse()
                text = reply.read()
                if reply.getheader("Connection", "").lower() == "close":
                    self.close()
                return reply.status, (json.loads(text) if text else None)
            except (ConnectionError, http.client.HTTPException, ssl.SSLError, OSError):
                self.close()
                if attempt == 1:
                    raise
        raise AssertionError("unreachable")

    def connect(self):
        # A 40 MiB request to the sanitized server takes 8 s on a quiet machine, past 20 s on a busy one.
        return http.client.HTTPSConnection("127.0.0.1", self.port, context=self.context, timeout=60,
                                           source_address=(self.source, 0) if self.source else None)

    def close(self):
        if self.connection:
            self.connection.close()
        self.connection = None

    def sign_in(self, address, sink, key="key-" + "a" * 20):
        before = len(sink.messages(address))
        status, _ = self.request("POST", "/teams/sign-in", {"email": address})
        assert status == 200, status
        code = sink.code(address, before)
        status, reply = self.request("POST", "/teams/session", {"email": address, "code": code, "publicKey": key})
        assert status == 200, (status, reply)
        self.token = reply["sessionToken"]
        self.device_id = reply["deviceId"]
        return reply


class UnixClient(Client):
    """A reverse proxy's connection: plain HTTP on the server's Unix socket."""

    def __init__(self, path):
        super().__init__(None, None)
        self.path = path

    def connect(self):
        connection = http.client.HTTPConnection("localhost", timeout=20)
        connection.sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        connection.sock.settimeout(20)
        connection.sock.connect(self.path)
        return connection


class Stack:
    """PostgreSQL, the sink, the CA and `servers` vantel-teamserver processes, under `folder`."""

    def __init__(self, binary, folder, servers=1, extra="", mail_delay=0):
        self.folder = folder
        self.postgres = Postgres(os.path.join(folder, "pg"))
        self.ca, self.cert, self.key = make_ca(os.path.join(folder, "tls"))
        self.sink = MailSink(os.path.join(folder, "mail"), self.cert, self.key, mail_delay)
        self.servers = [TeamServer(binary, folder, self.postgres.url(), self.sink, self.ca, self.cert, self.key,
                                   extra=extra) for _ in range(servers)]

    def close(self):
        for server in self.servers:
            if server.process and server.process.poll() is None:
                server.stop()
        self.sink.stop()
        try:
            self.postgres.stop("immediate")
        except subprocess.CalledProcessError:
            pass
        shutil.rmtree(self.folder, ignore_errors=True)
