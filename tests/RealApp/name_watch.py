#!/usr/bin/python3
"""Hears what a screen reader hears: every accessible name the applications on the bus give
a node, and every node that comes on screen, as it happens (a look at the tree misses a text
that stands for a moment). Prints one line for each whose name holds one of the texts given
as arguments (the name the event brings, else the node's as it is read):
    heard EVENT NAME
and "ready" once the listeners are registered, before which the application must not start.
"""
import sys

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402

needles = sys.argv[1:]
Atspi.init()


def on_event(event):
    try:
        name = event.source.get_name() or ""
    except Exception:
        name = ""
    if event.type.startswith("object:state-changed:showing") and event.detail1 != 1:
        return
    new = event.any_data
    try:
        new = new.get_value() if hasattr(new, "get_value") else new
    except Exception:
        new = None
    for text in (new if isinstance(new, str) else "", name):
        if any(needle in text for needle in needles):
            print("heard", event.type, text.replace("\n", " "), flush=True)
            return


listener = Atspi.EventListener.new(on_event)
for event_type in ("object:property-change:accessible-name", "object:state-changed:showing",
                   "object:text-changed:insert"):
    if not listener.register(event_type):
        print("refused", event_type, flush=True)
        sys.exit(1)
print("ready", flush=True)
GLib.MainLoop().run()
