#!/usr/bin/python3
"""The desktop portal's Settings interface on the session bus, for the real-binary test.

Answers Read and ReadOne for "org.freedesktop.appearance" "color-scheme" and emits
SettingChanged when a line "color-scheme N" arrives on standard input. Prints "ready"
once it owns org.freedesktop.portal.Desktop.
"""

import sys

from gi.repository import Gio, GLib

XML = """
<node>
  <interface name="org.freedesktop.portal.Settings">
    <method name="Read"><arg type="s" direction="in"/><arg type="s" direction="in"/>
      <arg type="v" direction="out"/></method>
    <method name="ReadOne"><arg type="s" direction="in"/><arg type="s" direction="in"/>
      <arg type="v" direction="out"/></method>
    <signal name="SettingChanged"><arg type="s"/><arg type="s"/><arg type="v"/></signal>
    <property name="version" type="u" access="read"/>
  </interface>
</node>
"""
PATH = "/org/freedesktop/portal/desktop"
settings = {("org.freedesktop.appearance", "color-scheme"): int(sys.argv[1]) if len(sys.argv) > 1 else 0}
connection = None


def call(conn, sender, path, interface, method, parameters, invocation):
    group, key = parameters.unpack()
    if (group, key) not in settings:
        invocation.return_dbus_error("org.freedesktop.portal.Error.NotFound", "no such setting")
        return
    value = GLib.Variant("u", settings[(group, key)])
    # Read answers a variant inside a variant; ReadOne one.
    inner = GLib.Variant("v", value) if method == "Read" else value
    invocation.return_value(GLib.Variant("(v)", (inner,)))


def get_property(conn, sender, path, interface, name):
    return GLib.Variant("u", 2)


def line_arrived(channel, condition):
    line = channel.readline()
    if not line:
        loop.quit()
        return False
    words = line.split()
    if len(words) == 2 and words[0] == "color-scheme":
        settings[("org.freedesktop.appearance", "color-scheme")] = int(words[1])
        connection.emit_signal(None, PATH, "org.freedesktop.portal.Settings", "SettingChanged",
                               GLib.Variant("(ssv)", ("org.freedesktop.appearance", "color-scheme",
                                                      GLib.Variant("u", int(words[1])))))
        connection.flush_sync(None)
        print("changed", flush=True)
    return True


def acquired(conn, name):
    print("ready", flush=True)


def bus_acquired(conn, name):
    global connection
    connection = conn
    node = Gio.DBusNodeInfo.new_for_xml(XML)
    conn.register_object(PATH, node.interfaces[0], call, get_property, None)


loop = GLib.MainLoop()
Gio.bus_own_name(Gio.BusType.SESSION, "org.freedesktop.portal.Desktop", Gio.BusNameOwnerFlags.NONE,
                 bus_acquired, acquired, lambda *a: loop.quit())
GLib.io_add_watch(GLib.IOChannel.unix_new(sys.stdin.fileno()), GLib.IO_IN | GLib.IO_HUP, line_arrived)
loop.run()
