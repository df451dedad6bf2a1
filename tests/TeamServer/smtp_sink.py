#!/usr/bin/python3
"""A local mail sink for the team server's tests: SMTP on loopback that requires STARTTLS,
each message kept as a file in a folder. Prints its port once listening; ends on SIGTERM.
With --delay, each message is kept and then answered that many seconds late, as a slow
mail server (a content filter, say) does.
    smtp_sink.py FOLDER CERT KEY [PORT] [--delay SECONDS]"""
import asyncio
import os
import signal
import socket
import ssl
import sys
import threading
import time

from aiosmtpd.controller import Controller


class Keep:
    def __init__(self, folder, delay):
        self.folder = folder
        self.delay = delay

    async def handle_DATA(self, server, session, envelope):
        name = os.path.join(self.folder, f"{time.time_ns()}.eml")
        with open(name + ".part", "wb") as out:
            out.write(b"X-Envelope-To: " + ",".join(envelope.rcpt_tos).encode() + b"\r\n")
            out.write(envelope.original_content or envelope.content)
        os.rename(name + ".part", name)
        if self.delay:
            await asyncio.sleep(self.delay)
        return "250 Kept"


def main():
    arguments = sys.argv[1:]
    delay = 0.0
    if "--delay" in arguments:
        at = arguments.index("--delay")
        delay = float(arguments[at + 1])
        del arguments[at:at + 2]
    folder, cert, key = arguments[:3]
    port = int(arguments[3]) if len(arguments) > 3 else 0
    context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
    context.load_cert_chain(cert, key)
    if not port:
        probe = socket.socket()
        probe.bind(("127.0.0.1", 0))
        port = probe.getsockname()[1]
        probe.close()
    controller = Controller(Keep(folder, delay), hostname="127.0.0.1", port=port, tls_context=context,
                            require_starttls=True, server_hostname="localhost")
    controller.start()
    print(port, flush=True)
    done = threading.Event()
    signal.signal(signal.SIGTERM, lambda *_: done.set())
    done.wait()
    controller.stop()


if __name__ == "__main__":
    main()
