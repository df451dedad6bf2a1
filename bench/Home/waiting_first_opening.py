#!/usr/bin/python3
"""The Waiting tile's first opening on a large store, with the real binary, as a user opens it:
the launch, Ctrl+Alt+H to Today, then, once the process is quiet, the Waiting tile clicked. It
prints the seconds from the click to the window's title, to the page's first row read from the
accessibility tree, and to the process's quiet (every thread but the one serving the
accessibility tree: the list measures its further rows after the first screen). One round per
invocation: a second launch in the same D-Bus session finds the first one's secret service.

    dbus-run-session -- /usr/bin/python3 bench/Home/waiting_first_opening.py \\
        --store /tmp/million-bench/home-100000-v2.sqlite --waiting-every 3

The store is a bench_home store (bench/Home/HomeBenchmarks.cpp makes them), copied first and
dropped from the page cache. --waiting-every N marks every Nth email without a status waiting in
the copy (the bench store has one waiting email in 150; 3 gives 33,333 at 100,000 emails), each
since a time of its own. --perf records the opening (from just before the click to the quiet).
"""
import argparse
import os
import shutil
import sqlite3
import sys
import time

here = os.path.dirname(os.path.abspath(__file__))
root = os.path.dirname(os.path.dirname(here))
sys.path.insert(0, here)
sys.path.insert(0, os.path.join(root, "tests", "RealApp"))

from home_memory_limit import add_app_arguments, drop_from_page_cache, first_row_holding, settled  # noqa: E402
from realapp import App, Desktop, Paths, free_display, wait_until  # noqa: E402


def mark_waiting(path, every):
    db = sqlite3.connect(path)
    with db:
        db.execute(
            "INSERT INTO email_status (email_reference_id, status, due_on, since, updated_at) "
            "SELECT id, 'waiting', NULL, 1700000000000 + (rowid * 7919 % 100000) * 1000000, 1700000000000 "
            "FROM email_references WHERE rowid % ? = 0 AND id NOT IN (SELECT email_reference_id FROM email_status)",
            (every,))
    count = db.execute("SELECT count(*) FROM email_status WHERE status = 'waiting'").fetchone()[0]
    db.close()
    return count


def one_round(options, number):
    paths = Paths(options.vantel, options.mailsim, options.mailbox)
    desktop = Desktop(paths, f":{free_display(number)}", tray=False, screen="1366x768")
    desktop.__enter__()
    try:
        desktop.seed_defaults({"tobrenz.pref.setup.version": {"type": "integer", "value": 1}})
        os.makedirs(os.path.dirname(desktop.database), exist_ok=True)
        shutil.copyfile(options.store, desktop.database)
        waiting = mark_waiting(desktop.database, options.waiting_every) if options.waiting_every else None
        drop_from_page_cache(desktop.database)
        log = open(os.path.join(desktop.root, "vantel.log"), "ab")
        app = App(desktop, (), process=desktop.spawn("vantel", [options.vantel], stdout=log, stderr=log))
        pid = app.process.pid
        app.wait_window("Vantel", timeout=120)
        # The launch's backup, when the store is new to this home, asks for its key to be kept.
        deadline = time.monotonic() + 30
        while time.monotonic() < deadline:
            if app.find(name="I Saved the Recovery Key"):
                app.press("I Saved the Recovery Key", timeout=10)
                break
            time.sleep(0.5)

        def home_window():
            return next((w for w in app.showing_windows() if w.name not in ("Vantel", None)), None)

        desktop.run(["xdotool", "mousemove", "5", "760", "click", "1"], check=False)
        desktop.run(["xdotool", "key", "ctrl+alt+h"])
        app.wait_window("Today", timeout=120)
        tile = wait_until(lambda: next((n for n in app.find(role="push button", root=home_window())
                                        if (n.name or "").startswith("Waiting")), None), 120, "the Waiting tile")
        shown_name = tile.name
        settled(pid, time.monotonic(), quiet=2.0)
        profiler = None
        if options.perf:
            profiler = desktop.spawn("perf", ["perf", "record", "-F", "999", "-g", "-p", str(pid),
                                              "-o", options.perf])
            time.sleep(1.5)
        asked = time.monotonic()
        app.click_into(tile)
        app.wait_window("Waiting", timeout=180)
        figures = {"tile": shown_name, "waiting_marked": waiting,
                   "to_window_s": time.monotonic() - asked}
        wait_until(lambda: first_row_holding(home_window(), "About the interview round"), 180,
                   "a row of the Waiting page")
        figures["to_row_read_s"] = time.monotonic() - asked
        figures["settled_s"] = settled(pid, asked)
        if profiler:
            desktop.end(profiler, grace=30)
        app.terminate(timeout=20)
        return figures
    finally:
        desktop.close()


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--store", required=True)
    parser.add_argument("--waiting-every", type=int, default=0)
    add_app_arguments(parser, 160)
    parser.add_argument("--perf", help="a perf record of the opening, into this file")
    options = parser.parse_args()
    figures = one_round(options, options.display)
    print(", ".join(f"{key} {value:.3f}" if isinstance(value, float) else f"{key} {value}"
                    for key, value in figures.items()), flush=True)


if __name__ == "__main__":
    main()
