#!/usr/bin/python3
"""Clicks at a point of a wlroots compositor's layout with a virtual pointer, as a user's
mouse would: wayland_pointer.py X Y WIDTH HEIGHT [BUTTON], WIDTH and HEIGHT the layout's
extent. A headless compositor has no pointer of its own; this one is the seat's while it runs.

Speaks the Wayland wire protocol itself: the registry, zwlr_virtual_pointer_manager_v1 and
one zwlr_virtual_pointer_v1 on the default seat.
"""

import os
import struct
import sys
import time

from wayland_token import Connection, read_string, string

BTN_LEFT = 0x110


def main():
    x, y, width, height = (int(value) for value in sys.argv[1:5])
    button = int(sys.argv[5], 0) if len(sys.argv) > 5 else BTN_LEFT
    runtime = os.environ["XDG_RUNTIME_DIR"]
    connection = Connection(os.path.join(runtime, os.environ.get("WAYLAND_DISPLAY", "wayland-0")))
    events = connection.events()

    def roundtrip():
        done = connection.new_id()
        connection.send(1, 0, struct.pack("<I", done))  # wl_display.sync
        for target, opcode, body in events:
            if target == 1 and opcode == 0:  # wl_display.error
                raise SystemExit(f"protocol error: {body!r}")
            if target == done:
                return
            yield target, opcode, body

    registry = connection.new_id()
    connection.send(1, 1, struct.pack("<I", registry))  # wl_display.get_registry
    manager_name = None
    for target, opcode, body in roundtrip():
        if target == registry and opcode == 0:  # wl_registry.global
            name = struct.unpack_from("<I", body)[0]
            if read_string(body, 4)[0] == "zwlr_virtual_pointer_manager_v1":
                manager_name = name
    if manager_name is None:
        raise SystemExit("the compositor offers no zwlr_virtual_pointer_manager_v1")
    manager = connection.new_id()
    connection.send(registry, 0, struct.pack("<I", manager_name) + string("zwlr_virtual_pointer_manager_v1")
                    + struct.pack("<II", 1, manager))  # wl_registry.bind
    pointer = connection.new_id()
    connection.send(manager, 0, struct.pack("<II", 0, pointer))  # create_virtual_pointer, default seat
    for _ in roundtrip():
        pass
    started = time.monotonic()

    def now():
        return int((time.monotonic() - started) * 1000) & 0xFFFFFFFF

    def move(to_x, to_y):
        connection.send(pointer, 1, struct.pack("<IIIII", now(), to_x, to_y, width, height))  # motion_absolute
        connection.send(pointer, 4)  # frame

    # The new pointer is announced to every client first; one that binds it late would miss
    # the pointer's entry, so it enters once more, a pixel over, before the click.
    move(max(x - 1, 0), y)
    for _ in roundtrip():
        pass
    time.sleep(float(os.environ.get("VANTEL_POINTER_SETTLE", "0.5")))
    move(x, y)
    for _ in roundtrip():
        pass
    for state in (1, 0):  # pressed, released
        connection.send(pointer, 2, struct.pack("<III", now(), button, state))  # button
        connection.send(pointer, 4)  # frame
        for _ in roundtrip():
            pass
    connection.send(pointer, 8)  # destroy
    for _ in roundtrip():
        pass


if __name__ == "__main__":
    main()
