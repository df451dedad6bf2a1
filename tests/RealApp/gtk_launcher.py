#!/usr/bin/python3
"""A small GTK 3 program that starts another from its desktop entry, as a GTK launcher
(a dock, a file manager) does: with the display's launch context, which asks the
compositor for an activation token and hands it on. GTK 3 hands it on as
DESKTOP_STARTUP_ID only.

Arguments: the window's title and the desktop entry's path. Prints "ready" once its
window is shown; a line "launch" on standard input launches the entry and prints
"launched" with the startup id GLib passed ("none" without one).
"""

import sys

import gi

gi.require_version("Gtk", "3.0")
gi.require_version("Gdk", "3.0")
from gi.repository import Gio, GLib, Gtk  # noqa: E402

title, entry = sys.argv[1], sys.argv[2]
window = Gtk.Window(title=title)
window.set_default_size(420, 240)
window.add(Gtk.Label(label="Another program"))
window.connect("destroy", Gtk.main_quit)


def shown(*_):
    print("ready", flush=True)
    return False


def launch():
    info = Gio.DesktopAppInfo.new_from_filename(entry)
    context = window.get_display().get_app_launch_context()
    context.set_timestamp(Gtk.get_current_event_time())
    startup = []
    context.connect("launched", lambda _, __, data: startup.append(data.lookup_value("startup-notification-id")))
    try:
        info.launch([], context)
    except GLib.Error as error:
        print("failed", error.message, flush=True)
        return
    value = startup[0].get_string() if startup and startup[0] is not None else "none"
    print("launched", value, flush=True)


def command(channel, condition):
    line = sys.stdin.readline()
    if not line:
        Gtk.main_quit()
        return False
    if line.strip() == "launch":
        launch()
    return True


window.connect("map-event", shown)
GLib.io_add_watch(GLib.IOChannel.unix_new(sys.stdin.fileno()), GLib.IO_IN | GLib.IO_HUP, command)
window.show_all()
Gtk.main()
