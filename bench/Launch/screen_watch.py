#!/usr/bin/python3
"""What a user of a screen reader would see, timed: bench_launch's eyes on the application.

Reads commands on stdin, one a line, and answers each on stdout once it holds:
    note PID TEXT         the note editor ("Private note") of process PID holds TEXT
    focus PID NAME        the node named NAME in process PID has the keyboard
    shows PID TITLE TEXT  a node on screen in PID's window TITLE is named or reads TEXT
(fields separated by tabs). The answer is "seen NANOSECONDS HOW" (CLOCK_MONOTONIC, the
bench's steady clock, at the moment it was seen; HOW says whether an event or a look at
the tree saw it), or "timeout" after two minutes. "ready" is printed once the listeners are
registered, before which the application must not start: Qt learns at start which events
someone listens to.
"""
import sys
import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402

LIMIT_NS = 120 * 1_000_000_000
LOOK_MS = 5
WALK_NS = 100_000_000

Atspi.init()
waiting = []  # dicts: kind, pid, args, deadline
recent = []  # (ns, pid, kind, text or name) of events before a command named their process


def answer(line):
    sys.stdout.write(line + "\n")
    sys.stdout.flush()


def value_of(any_data):
    try:
        return any_data.get_value() if hasattr(any_data, "get_value") else any_data
    except Exception:
        return None


def pid_of(node):
    try:
        return node.get_process_id()
    except Exception:
        return None


def text_of(node):
    try:
        return Atspi.Text.get_text(node, 0, -1) or ""
    except Exception:
        return ""


def name_of(node):
    try:
        return node.get_name() or ""
    except Exception:
        return ""


def showing(node):
    try:
        return node.get_state_set().contains(Atspi.StateType.SHOWING)
    except Exception:
        return False


def application(pid):
    desktop = Atspi.get_desktop(0)
    for index in range(desktop.get_child_count()):
        try:
            child = desktop.get_child_at_index(index)
        except Exception:
            continue
        if child is not None and pid_of(child) == pid:
            return child
    return None


def walk(root, found):
    """The first showing node below root for which found(node) holds, depth first, never
    reading a hidden node's subtree (another page, a closed menu, rows scrolled away)."""
    stack = [root]
    while stack:
        node = stack.pop()
        if node is not root and not showing(node):
            continue
        if found(node):
            return node
        try:
            count = node.get_child_count()
        except Exception:
            continue
        children = []
        for index in range(count):
            try:
                child = node.get_child_at_index(index)
            except Exception:
                child = None
            if child is not None:
                children.append(child)
        stack.extend(reversed(children))
    return None


def matches(wait, kind, pid, text):
    if wait["pid"] != pid or wait["kind"] != kind:
        return False
    if kind == "note":
        return wait["args"][0] in text
    if kind == "focus":
        return text == wait["args"][0]
    return False


def settle(wait, ns, how):
    waiting.remove(wait)
    answer(f"seen {ns} {how}")


def on_event(event):
    ns = time.monotonic_ns()
    source = event.source
    pid = pid_of(source)
    if event.type.startswith("object:text-changed"):
        if name_of(source) != "Private note":
            return
        text = value_of(event.any_data)
        text = text if isinstance(text, str) else ""
        # The inserted span or, where it was cut, the whole text as the editor now holds it.
        for candidate in (text, None):
            if candidate is None:
                candidate = text_of(source)
            for wait in list(waiting):
                if matches(wait, "note", pid, candidate):
                    settle(wait, ns, "event")
                    return
            recent.append((ns, pid, "note", candidate))
    elif event.type.startswith("object:state-changed:focused") and event.detail1 == 1:
        name = name_of(source)
        for wait in list(waiting):
            if matches(wait, "focus", pid, name):
                settle(wait, ns, "event")
                return
        recent.append((ns, pid, "focus", name))
    del recent[:-200]


def look(wait):
    """Whether the tree shows what the wait is for now."""
    app = application(wait["pid"])
    if app is None:
        return False
    kind, args = wait["kind"], wait["args"]
    if kind == "note":
        # The editor, found once by a walk, is then read alone every look: one call into the
        # application, so it can be read every few milliseconds without slowing it.
        editor = wait.get("editor")
        if editor is None:
            editor = wait["editor"] = walk(app, lambda n: name_of(n) == "Private note")
            wait["found"] = time.monotonic_ns()
        if editor is not None and args[0] in text_of(editor):
            return True
        # An editor made again would never change: walk again now and then.
        if editor is not None and time.monotonic_ns() - wait["found"] > 5 * WALK_NS:
            wait["editor"] = None
        return False
    if kind == "focus":
        return walk(app, lambda n: name_of(n) == args[0] and
                    n.get_state_set().contains(Atspi.StateType.FOCUSED)) is not None
    title, text = args
    for index in range(app.get_child_count()):
        window = app.get_child_at_index(index)
        if window is None or name_of(window) != title or not showing(window):
            continue
        if walk(window, lambda n: text in name_of(n) or text in text_of(n)) is not None:
            return True
    return False


def settle_look(wait, ns):
    if wait in waiting:
        settle(wait, ns, "tree")
    return False


def on_look():
    for wait in list(waiting):
        ns = time.monotonic_ns()
        if "looked" in wait or ns < wait.get("next", 0):
            continue
        # A walk of the tree waits a while before the next; a read of the found editor not.
        wait["next"] = ns + (0 if wait.get("editor") is not None else WALK_NS)
        try:
            seen = look(wait)
        except Exception:
            seen = False
        if seen:
            # The look's answer overtakes events the bus already holds: those run first, and
            # one that saw it earlier answers with its own time.
            wait["looked"] = ns
            GLib.idle_add(settle_look, wait, ns)
        elif ns > wait["deadline"]:
            waiting.remove(wait)
            answer("timeout")
    return True


def on_command(channel, condition):
    line = sys.stdin.readline()
    if not line:
        loop.quit()
        return False
    fields = line.rstrip("\n").split("\t")
    if len(fields) < 3 or fields[0] not in ("note", "focus", "shows") or not fields[1].isdigit():
        answer("refused " + line.strip())
        return True
    wait = {"kind": fields[0], "pid": int(fields[1]), "args": fields[2:],
            "deadline": time.monotonic_ns() + LIMIT_NS}
    waiting.append(wait)
    # An event of this process may have come before its command.
    for ns, pid, kind, text in list(recent):
        if matches(wait, kind, pid, text):
            settle(wait, ns, "event")
            break
    return True


listener = Atspi.EventListener.new(on_event)
for event_type in ("object:text-changed:insert", "object:state-changed:focused"):
    if not listener.register(event_type):
        answer("refused listener " + event_type)
        sys.exit(1)
loop = GLib.MainLoop()
GLib.io_add_watch(sys.stdin, GLib.IO_IN | GLib.IO_HUP, on_command)
GLib.timeout_add(LOOK_MS, on_look)
answer("ready")
loop.run()
