#!/usr/bin/python3
"""Answers for org.a11y.Bus on the session bus it runs on, naming another session's
accessibility bus: the applications of this session then join that one, where a road
already reads its own desktop's applications.

Usage: a11y_bus_relay.py ADDRESS

Prints "ready" once it owns the name; runs until SIGTERM.
"""

import signal
import sys

import gi

gi.require_version("Gio", "2.0")
from gi.repository import Gio, GLib  # noqa: E402

INTERFACE = """
<node>
  <interface name="org.a11y.Bus">
    <method name="GetAddress"><arg type="s" name="address" direction="out"/></method>
  </interface>
  <interface name="org.a11y.Status">
    <property name="IsEnabled" type="b" access="read"/>
    <property name="ScreenReaderEnabled" type="b" access="read"/>
  </interface>
</node>
"""


def main():
    address = sys.argv[1]
    loop = GLib.MainLoop()
    node = Gio.DBusNodeInfo.new_for_xml(INTERFACE)

    def call(connection, sender, path, interface, method, parameters, invocation):
        invocation.return_value(GLib.Variant("(s)", (address,)))

    def get(connection, sender, path, interface, name):
        return GLib.Variant("b", True)

    def acquired(connection, name):
        print("ready", flush=True)

    def bus(connection, name):
        connection.register_object("/org/a11y/bus", node.interfaces[0], call, None, None)
        connection.register_object("/org/a11y/bus", node.interfaces[1], None, get, None)

    Gio.bus_own_name(Gio.BusType.SESSION, "org.a11y.Bus", Gio.BusNameOwnerFlags.NONE, bus, acquired,
                     lambda *_: loop.quit())
    signal.signal(signal.SIGTERM, lambda *_: loop.quit())
    GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, signal.SIGTERM, lambda: (loop.quit(), False)[1])
    loop.run()


if __name__ == "__main__":
    main()
