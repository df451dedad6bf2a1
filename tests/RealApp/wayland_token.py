#!/usr/bin/python3
"""Asks the Wayland compositor for an XDG activation token, as a launcher does before it
starts a program (the desktop hands it on as XDG_ACTIVATION_TOKEN). Prints the token.

Speaks the Wayland wire protocol itself: the registry, xdg_activation_v1 and one
xdg_activation_token_v1, with no surface or serial (a launcher that has no window).
"""

import os
import socket
import struct
import sys


def string(text):
    data = text.encode() + b"\0"
    return struct.pack("<I", len(data)) + data + b"\0" * (-len(data) % 4)


class Connection:
    def __init__(self, path):
        self.socket = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.socket.settimeout(10)
        self.socket.connect(path)
        self.buffer = b""
        self.next_id = 2  # 1 is wl_display

    def new_id(self):
        self.next_id += 1
        return self.next_id - 1

    def send(self, target, opcode, payload=b""):
        self.socket.sendall(struct.pack("<II", target, ((8 + len(payload)) << 16) | opcode) + payload)

    def events(self):
        while True:
            while len(self.buffer) < 8 or len(self.buffer) < (struct.unpack_from("<I", self.buffer, 4)[0] >> 16):
                chunk = self.socket.recv(4096)
                if not chunk:
                    raise SystemExit("the compositor closed the connection")
                self.buffer += chunk
            target, word = struct.unpack_from("<II", self.buffer)
            size = word >> 16
            body, self.buffer = self.buffer[8:size], self.buffer[size:]
            yield target, word & 0xFFFF, body


def read_string(body, at):
    length = struct.unpack_from("<I", body, at)[0]
    text = body[at + 4:at + 4 + length - 1].decode()
    return text, at + 4 + length + (-length % 4)


def main():
    runtime = os.environ["XDG_RUNTIME_DIR"]
    connection = Connection(os.path.join(runtime, os.environ.get("WAYLAND_DISPLAY", "wayland-0")))
    registry = connection.new_id()
    connection.send(1, 1, struct.pack("<I", registry))  # wl_display.get_registry
    done = connection.new_id()
    connection.send(1, 0, struct.pack("<I", done))  # wl_display.sync
    activation_name = None
    token = None
    for target, opcode, body in connection.events():
        if target == 1 and opcode == 0:  # wl_display.error
            raise SystemExit(f"protocol error: {body!r}")
        if target == registry and opcode == 0:  # wl_registry.global
            name = struct.unpack_from("<I", body)[0]
            interface, _ = read_string(body, 4)
            if interface == "xdg_activation_v1":
                activation_name = name
        elif target == done and activation_name is None:
            raise SystemExit("the compositor offers no xdg_activation_v1")
        elif target == done:
            activation = connection.new_id()
            connection.send(registry, 0, struct.pack("<I", activation_name) + string("xdg_activation_v1")
                            + struct.pack("<II", 1, activation))  # wl_registry.bind
            token = connection.new_id()
            connection.send(activation, 1, struct.pack("<I", token))  # get_activation_token
            connection.send(token, 1, string(sys.argv[1] if len(sys.argv) > 1 else "vantel"))  # set_app_id
            connection.send(token, 3)  # commit
        elif token is not None and target == token and opcode == 0:  # done(token)
            print(read_string(body, 0)[0])
            return


if __name__ == "__main__":
    main()
