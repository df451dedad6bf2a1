#!/usr/bin/python3
"""Reads one application's whole accessibility tree in a loop, as a screen reader does.

Usage: tree_reader.py [--quick] [--no-probe] PID [SECONDS]

Every pass walks from the application down and asks each node what a screen reader asks:
its name, description, role, states, attributes, relations and their targets, parent and
index in it, its children one by one, its text, actions, value and place on screen; then
the child one past the last, as a reader whose count went stale asks (--no-probe: never).
--quick asks only names, roles, states and children, for more passes a second. The
client's cache is off, so every question reaches the application. Events the application
sends (children, states, names, text, focus) are listened to, and the sources of the
newest are read between two nodes, as a screen reader follows the focus. Objects that go
away between two questions are passed over: only the application's own end stops the
reader.

Runs until SIGTERM or SIGINT (or SECONDS), then prints one line of JSON with the passes,
nodes and events read, and exits 0. Run it on the session bus of the application.
"""

import collections
import json
import os
import signal
import sys
import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402

EVENTS = (
    "object:children-changed",
    "object:state-changed",
    "object:property-change",
    "object:text-changed",
    "object:text-caret-moved",
    "object:selection-changed",
    "object:visible-data-changed",
    "object:active-descendant-changed",
    "window:activate",
    "window:create",
    "window:destroy",
    "focus:",
)

counts = {"passes": 0, "nodes": 0, "events": 0, "errors": 0}
stopping = False
probe = True  # --no-probe: never ask for a child past the last
quick = False  # --quick: only names, roles, states and children, for more passes a second


def stop(*_):
    global stopping
    stopping = True


# The sources of the newest events, read after each pump: a burst of events (a page
# rebuilt) is read as a screen reader reads it, its latest ones, not one by one.
sources = collections.deque(maxlen=8)


def pump():
    """Hands the events that have arrived to the listener, without waiting, then reads
    their sources."""
    context = GLib.MainContext.default()
    while context.pending():
        context.iteration(False)
    while sources:
        source = sources.popleft()
        ask(source.get_name)
        ask(source.get_role)
        if quick:
            continue
        ask(source.get_state_set)
        ask(source.get_index_in_parent)
        parent = ask(source.get_parent)
        if parent is not None:
            ask(parent.get_child_count)


def ask(call, *arguments):
    try:
        return call(*arguments)
    except Exception:
        counts["errors"] += 1
        return None


def read(node):
    """What a screen reader asks a node, apart from its children."""
    counts["nodes"] += 1
    ask(node.get_name)
    ask(node.get_role)
    ask(node.get_state_set)
    if quick:
        return
    ask(node.get_description)
    ask(node.get_role_name)
    ask(node.get_attributes)
    ask(node.get_index_in_parent)
    parent = ask(node.get_parent)
    if parent is not None:
        ask(parent.get_name)
    relations = ask(node.get_relation_set) or []
    for relation in relations:
        for index in range(ask(relation.get_n_targets) or 0):
            target = ask(relation.get_target, index)
            if target is not None:
                ask(target.get_name)
                ask(target.get_role)
    # The interfaces' calls, made on the node itself (it implements each it names).
    interfaces = ask(node.get_interfaces) or []
    if "Text" in interfaces:
        count = ask(node.get_character_count) or 0
        ask(Atspi.Text.get_text, node, 0, min(count, 2000))
        ask(node.get_caret_offset)
    if "Action" in interfaces:
        for index in range(ask(node.get_n_actions) or 0):
            ask(node.get_localized_name, index)
    if "Value" in interfaces:
        ask(node.get_current_value)
    if "Component" in interfaces:
        ask(node.get_extents, Atspi.CoordType.SCREEN)


def walk(root):
    stack = [root]
    while stack and not stopping:
        node = stack.pop()
        read(node)
        count = ask(node.get_child_count) or 0
        for index in range(min(count, 500)):
            child = ask(node.get_child_at_index, index)
            if child is not None:
                stack.append(child)
        # One past the end, as a reader whose count went stale asks while the node loses a
        # child (a scroll bar that hides as a page is replaced).
        if probe:
            ask(node.get_child_at_index, count)
        pump()


def application(pid):
    desktop = Atspi.get_desktop(0)
    for index in range(desktop.get_child_count()):
        child = ask(desktop.get_child_at_index, index)
        if child is not None and ask(child.get_process_id) == pid:
            return child
    return None


def alive(pid):
    try:
        os.kill(pid, 0)
    except ProcessLookupError:
        return False
    except PermissionError:
        pass
    return True


def main():
    global quick, probe
    arguments = sys.argv[1:]
    if "--no-probe" in arguments:
        arguments.remove("--no-probe")
        probe = False
    if "--quick" in arguments:
        arguments.remove("--quick")
        quick = True
    pid = int(arguments[0])
    seconds = float(arguments[1]) if len(arguments) > 1 else None
    signal.signal(signal.SIGTERM, stop)
    signal.signal(signal.SIGINT, stop)
    Atspi.init()

    def heard(event):
        counts["events"] += 1
        if event.source is not None:
            sources.append(event.source)

    listener = Atspi.EventListener.new(heard)
    for kind in EVENTS:
        ask(listener.register, kind)
    started = time.monotonic()
    root = None
    while not stopping and alive(pid):
        if seconds is not None and time.monotonic() - started > seconds:
            break
        if root is None:
            root = application(pid)
            if root is None:
                pump()
                time.sleep(0.2)
                continue
            ask(root.set_cache_mask, Atspi.Cache.NONE)
        walk(root)
        counts["passes"] += 1
        ask(root.clear_cache)
    print(json.dumps(counts), flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
