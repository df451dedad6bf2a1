#!/usr/bin/python3
"""Home over a large store with the real binary, optionally inside a memory cgroup (v1), as a
user opens it: the launch to the note window, Ctrl+Alt+H to Today, a recent company of the
sidebar to its emails, the Waiting tile to its page's first row, the Companies tile to its
page, every other page kind from the sidebar (Pinned, a list, a tag, a saved view and the four smart
lists), each to its first row, or to the process's quiet for a page with none; then a search
typed into Home's search field to the row it finds, then a minute left idle with Home open;
then the built-in tracker's page to its first row, and a minute idle again.

Each round starts from a copy of the store whose pages are dropped from the page cache, so
the limit meets the store's file as a cold start does. Per round it prints the seconds of each
step (to the row read from the accessibility tree), the resident peak of vantel (VmHWM) and its
resident memory after the idle minute, and, in a cgroup, the group's peak (page cache
included) and how often it hit the limit. A step's settled time counts every thread's CPU
but the one serving the accessibility tree: the store's worker threads do a page's reads.

    dbus-run-session -- /usr/bin/python3 bench/Home/home_memory_limit.py \\
        --store /tmp/million-bench/home-1000000-v2.sqlite --limit-mib 512 --rounds 3

The store is a bench_home store (bench/Home/HomeBenchmarks.cpp makes them); a cgroup wants
root. --limit-mib 0 runs without a limit.
"""
import argparse
import glob
import os
import re
import shutil
import signal
import sys
import threading
import time

here = os.path.dirname(os.path.abspath(__file__))
root = os.path.dirname(os.path.dirname(here))
sys.path.insert(0, os.path.join(root, "tests", "RealApp"))

from realapp import App, Desktop, Paths, free_display, wait_until  # noqa: E402


def memory_cgroup_of_this_process():
    with open("/proc/self/cgroup", encoding="utf-8") as file:
        for line in file:
            _, controllers, path = line.rstrip("\n").split(":", 2)
            if "memory" in controllers.split(","):
                return "/sys/fs/cgroup/memory" + path
    raise SystemExit("no memory cgroup (v1) for this process")


class Limit:
    """A child memory cgroup of this process's own, with its limit; gone again at close."""

    def __init__(self, mib):
        self.path = None
        if mib <= 0:
            return
        self.path = os.path.join(memory_cgroup_of_this_process(), f"vantel-home-{os.getpid()}")
        os.mkdir(self.path)
        self.write("memory.limit_in_bytes", mib << 20)
        if os.path.exists(os.path.join(self.path, "memory.memsw.limit_in_bytes")):
            self.write("memory.memsw.limit_in_bytes", mib << 20)

    def write(self, name, value):
        with open(os.path.join(self.path, name), "w", encoding="ascii") as file:
            file.write(str(value))

    def read(self, name):
        with open(os.path.join(self.path, name), encoding="ascii") as file:
            return int(file.read().split()[0])

    def wrapper(self, program, folder):
        """A script in `folder` that runs `program` in the group: it joins before anything of it runs."""
        path = os.path.join(folder, "vantel-in-limit")
        with open(path, "w", encoding="utf-8") as file:
            file.write("#!/bin/sh\n")
            if self.path:
                file.write(f"echo $$ > {self.path}/cgroup.procs\n")
            file.write(f'exec {os.path.abspath(program)} "$@"\n')
        os.chmod(path, 0o755)
        return path

    def reset_peak(self):
        if self.path:
            self.write("memory.max_usage_in_bytes", 0)

    def close(self):
        if self.path:
            for _ in range(50):
                try:
                    os.rmdir(self.path)
                    return
                except OSError:
                    time.sleep(0.1)


def status_kb(pid, field):
    try:
        with open(f"/proc/{pid}/status", encoding="ascii") as file:
            for line in file:
                if line.startswith(field + ":"):
                    return int(line.split()[1])
    except OSError:
        pass
    return 0


def cpu_seconds(pid):
    try:
        with open(f"/proc/{pid}/stat", encoding="ascii") as file:
            fields = file.read().rsplit(")", 1)[1].split()
        return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")
    except OSError:
        return 0.0


def app_cpu(pid):
    """CPU seconds of every thread of the process (the window's and the stores') but the bus
    connection's, which serves the accessibility tree's reader: reading 10,000 rows back costs
    that thread seconds that are the reader's, not the page's."""
    total = 0.0
    for task in glob.glob(f"/proc/{pid}/task/*"):
        try:
            with open(os.path.join(task, "comm"), encoding="utf-8") as file:
                if file.read().strip() == "QDBusConnection":
                    continue
            with open(os.path.join(task, "stat"), encoding="ascii") as file:
                fields = file.read().rsplit(")", 1)[1].split()
            total += (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")
        except OSError:
            continue
    return total


def settled(pid, since, quiet=0.3, timeout=300):
    """Seconds from `since` until the app's threads (app_cpu) last worked before a quiet
    spell. A thread waiting on the disk is working too: in a memory limit a refresh reading
    the store spends most of its time so, with little CPU."""
    last_busy = time.monotonic()
    spent = app_cpu(pid)
    while time.monotonic() - since < timeout:
        time.sleep(0.05)
        now = app_cpu(pid)
        if now - spent > 0.01 or waiting_on_disk(pid):
            last_busy = time.monotonic()
        spent = now
        if time.monotonic() - last_busy >= quiet:
            break
    return last_busy - since


class StepWatch:
    """While a step runs: how much the app read from the disk, how often one of its threads
    waited on the disk, its CPU, and what the whole machine read meanwhile (another process's
    reads slow every cold read of ours): telling a slow step's cause apart."""

    def __init__(self, pid):
        self.pid = pid
        self.samples = self.waiting = 0
        self.stop = threading.Event()
        self.start = (read_bytes(pid), app_cpu(pid), disk_sectors_read())
        self.thread = threading.Thread(target=self.sample, daemon=True)
        self.thread.start()

    def sample(self):
        while not self.stop.is_set():
            self.samples += 1
            self.waiting += waiting_on_disk(self.pid)
            time.sleep(0.05)

    def end(self, figures, step):
        self.stop.set()
        self.thread.join()
        read, cpu, sectors = self.start
        figures[f"{step}_app_read_mb"] = (read_bytes(self.pid) - read) / 2**20
        figures[f"{step}_app_cpu_s"] = app_cpu(self.pid) - cpu
        figures[f"{step}_disk_wait_share"] = self.waiting / max(1, self.samples)
        figures[f"{step}_machine_read_mb"] = (disk_sectors_read() - sectors) * 512 / 2**20


def log_entries(database, after):
    """The store's change log past `after`: its last entry and the tables written, "source×count"."""
    import sqlite3
    try:
        connection = sqlite3.connect(f"file:{database}?mode=ro", uri=True, timeout=5)
        try:
            last = connection.execute("SELECT coalesce(max(seq), 0) FROM change_log").fetchone()[0]
            written = connection.execute("SELECT source, count(*) FROM change_log WHERE seq > ? GROUP BY 1",
                                         (after,)).fetchall()
        finally:
            connection.close()
    except Exception as error:  # the log is a clue, never the round's end
        return after, f"unread: {error}"
    return last, " ".join(f"{source}x{count}" for source, count in written) or "none"


def waiting_on_disk(pid):
    """Whether a thread of the process waits on the disk (state D) at this moment."""
    for task in glob.glob(f"/proc/{pid}/task/*/stat"):
        try:
            with open(task, encoding="ascii") as file:
                if file.read().rsplit(")", 1)[1].split()[0] == "D":
                    return True
        except OSError:
            continue
    return False


def read_bytes(pid):
    try:
        with open(f"/proc/{pid}/io", encoding="ascii") as file:
            for line in file:
                if line.startswith("read_bytes:"):
                    return int(line.split()[1])
    except OSError:
        pass
    return 0


def disk_sectors_read():
    total = 0
    with open("/proc/diskstats", encoding="ascii") as file:
        for line in file:
            fields = line.split()
            if re.fullmatch(r"(sd|vd|xvd)[a-z]+|nvme\d+n\d+", fields[2]):
                total += int(fields[5])
    return total


def drop_from_page_cache(path):
    fd = os.open(path, os.O_RDONLY)
    try:
        os.fsync(fd)
        os.posix_fadvise(fd, 0, 0, os.POSIX_FADV_DONTNEED)
    finally:
        os.close(fd)


def first_row_holding(window, text):
    """A list on screen one of whose first rows holds the text, read without walking its other
    rows: the bus's calls for thousands of rows would cost more than the page."""
    import pyatspi
    stack = [window] if window is not None else []
    while stack:
        node = stack.pop()
        try:
            if node is not window and not node.getState().contains(pyatspi.STATE_SHOWING):
                continue
            role, count = node.getRoleName(), node.childCount
            if role in ("list", "table", "tree"):
                for index in range(min(count, 10)):
                    if text in (node.getChildAtIndex(index).name or ""):
                        return node
                if count > 10:
                    continue
            stack.extend(c for c in (node.getChildAtIndex(i) for i in range(count)) if c is not None)
        except Exception:
            continue
    return None


def one_round(options, limit, number):
    paths = Paths(options.vantel, options.mailsim, options.mailbox)
    desktop = Desktop(paths, f":{free_display(number)}", tray=False, screen="1366x768")
    desktop.__enter__()
    try:
        # Every place of the sidebar shown, as Edit Sidebar stores it with all of them on: the
        # two smart lists it hides by default have pages to open too.
        desktop.seed_defaults({"tobrenz.pref.setup.version": {"type": "integer", "value": 1},
                               "homeHiddenPlaces": {"type": "string", "value": ""}})
        os.makedirs(os.path.dirname(desktop.database), exist_ok=True)
        shutil.copyfile(options.store, desktop.database)
        drop_from_page_cache(desktop.database)
        wrapper = limit.wrapper(options.vantel, desktop.root)
        log = open(os.path.join(desktop.root, "vantel.log"), "ab")
        if options.first_launch:
            # The user's earlier launch: the store's migration and its first automatic backup,
            # outside the limit, so the launch measured is an everyday one.
            first = App(desktop, (), process=desktop.spawn("vantel", [options.vantel], stdout=log, stderr=log))
            first.wait_window("Vantel", timeout=120)
            # Its first backup, when one comes, and what follows, until the process idles.
            backups = os.path.join(desktop.env["XDG_DATA_HOME"], "Vantel", "Backups")
            deadline = time.monotonic() + options.first_launch_wait
            while time.monotonic() < deadline and not glob.glob(os.path.join(backups, "*.tobrenzbackup")):
                time.sleep(1)
            for _ in range(40):
                if first.find(name="I Saved the Recovery Key"):
                    first.press("I Saved the Recovery Key", timeout=10)
                spent = cpu_seconds(first.process.pid)
                time.sleep(3)
                if cpu_seconds(first.process.pid) - spent < 0.3:
                    break
            first.terminate(timeout=60)
            drop_from_page_cache(desktop.database)
        limit.reset_peak()
        started = time.monotonic()
        app = App(desktop, (), process=desktop.spawn("vantel", [wrapper], stdout=log, stderr=log))
        pid = app.process.pid
        profiler = None
        if options.perf:
            profiler = desktop.spawn("perf", ["perf", "record", "-F", "499", "-g", "-p", str(pid), "-o", options.perf])
        peak = {"rss": 0, "anon": 0, "file": 0, "at": 0.0, "step": "launch"}
        stop = threading.Event()

        def sample():
            while not stop.is_set():
                rss = status_kb(pid, "VmRSS")
                if rss > peak["rss"]:
                    peak.update(rss=rss, anon=status_kb(pid, "RssAnon"), file=status_kb(pid, "RssFile"),
                                at=time.monotonic() - started, during=peak["step"])
                time.sleep(0.05)
        sampler = threading.Thread(target=sample, daemon=True)
        sampler.start()

        figures = {}
        app.wait_window("Vantel", timeout=120)
        figures["launch_to_window_s"] = time.monotonic() - started
        logged, _ = log_entries(desktop.database, 0)
        # A store grown since the last backup is backed up at launch, and the key asked for.
        deadline = time.monotonic() + options.backup_wait
        while time.monotonic() < deadline:
            if app.find(name="I Saved the Recovery Key"):
                app.press("I Saved the Recovery Key", timeout=10)
                break
            time.sleep(0.5)

        def home_window():
            return next((w for w in app.showing_windows() if w.name not in ("Vantel", None)), None)

        def row_holding(text):
            window = home_window()
            if window is None:
                return None
            return next((n for n in app.find(role="list item", root=window) if text in (n.name or "")), None)

        def first_row_shown(text):
            return first_row_holding(home_window(), text)

        def open_tile(title, step):
            # A sidebar tile clicked once the process is quiet, to its page's window; the
            # moment of the click.
            tile = wait_until(lambda: next((n for n in app.find(role="push button", root=home_window())
                                            if (n.name or "").startswith(title)), None), 120, f"the {title} tile")
            settled(pid, time.monotonic())
            peak["step"] = step
            clicked = time.monotonic()
            app.click_into(tile)
            app.wait_window(title, timeout=180)
            return clicked

        desktop.run(["xdotool", "mousemove", "5", "760", "click", "1"], check=False)
        peak["step"] = "home"
        asked = time.monotonic()
        desktop.run(["xdotool", "key", "ctrl+alt+h"])
        app.wait_window("Today", timeout=120)
        figures["home_to_today_s"] = time.monotonic() - asked
        figures["home_settled_s"] = settled(pid, asked)
        figures["home_rss_mb"] = status_kb(pid, "VmRSS") / 1024

        # A company of the sidebar's recent five, to its emails, then the Companies page (the
        # page lists every company: its rows are not read back, as a reader walking 100,000
        # rows through the accessibility tree costs minutes and the application's memory).
        def sidebar_company():
            for role in ("table cell", "list item", "tree item"):
                for node in app.find(role=role, root=home_window()):
                    if (node.name or "").startswith("Company "):
                        return node
            return None

        company = wait_until(sidebar_company, 120, "a recent company in the sidebar")
        name = company.name.split(",")[0]
        settled(pid, time.monotonic())
        peak["step"] = "company"
        clicked_at, figures["company_log_since_window"] = log_entries(desktop.database, logged)
        watch = StepWatch(pid)
        asked = time.monotonic()
        app.click_into(company)
        app.wait_window(name, timeout=180)
        figures["company_to_window_s"] = time.monotonic() - asked
        try:
            wait_until(lambda: row_holding("About the interview round"), 180, f"the emails of {name}")
        except Exception:
            shown = [n.name for n in app.find(role="list item", root=home_window())][:20]
            raise SystemExit(f"no email row of {name}; rows shown: {shown}")
        figures["company_to_row_read_s"] = time.monotonic() - asked
        watch.end(figures, "company")
        _, figures["company_log_during"] = log_entries(desktop.database, clicked_at)
        figures["company_rss_mb"] = status_kb(pid, "VmRSS") / 1024

        # The Waiting tile to the page's first row: the page reads the followed emails whole
        # the first time it opens.
        asked = open_tile("Waiting", "waiting")
        wait_until(lambda: first_row_shown("About the interview round"), 180, "a row of the Waiting page")
        figures["waiting_to_row_read_s"] = time.monotonic() - asked

        asked = open_tile("Companies", "companies")
        figures["companies_to_window_s"] = time.monotonic() - asked
        figures["companies_settled_s"] = settled(pid, asked)
        figures["companies_rss_mb"] = status_kb(pid, "VmRSS") / 1024

        # Every other page kind, from its sidebar row, to its first row; a page that lists no
        # email (none of the store's noted emails is untagged) to the process's quiet.
        def sidebar_row(title):
            for role in ("table cell", "list item", "tree item", "push button"):
                for node in app.find(role=role, root=home_window()):
                    if (node.name or "") == title or (node.name or "").startswith(title + ","):
                        return node
            return None

        # The sidebar scrolled as a user scrolls it, with the wheel over its list, to a row
        # below its fold: the pointer rests where the list's first row met was (the tiles
        # above the list do not scroll).
        wheel_at = []

        def scrolled_to(title):
            import pyatspi
            for _ in range(30):
                row = sidebar_row(title)
                if row is not None:
                    if not wheel_at and row.getRoleName() != "push button":
                        x, y, width, height = row.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
                        wheel_at.extend((x + width // 2, y + height // 2))
                    return row
                if wheel_at:
                    desktop.move_pointer(*wheel_at)
                    desktop.run(["xdotool", "click", "5"])
                time.sleep(0.3)
            return None

        # In the sidebar's order, top to bottom.
        for title, step, row_text in (("Pinned", "pinned", "About the interview round"),
                                      ("Later", "list", "About the interview round"),
                                      ("Hot rounds", "view", "About the interview round"),
                                      ("Open Checklist Items", "checklist", "About the interview round"),
                                      ("Noted but Not Tagged", "untagged", None),
                                      ("No Reply in 7 Days", "quiet", "About the interview round"),
                                      ("Weekly Review", "weekly", "About the interview round"),
                                      ("Hot", "tag", "About the interview round")):
            row = scrolled_to(title)
            if row is None:
                figures[f"{step}_to_row_read_s"] = "no sidebar row"
                continue
            settled(pid, time.monotonic())
            peak["step"] = step
            watch = StepWatch(pid)
            asked = time.monotonic()
            app.click_into(row)
            app.wait_window(title, timeout=180)
            if row_text:
                wait_until(lambda: first_row_shown(row_text), 180, f"a row of {title}")
                figures[f"{step}_to_row_read_s"] = time.monotonic() - asked
                watch.end(figures, step)
            else:
                figures[f"{step}_settled_s"] = settled(pid, asked)
                watch.stop.set()
        figures["rss_peak_with_pages_mb"] = status_kb(pid, "VmHWM") / 1024

        # The launch's first search, typed into Home's search field: the seconds from the last
        # key to the row of the one email it finds.
        field = wait_until(lambda: (app.find(name="Search emails", root=home_window()) or [None])[0], 60,
                           'the field "Search emails"')
        settled(pid, time.monotonic())
        peak["step"] = "search"
        app.click_into(field)
        subject = "About the interview round 777776"
        desktop.run(["xdotool", "type", "--delay", "30", "round 777776"], timeout=30)
        asked = time.monotonic()

        def found():
            window = home_window()
            return window is not None and any(re.search(re.escape(subject) + r"\b", n.name or "")
                                              for n in app.find(role="list item", root=window))
        # A store whose search cache is not built yet may answer later than the wait: the
        # round goes on, and the search's figure says so.
        try:
            wait_until(found, options.search_wait, f'the search finding "{subject}"')
            figures["search_to_row_s"] = time.monotonic() - asked
        except Exception:
            figures["search_to_row_s"] = f"none in {options.search_wait:.0f} s"
        figures["search_rss_mb"] = status_kb(pid, "VmRSS") / 1024
        figures["rss_peak_mb"] = max(peak["rss"], status_kb(pid, "VmHWM")) / 1024
        # The sampled peak's heap and file pages, and the step it came in.
        figures["peak_anon_mb"] = peak["anon"] / 1024
        figures["peak_file_mb"] = peak["file"] / 1024
        figures["peak_at_s"] = peak["at"]
        figures["peak_during"] = peak.get("during", "launch")
        figures["cpu_to_here_s"] = cpu_seconds(pid)
        time.sleep(options.idle)
        figures["rss_idle_mb"] = status_kb(pid, "VmRSS") / 1024
        figures["idle_anon_mb"] = status_kb(pid, "RssAnon") / 1024
        figures["idle_file_mb"] = status_kb(pid, "RssFile") / 1024
        figures["cpu_total_s"] = cpu_seconds(pid)

        # Then the built-in tracker's page, whose items are read when it first shows, and what
        # Home holds once it has (after as long idle again).
        # The row is found before the clock starts: the walk to it is the reader's, not the page's.
        sidebar_row = wait_until(lambda: (app.find(name="Applications", root=home_window()) or [None])[0], 60,
                                 'the sidebar row "Applications"')
        settled(pid, time.monotonic())
        peak["step"] = "tracker"
        asked = time.monotonic()
        app.click_into(sidebar_row)
        wait_until(lambda: first_row_shown("Engineer"), 180, "a row of the Applications page")
        figures["tracker_to_row_read_s"] = time.monotonic() - asked
        figures["tracker_rss_mb"] = status_kb(pid, "VmRSS") / 1024
        time.sleep(options.idle)
        figures["rss_idle_after_tracker_mb"] = status_kb(pid, "VmRSS") / 1024
        figures["idle_after_tracker_anon_mb"] = status_kb(pid, "RssAnon") / 1024
        figures["idle_after_tracker_file_mb"] = status_kb(pid, "RssFile") / 1024
        figures["rss_peak_with_tracker_mb"] = status_kb(pid, "VmHWM") / 1024

        if limit.path:
            figures["cgroup_peak_mb"] = limit.read("memory.max_usage_in_bytes") / 2**20
            figures["cgroup_failcnt"] = limit.read("memory.failcnt")
        stop.set()
        if profiler:
            desktop.end(profiler, grace=30)
        app.terminate(timeout=20)
        return figures
    finally:
        desktop.close()


def add_app_arguments(parser, display):
    """The binaries, the mailbox and the display every Home script runs the app with."""
    parser.add_argument("--vantel", default=os.path.join(root, "build/release/src/App/vantel"))
    parser.add_argument("--mailsim", default=os.path.join(root, "build/release/tools/mailsim/vantel-mailsim"))
    parser.add_argument("--mailbox", default=os.path.join(root, "tests/Fixtures/Mail/mailbox.json"))
    parser.add_argument("--display", type=int, default=display)


def figures_text(figures):
    return ", ".join(f"{k} {v:.2f}" if isinstance(v, float) else f"{k} {v}" for k, v in figures.items())


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--store", required=True)
    parser.add_argument("--limit-mib", type=int, default=512)
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--idle", type=float, default=60, help="seconds left idle with Home open")
    parser.add_argument("--backup-wait", type=float, default=20,
                        help="seconds to wait for the recovery key's question after the launch")
    parser.add_argument("--no-first-launch", dest="first_launch", action="store_false",
                        help="measure the store's first launch (its migration and first backup) instead")
    parser.add_argument("--first-launch-wait", type=float, default=120,
                        help="seconds the earlier launch waits for its first backup")
    parser.add_argument("--search-wait", type=float, default=180, help="seconds to wait for the search's row")
    add_app_arguments(parser, 140)
    parser.add_argument("--perf", help="a perf record of the measured launch, into this file")
    options = parser.parse_args()
    # Ended from outside: through the desktop's teardown, so nothing of it is left running.
    signal.signal(signal.SIGTERM, lambda number, frame: sys.exit(1))
    limit = Limit(options.limit_mib)
    try:
        for round_number in range(options.rounds):
            figures = one_round(options, limit, options.display)
            print(f"round {round_number + 1} (limit {options.limit_mib or 'none'} MiB): " +
                  figures_text(figures),
                  flush=True)
    finally:
        limit.close()


if __name__ == "__main__":
    main()
