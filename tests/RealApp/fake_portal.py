#!/usr/bin/python3
"""The desktop portal's Settings interface on the session bus, for the real-binary test.

Answers Read and ReadOne for "org.freedesktop.appearance" "color-scheme" and emits
SettingChanged when a line "color-scheme N" arrives on standard input. Prints "ready"
once it owns org.freedesktop.portal.Desktop.

With --shortcuts=MODE it offers GlobalShortcuts too: CreateSession, BindShortcuts and
ListShortcuts answer through a Request's Response. MODE says what BindShortcuts does:
"kde" (as KDE's portal does when its shortcut service binds nothing: success, each id
answered with an empty trigger), "bind" (success, each id holding its preferred
trigger) or "refuse" (1, cancelled). What is bound is held for later sessions and
ListShortcuts answers it. Each BindShortcuts is printed as "bound" and a JSON list of [id,
preferred trigger, description], each ListShortcuts as "listed"; a line "activate ID
[TOKEN]" emits Activated for that id (with the activation token, if one is given) on the
last session made.
"""

import json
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
  <interface name="org.freedesktop.portal.GlobalShortcuts">
    <method name="CreateSession"><arg type="a{sv}" direction="in"/><arg type="o" direction="out"/></method>
    <method name="BindShortcuts"><arg type="o" direction="in"/><arg type="a(sa{sv})" direction="in"/>
      <arg type="s" direction="in"/><arg type="a{sv}" direction="in"/><arg type="o" direction="out"/></method>
    <method name="ListShortcuts"><arg type="o" direction="in"/><arg type="a{sv}" direction="in"/>
      <arg type="o" direction="out"/></method>
    <signal name="Activated"><arg type="o"/><arg type="s"/><arg type="t"/><arg type="a{sv}"/></signal>
    <property name="version" type="u" access="read"/>
  </interface>
</node>
"""
PATH = "/org/freedesktop/portal/desktop"
arguments = [a for a in sys.argv[1:] if not a.startswith("--")]
shortcuts = next((a.split("=", 1)[1] if "=" in a else "bind" for a in sys.argv[1:] if a.startswith("--shortcuts")),
                 None)
settings = {("org.freedesktop.appearance", "color-scheme"): int(arguments[0]) if arguments else 0}
connection = None
sessions = []  # the sessions made, newest last
held = {}  # id -> (description, trigger) the desktop holds


def handle(sender, kind, token):
    return f"{PATH}/{kind}/{sender[1:].replace('.', '_')}/{token}"


def respond(request, response, results):
    # After the method's reply, as a portal answers once the user has decided.
    def emit():
        connection.emit_signal(None, request, "org.freedesktop.portal.Request", "Response",
                               GLib.Variant("(ua{sv})", (response, results)))
        connection.flush_sync(None)
        return False
    GLib.timeout_add(50, emit)


def shortcut_call(conn, sender, method, parameters, invocation):
    if method == "CreateSession":
        (options,) = parameters.unpack()
        request = handle(sender, "request", options.get("handle_token", "t"))
        session = handle(sender, "session", options.get("session_handle_token", "s"))
        invocation.return_value(GLib.Variant("(o)", (request,)))
        respond(request, 0, {"session_handle": GLib.Variant("o", session)})
    elif method == "BindShortcuts":
        session, bound, parent, options = parameters.unpack()
        request = handle(sender, "request", options.get("handle_token", "t"))
        invocation.return_value(GLib.Variant("(o)", (request,)))
        print("bound " + json.dumps([[i, p.get("preferred_trigger"), p.get("description")] for i, p in bound]),
              flush=True)
        if shortcuts == "refuse":
            respond(request, 1, {})
            return
        sessions.append(session)
        for i, p in bound:
            held[i] = (p.get("description", ""), p.get("preferred_trigger", "") if shortcuts == "bind" else "")
        respond(request, 0, {"shortcuts": held_shortcuts()})
    elif method == "ListShortcuts":
        session, options = parameters.unpack()
        request = handle(sender, "request", options.get("handle_token", "t"))
        invocation.return_value(GLib.Variant("(o)", (request,)))
        sessions.append(session)
        print("listed", flush=True)
        respond(request, 0, {"shortcuts": held_shortcuts()})


def held_shortcuts():
    return GLib.Variant("a(sa{sv})", [
        (i, {"description": GLib.Variant("s", d), "trigger_description": GLib.Variant("s", t)})
        for i, (d, t) in held.items()])


def call(conn, sender, path, interface, method, parameters, invocation):
    if interface == "org.freedesktop.portal.GlobalShortcuts":
        shortcut_call(conn, sender, method, parameters, invocation)
        return
    group, key = parameters.unpack()
    if (group, key) not in settings:
        invocation.return_dbus_error("org.freedesktop.portal.Error.NotFound", "no such setting")
        return
    value = GLib.Variant("u", settings[(group, key)])
    # Read answers a variant inside a variant; ReadOne one.
    inner = GLib.Variant("v", value) if method == "Read" else value
    invocation.return_value(GLib.Variant("(v)", (inner,)))


def get_property(conn, sender, path, interface, name):
    return GLib.Variant("u", 1 if interface == "org.freedesktop.portal.GlobalShortcuts" else 2)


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
    elif words and words[0] == "activate" and len(words) in (2, 3) and sessions:
        options = {"activation_token": GLib.Variant("s", words[2])} if len(words) == 3 else {}
        connection.emit_signal(None, PATH, "org.freedesktop.portal.GlobalShortcuts", "Activated",
                               GLib.Variant("(osta{sv})", (sessions[-1], words[1], 0, options)))
        connection.flush_sync(None)
        print("activated", flush=True)
    return True


def acquired(conn, name):
    print("ready", flush=True)


def bus_acquired(conn, name):
    global connection
    connection = conn
    node = Gio.DBusNodeInfo.new_for_xml(XML)
    conn.register_object(PATH, node.interfaces[0], call, get_property, None)
    if shortcuts:
        conn.register_object(PATH, node.interfaces[1], call, get_property, None)


loop = GLib.MainLoop()
Gio.bus_own_name(Gio.BusType.SESSION, "org.freedesktop.portal.Desktop", Gio.BusNameOwnerFlags.NONE,
                 bus_acquired, acquired, lambda *a: loop.quit())
GLib.io_add_watch(GLib.IOChannel.unix_new(sys.stdin.fileno()), GLib.IO_IN | GLib.IO_HUP, line_arrived)
loop.run()
