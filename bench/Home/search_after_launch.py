#!/usr/bin/python3
"""A search typed into Home's search field right after the launch, with the real binary, as a
user types it: the note window shows, and --after seconds later Ctrl+Alt+S takes the keyboard
to Home's search field and the words are typed there; the seconds from the last key to the
row of the one email they find, read from the accessibility tree. --text and --expect type
another text, a common one say, and wait for the title of its newest match among the first rows.

--cache names a search cache built for the store (the file the application keeps beside it,
"<store>.search-cache"): it is copied beside the store, so the launch finds it whole. Without
it the launch builds the cache, and the search answers while the build runs.

Each round starts from a copy of the store whose pages are dropped from the page cache, after
an earlier launch of its own (the store's first backup and what a launch does once), so the
launch measured is an everyday one.

    dbus-run-session -- /usr/bin/python3 bench/Home/search_after_launch.py \\
        --store /tmp/million-bench/home-1000000-v2.sqlite \\
        --cache /tmp/million-bench/home-1000000-v2.sqlite.search-cache --rounds 3

The store is a bench_home store (bench/Home/HomeBenchmarks.cpp makes them). --keep-cache FILE
copies the cache the launch built to FILE when the round ends, for the rounds after.
"""
import argparse
import os
import shutil
import signal
import subprocess
import sys
import time

here = os.path.dirname(os.path.abspath(__file__))
root = os.path.dirname(os.path.dirname(here))
sys.path.insert(0, os.path.join(root, "tests", "RealApp"))
sys.path.insert(0, here)

from home_memory_limit import (Limit, add_app_arguments, cpu_seconds, drop_from_page_cache,  # noqa: E402
                               figures_text, first_row_holding)
from realapp import App, Desktop, Paths, free_display, wait_until  # noqa: E402


def one_round(options, limit, number):
    paths = Paths(options.vantel, options.mailsim, options.mailbox)
    desktop = Desktop(paths, f":{free_display(number)}", tray=False, screen="1366x768")
    desktop.__enter__()
    try:
        desktop.seed_defaults({"tobrenz.pref.setup.version": {"type": "integer", "value": 1}})
        os.makedirs(os.path.dirname(desktop.database), exist_ok=True)
        shutil.copyfile(options.store, desktop.database)
        cache = desktop.database + ".search-cache"
        if options.cache:
            shutil.copyfile(options.cache, cache)
        log = open(os.path.join(desktop.root, "vantel.log"), "ab")
        # The user's earlier launch, left until the process idles.
        first = App(desktop, (), process=desktop.spawn("vantel", [options.vantel], stdout=log, stderr=log))
        first.wait_window("Vantel", timeout=120)
        for _ in range(40):
            if first.find(name="I Saved the Recovery Key"):
                first.press("I Saved the Recovery Key", timeout=10)
            # A build of the search cache is the measured launch's to do.
            if not options.cache and os.path.exists(cache + ".part"):
                break
            spent = cpu_seconds(first.process.pid)
            time.sleep(3)
            if cpu_seconds(first.process.pid) - spent < 0.3:
                break
        first.terminate(timeout=120)
        if not options.cache:
            # The build that launch began (or ended) is the measured launch's to do.
            for suffix in ("", ".part", ".part-wal", ".part-shm", ".part-journal"):
                if os.path.exists(cache + suffix):
                    os.remove(cache + suffix)
        for path in (desktop.database, cache):
            if os.path.exists(path):
                drop_from_page_cache(path)

        wrapper = limit.wrapper(options.vantel, desktop.root)
        app = App(desktop, (), process=desktop.spawn("vantel", [wrapper], stdout=log, stderr=log))
        pid = app.process.pid
        profiler = None
        if options.perf:
            profiler = desktop.spawn("perf", ["perf", "record", "-F", "999", "-g", "-p", str(pid), "-o", options.perf])
        figures = {}
        started = time.monotonic()
        app.wait_window("Vantel", timeout=120)
        shown = time.monotonic()
        figures["launch_to_window_s"] = shown - started
        time.sleep(max(0.0, options.after - (time.monotonic() - shown)))
        desktop.run(["xdotool", "key", "ctrl+alt+s"])

        def home_window():
            return next((w for w in app.showing_windows() if w.name not in ("Vantel", None)), None)

        def field_has_keyboard():
            import pyatspi
            window = home_window()
            for node in app.find(name="Search emails", root=window) if window is not None else []:
                if node.getState().contains(pyatspi.STATE_FOCUSED):
                    return node
            return None
        wait_until(field_has_keyboard, 60, 'the field "Search emails" taking the keyboard')
        figures["window_to_field_s"] = time.monotonic() - shown
        subject = options.expect or f"About the interview round {options.round}"
        text = options.text or f"round {options.round}"
        desktop.run(["xdotool", "type", "--delay", "30", text], timeout=30)
        asked = time.monotonic()
        figures["window_to_typed_s"] = asked - shown
        try:
            wait_until(lambda: first_row_holding(home_window(), subject), options.search_wait,
                       f'the search finding "{subject}"', interval=0.02)
            figures["search_to_row_s"] = time.monotonic() - asked
        except Exception:
            figures["search_to_row_s"] = f"none in {options.search_wait:.0f} s"
        if profiler:
            desktop.end(profiler, grace=30)
        if options.keep_cache:
            # The cache once the launch's build ended, for the next runs.
            wait_until(lambda: os.path.exists(cache) and not os.path.exists(cache + ".part"), 1800,
                       "the launch's search cache", interval=2)
            app.terminate(timeout=120)
            shutil.copyfile(cache, options.keep_cache)
        else:
            app.terminate(timeout=120)
        return figures
    finally:
        desktop.close()


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--store", required=True)
    parser.add_argument("--cache", help="a search cache built for the store, copied beside it")
    parser.add_argument("--keep-cache", help="where to copy the cache the launch built")
    parser.add_argument("--after", type=float, default=1.5, help="seconds from the window to Ctrl+Alt+S")
    parser.add_argument("--perf", help="a perf record of the measured launch, into this file")
    parser.add_argument("--round", type=int, default=777776,
                        help="the number of the email searched for (its title's), below the store's size")
    parser.add_argument("--text", help="the text typed instead (a common word, say), with --expect")
    parser.add_argument("--expect", help="the title on one of the first rows the --text finds")
    parser.add_argument("--limit-mib", type=int, default=0)
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--search-wait", type=float, default=60, help="seconds to wait for the search's row")
    add_app_arguments(parser, 150)
    parser.add_argument("--number", type=int, default=1, help=argparse.SUPPRESS)
    options = parser.parse_args()
    signal.signal(signal.SIGTERM, lambda number, frame: sys.exit(1))
    if options.rounds > 1:
        # Each round in a process of its own: the accessibility client stays bound to the
        # first desktop's bus. A display of its own each round: the last one's may still close.
        for round_number in range(options.rounds):
            arguments = [a for a in sys.argv[1:]]
            arguments += ["--rounds", "1", "--display", str(options.display + 3 * round_number),
                          "--number", str(round_number + 1)]
            subprocess.run([sys.executable, os.path.abspath(__file__), *arguments], check=False)
        return
    limit = Limit(options.limit_mib)
    try:
        figures = one_round(options, limit, options.display)
        print(f"round {options.number} (cache {'built' if options.cache else 'building'}): " +
              figures_text(figures),
              flush=True)
    finally:
        limit.close()


if __name__ == "__main__":
    main()
