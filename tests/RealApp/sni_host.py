#!/usr/bin/python3
"""A panel's tray for the real-binary test: the StatusNotifierWatcher and one host on the
session bus. Prints "ready" once it owns org.kde.StatusNotifierWatcher, then answers one
JSON line for each command line on standard input:

  items              the registered items
  icon               the first item's IconName and its IconPixmap images (ARGB, base64)
  token TOKEN        the item handed an activation token for what it opens next, as
                     Plasma does before a click (ProvideXdgActivationToken)
  activate X Y       a left click on the item at X, Y (the item's Activate)
  menu               the labels of the item's exported menu, top level
  click LABEL        the menu entry of that label chosen, as the panel's menu does
"""

import base64
import json
import sys
import threading

from gi.repository import Gio, GLib

XML = """
<node>
  <interface name="org.kde.StatusNotifierWatcher">
    <method name="RegisterStatusNotifierItem"><arg type="s" direction="in"/></method>
    <method name="RegisterStatusNotifierHost"><arg type="s" direction="in"/></method>
    <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
    <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
    <property name="ProtocolVersion" type="i" access="read"/>
    <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
    <signal name="StatusNotifierItemUnregistered"><arg type="s"/></signal>
    <signal name="StatusNotifierHostRegistered"/>
  </interface>
</node>
"""
PATH = "/StatusNotifierWatcher"
items = []
connection = None


def call(conn, sender, path, interface, method, parameters, invocation):
    if method == "RegisterStatusNotifierItem":
        (service,) = parameters.unpack()
        # An item names its bus name, or only its path (then the caller's name counts).
        entry = service if not service.startswith("/") else sender + service
        if entry not in items:
            items.append(entry)
            conn.emit_signal(None, PATH, "org.kde.StatusNotifierWatcher", "StatusNotifierItemRegistered",
                             GLib.Variant("(s)", (entry,)))
    invocation.return_value(None)


def get_property(conn, sender, path, interface, name):
    if name == "RegisteredStatusNotifierItems":
        return GLib.Variant("as", items)
    if name == "IsStatusNotifierHostRegistered":
        return GLib.Variant("b", True)
    return GLib.Variant("i", 0)


def item_address():
    if not items:
        return None, None
    entry = items[0]
    if "/" in entry:
        name, path = entry.split("/", 1)
        return name, "/" + path
    return entry, "/StatusNotifierItem"


def item_call(interface, method, arguments, path=None):
    name, item_path = item_address()
    if name is None:
        raise RuntimeError("no item registered")
    return connection.call_sync(name, path or item_path, interface, method, arguments, None,
                                Gio.DBusCallFlags.NONE, 5000, None)


def item_property(key):
    value = item_call("org.freedesktop.DBus.Properties", "Get",
                      GLib.Variant("(ss)", ("org.kde.StatusNotifierItem", key)))
    return value.unpack()[0]


def labels(layout):
    _, properties, children = layout
    found = []
    for child in children:
        identifier, child_properties, _ = child
        if child_properties.get("visible", True) is False or child_properties.get("type") == "separator":
            continue
        found.append((identifier, child_properties.get("label", "").replace("_", "")))
    return found


def menu_entries():
    menu = item_property("Menu")
    name, _ = item_address()
    reply = connection.call_sync(name, menu, "com.canonical.dbusmenu", "AboutToShow", GLib.Variant("(i)", (0,)),
                                 None, Gio.DBusCallFlags.NONE, 5000, None)
    reply = connection.call_sync(name, menu, "com.canonical.dbusmenu", "GetLayout",
                                 GLib.Variant("(iias)", (0, 1, [])), None, Gio.DBusCallFlags.NONE, 5000, None)
    return menu, labels(reply.unpack()[1])


def answer(line):
    words = line.split(" ", 1)
    command = words[0]
    if command == "items":
        return items
    if command == "icon":
        pixmaps = [{"width": w, "height": h, "argb": base64.b64encode(bytes(data)).decode()}
                   for w, h, data in item_property("IconPixmap")]
        return {"name": item_property("IconName"), "pixmaps": pixmaps}
    if command == "token":
        item_call("org.kde.StatusNotifierItem", "ProvideXdgActivationToken", GLib.Variant("(s)", (words[1],)))
        return True
    if command == "activate":
        x, y = (int(v) for v in words[1].split())
        item_call("org.kde.StatusNotifierItem", "Activate", GLib.Variant("(ii)", (x, y)))
        return True
    if command == "menu":
        return [label for _, label in menu_entries()[1]]
    if command == "click":
        menu, entries = menu_entries()
        for identifier, label in entries:
            if label == words[1]:
                name, _ = item_address()
                connection.call_sync(name, menu, "com.canonical.dbusmenu", "Event",
                                     GLib.Variant("(isvu)", (identifier, "clicked", GLib.Variant("i", 0), 0)),
                                     None, Gio.DBusCallFlags.NONE, 5000, None)
                return True
        return False
    return None


def commands():
    """Standard input, read on a thread of its own: the item asks the watcher's properties
    while it answers our calls, so the main loop must keep serving them meanwhile."""
    for line in sys.stdin:
        try:
            result = {"ok": answer(line.strip())}
        except Exception as error:  # said to the test, which judges it
            result = {"error": str(error)}
        print(json.dumps(result), flush=True)
    GLib.idle_add(loop.quit)


def bus_acquired(conn, name):
    global connection
    connection = conn
    node = Gio.DBusNodeInfo.new_for_xml(XML)
    conn.register_object(PATH, node.interfaces[0], call, get_property, None)


loop = GLib.MainLoop()
Gio.bus_own_name(Gio.BusType.SESSION, "org.kde.StatusNotifierWatcher", Gio.BusNameOwnerFlags.NONE,
                 bus_acquired, lambda *a: print("ready", flush=True), lambda *a: loop.quit())
threading.Thread(target=commands, daemon=True).start()
loop.run()
