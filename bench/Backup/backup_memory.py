#!/usr/bin/python3
"""The launch's automatic backup over a large store, with the real binary, as a user meets it:
per size, the store's first launch (its key and first backup, outside any limit), then pairs of
launches in one run: one after the store changed, which backs it up, and the same launch once
nothing changed, which writes none. Each launch is followed from its spawn until its backup is
on disk (or, without one, as long as the other took) and the process has idled; per launch it
prints the heap's peak (RssAnon, sampled every 50 ms), the resident peak (VmHWM), the seconds
to the backup and the backup's size. The difference of the two peaks is what the backup costs.

With --limit-mib the launch that backs up runs in a memory cgroup (v1) of that limit, and
the round passes when the backup is written and the app is still running afterwards.

With --restore each round restores the store's automatic backup as a user does instead: the
first launch writes it and shows the recovery key; the next launch (in the limit, when one is
given) opens Backup & Export with Ctrl+Alt+B, Restore…, types the backup's path into the file
panel, the recovery key into the unlock sheet and Return, then Restore on the choice sheet
(merge, the default), and waits for "Backup restored". It prints the heap (RssAnon) just
before Restore… as the baseline, its peak until the summary shows, the seconds from Restore…
to the summary, and whether the app is still running; the round passes when it restored and
lived.

    /usr/bin/python3 bench/Backup/backup_memory.py --emails 50000 100000 200000
    /usr/bin/python3 bench/Backup/backup_memory.py --emails 100000 200000 --limit-mib 512 --rounds 3
    /usr/bin/python3 bench/Backup/backup_memory.py --emails 100000 200000 --limit-mib 512 --rounds 3 --restore

Each desktop runs in a process of its own on a private session bus (dbus-run-session).

Stores are made once per size, like bench_home's (a company a tenth of the emails, an item
per 25, a note on every twentieth, tags, statuses and reminders), and kept under
/tmp/backup-bench (VANTEL_BACKUP_BENCH_STORES). A cgroup wants root.
"""
import argparse
import glob
import json
import os
import random
import shutil
import signal
import sqlite3
import subprocess
import sys
import threading
import time
import uuid

here = os.path.dirname(os.path.abspath(__file__))
root = os.path.dirname(os.path.dirname(here))
sys.path.insert(0, os.path.join(root, "tests", "RealApp"))
sys.path.insert(0, os.path.join(root, "bench", "Home"))

from home_memory_limit import Limit, cpu_seconds, drop_from_page_cache, status_kb  # noqa: E402
from realapp import BACKUP_KEY_ATTRIBUTES, App, Desktop, Paths, free_display, keyring_schema, wait_until  # noqa: E402


def fill(path, emails):
    """The rows of bench_home's store of this many emails."""
    rng = random.Random(7)
    db = sqlite3.connect(path)
    try:
        with db:
            threads = [str(uuid.UUID(int=rng.getrandbits(128), version=4)).upper() for _ in range(emails // 10)]
            items = [str(uuid.UUID(int=rng.getrandbits(128), version=4)).upper() for _ in range(emails // 25)]
            db.executemany("INSERT INTO threads (id, name, company_key, domain, created_at, updated_at) "
                           "VALUES (?, ?, ?, ?, 0, 0)",
                           ((t, f"Company {i}", f"company{i}.com", f"company{i}.com") for i, t in enumerate(threads)))
            db.executemany("INSERT INTO applications (id, company_key, company_name, role, role_key, stage, created_at,"
                           " updated_at) VALUES (?, ?, ?, 'Engineer', 'engineer', 'applied', 0, ?)",
                           ((t, f"company{i}.com", f"Company {i}", i) for i, t in enumerate(items)))
            tag = str(uuid.uuid4()).upper()
            db.execute("INSERT INTO tags (id, name, name_key, created_at, updated_at) VALUES (?, 'Hot', 'hot', 0, 0)",
                       (tag,))
            for e in range(emails):
                reference = str(uuid.UUID(int=rng.getrandbits(128), version=4)).upper()
                date = 1_700_000_000_000 + rng.randrange(10_000_000) * 1000
                touched = 1_700_000_000_000 + rng.randrange(10_000_000) * 1000
                db.execute("INSERT INTO email_references (id, account_key, message_id, identity_method, created_at,"
                           " updated_at) VALUES (?, 'acct', ?, 'rfc_message_id', 0, 0)",
                           (reference, f"mail-{e}@example.com"))
                db.execute("INSERT INTO email_labels (email_reference_id, title, sender_key, mail_date, updated_at)"
                           " VALUES (?, ?, ?, ?, 0)",
                           (reference, f"About the interview round {e}", f"{e % 50:064d}", date))
                db.execute("INSERT INTO thread_items (email_reference_id, thread_id, source, added_at) "
                           "VALUES (?, ?, 'auto', 0)", (reference, threads[e % len(threads)]))
                if e % 5 == 0:
                    db.execute("INSERT INTO application_emails (email_reference_id, application_id, stage, mail_date,"
                               " source, added_at) VALUES (?, ?, 'applied', ?, 'auto', 0)",
                               (reference, items[(e // 5) % len(items)], date))
                if e % 10 == 0:
                    db.execute("INSERT INTO email_tags (email_reference_id, tag_id, added_at) VALUES (?, ?, 0)",
                               (reference, tag))
                if e % 20 == 0:
                    content = ("Called them back\n- [ ] send the portfolio\n- [x] thank" if e % 60 == 0
                               else f"Called them back about round {e}")
                    db.execute("INSERT INTO notes (id, email_reference_id, content, created_at, updated_at) "
                               "VALUES (?, ?, ?, 0, ?)", (str(uuid.uuid4()).upper(), reference, content, touched))
                if e % 50 == 0:
                    db.execute("INSERT INTO email_status (email_reference_id, status, due_on, since, updated_at) "
                               "VALUES (?, ?, ?, ?, 0)",
                               (reference, ("open", "waiting", "done")[(e // 50) % 3],
                                "2024-03-01" if e % 150 == 0 else None, touched))
                if e % 70 == 0:
                    db.execute("INSERT INTO email_reminders (email_reference_id, remind_at, updated_at) "
                               "VALUES (?, ?, 0)", (reference, touched // 1000))
    finally:
        db.close()


def store_path(emails):
    folder = os.environ.get("VANTEL_BACKUP_BENCH_STORES", "/tmp/backup-bench")
    os.makedirs(folder, exist_ok=True)
    return os.path.join(folder, f"backup-{emails}.sqlite")


def make_store(options, emails):
    """The kept store of this size: vantel makes the empty store, then the rows go in."""
    path = store_path(emails)
    desktop = make_desktop(options, options.display)
    try:
        app = spawn(desktop, options.vantel)
        app.wait_window("Vantel", timeout=120)
        app.terminate(timeout=60)
        making = f"{path}.making-{os.getpid()}"
        shutil.copyfile(desktop.database, making)
    finally:
        desktop.close()
    fill(making, emails)
    os.rename(making, path)


def spawn(desktop, program):
    log = open(os.path.join(desktop.root, "vantel.log"), "ab")
    return App(desktop, (), process=desktop.spawn("vantel", [program], stdout=log, stderr=log))


def make_desktop(options, number):
    desktop = Desktop(Paths(options.vantel, options.mailsim, options.mailbox), f":{free_display(number)}",
                      tray=False, screen="1366x768")
    desktop.__enter__()
    desktop.seed_defaults({"tobrenz.pref.setup.version": {"type": "integer", "value": 1}})
    return desktop


def backups_in(desktop):
    return sorted(glob.glob(os.path.join(desktop.env["XDG_DATA_HOME"], "Vantel", "Backups", "*.tobrenzbackup")))


def idle(pid, quiet=3.0, timeout=300):
    """Until the process used under a tenth of a core for `quiet` seconds, or ended."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        spent = cpu_seconds(pid)
        time.sleep(quiet)
        if not os.path.exists(f"/proc/{pid}") or cpu_seconds(pid) - spent < quiet / 10:
            return


def follow(desktop, options, wrapper, expect_backup, at_least=0.0):
    """One launch from its spawn to its backup (when one is expected, else `at_least` seconds)
    and its idling: its figures, and whether it is still running at the end."""
    before = len(backups_in(desktop))
    started = time.monotonic()
    app = spawn(desktop, wrapper)
    pid = app.process.pid
    peak = {"anon": 0}
    stop = threading.Event()

    def sample():
        while not stop.is_set():
            peak["anon"] = max(peak["anon"], status_kb(pid, "RssAnon"))
            time.sleep(0.05)
    sampler = threading.Thread(target=sample, daemon=True)
    sampler.start()
    figures = {}
    deadline = started + options.backup_wait
    written = None
    while time.monotonic() < deadline and app.process.poll() is None:
        if expect_backup and len(backups_in(desktop)) > before:
            written = time.monotonic() - started
            break
        if not expect_backup and time.monotonic() - started >= at_least:
            break
        time.sleep(0.1)
    if app.process.poll() is None:
        idle(pid)
    stop.set()
    sampler.join()
    alive = app.process.poll() is None
    figures["heap_peak_mb"] = peak["anon"] / 1024
    figures["rss_peak_mb"] = status_kb(pid, "VmHWM") / 1024
    if expect_backup:
        figures["backup_s"] = written if written is not None else -1
        figures["backup_mb"] = os.path.getsize(backups_in(desktop)[-1]) / 2**20 if written is not None else 0
    figures["alive"] = alive
    figures["span_s"] = time.monotonic() - started
    if alive:
        app.terminate(timeout=60)
    return figures, written is not None, alive


def one_round(options, emails, limit, number):
    store = store_path(emails)
    desktop = make_desktop(options, number)
    try:
        os.makedirs(os.path.dirname(desktop.database), exist_ok=True)
        shutil.copyfile(store, desktop.database)
        # The user's first launch: the key made and the first backup written, outside the limit.
        first = spawn(desktop, options.vantel)
        first.wait_window("Vantel", timeout=120)
        deadline = time.monotonic() + options.backup_wait
        while time.monotonic() < deadline and not backups_in(desktop):
            time.sleep(0.5)
        if first.find(name="I Saved the Recovery Key"):
            first.press("I Saved the Recovery Key", timeout=10)
        idle(first.process.pid)
        first.terminate(timeout=60)

        wrapper = limit.wrapper(options.vantel, desktop.root)

        # The store changed since its backup (as after any edit): this launch backs it up.
        time.sleep(1.1)
        os.utime(desktop.database)
        drop_from_page_cache(desktop.database)
        limit.reset_peak()
        backed_up, written, alive = follow(desktop, options, wrapper, expect_backup=True)
        if limit.path:
            backed_up["cgroup_peak_mb"] = limit.read("memory.max_usage_in_bytes") / 2**20
        # Nothing changed since: the same launch writes no backup.
        drop_from_page_cache(desktop.database)
        plain, _, _ = follow(desktop, options, wrapper, expect_backup=False, at_least=backed_up["span_s"])
        return backed_up, plain, written and alive
    except Exception:
        with open(os.path.join(desktop.root, "vantel.log"), "rb") as file:
            print(file.read()[-3000:].decode("utf-8", "replace"), file=sys.stderr)
        raise
    finally:
        desktop.close()


def restore_round(options, emails, limit, number):
    """The automatic backup of a fresh copy of the store restored through the Backup window."""
    from real_app_test import choose_in_panel, fill, key_press
    store = store_path(emails)
    desktop = make_desktop(options, number)
    try:
        os.makedirs(os.path.dirname(desktop.database), exist_ok=True)
        shutil.copyfile(store, desktop.database)
        # The user's first launch: the first backup written with the key in the keyring, which
        # the user saved from the key's sheet.
        first = spawn(desktop, options.vantel)
        first.wait_window("Vantel", timeout=120)
        wait_until(lambda: backups_in(desktop), options.backup_wait, "the first automatic backup")
        if first.find(name="I Saved the Recovery Key"):
            first.press("I Saved the Recovery Key", timeout=10)
        Secret, schema = keyring_schema()
        key = wait_until(lambda: Secret.password_lookup_sync(schema, BACKUP_KEY_ATTRIBUTES, None), 30,
                         "the recovery key in the keyring")
        idle(first.process.pid)
        first.terminate(timeout=60)
        backup = backups_in(desktop)[-1]

        drop_from_page_cache(desktop.database)
        drop_from_page_cache(backup)
        app = spawn(desktop, limit.wrapper(options.vantel, desktop.root))
        pid = app.process.pid
        app.wait_window("Vantel", timeout=120)
        idle(pid)
        key_press(desktop, app, ["ctrl+alt+b"], "Vantel")
        app.wait_window("Backup & Export", timeout=60)
        idle(pid)
        figures = {"heap_before_mb": status_kb(pid, "RssAnon") / 1024}
        limit.reset_peak()
        peak = {"anon": 0}
        stop = threading.Event()

        def sample():
            while not stop.is_set():
                peak["anon"] = max(peak["anon"], status_kb(pid, "RssAnon"))
                time.sleep(0.05)
        sampler = threading.Thread(target=sample, daemon=True)
        sampler.start()
        started = time.monotonic()
        restored = False
        try:
            app.press("Restore…", window="Backup & Export", timeout=30)
            choose_in_panel(desktop, app, "Choose a Vantel Backup", backup)
            app.wait_window("Restore from Backup", timeout=120)
            fill(desktop, app, "Passphrase or recovery key", key)
            desktop.run(["xdotool", "key", "Return"])
            app.wait_window("Restore this backup?", timeout=options.backup_wait)
            app.press("Restore", window="Restore this backup?", timeout=30)
            app.wait_text("Backup restored", timeout=options.backup_wait)
            restored = True
            figures["restore_s"] = time.monotonic() - started
            idle(pid)
        except Exception as error:  # a kill ends the road wherever it was
            figures["stopped_at"] = str(error).splitlines()[0][:120]
        stop.set()
        sampler.join()
        alive = app.process.poll() is None
        figures["heap_peak_mb"] = peak["anon"] / 1024
        figures["heap_over_baseline_mb"] = figures["heap_peak_mb"] - figures["heap_before_mb"]
        if limit.path:
            figures["cgroup_peak_mb"] = limit.read("memory.max_usage_in_bytes") / 2**20
            figures["cgroup_failcnt"] = limit.read("memory.failcnt")
        figures["alive"] = alive
        if alive:
            app.terminate(timeout=60)
        return figures, restored and alive
    except Exception:
        with open(os.path.join(desktop.root, "vantel.log"), "rb") as file:
            print(file.read()[-3000:].decode("utf-8", "replace"), file=sys.stderr)
        raise
    finally:
        desktop.close()


def shown(figures):
    return ", ".join(f"{k} {v:.2f}" if isinstance(v, float) else f"{k} {v}" for k, v in figures.items())


def child(options, *arguments):
    """This script again, on a session bus of its own: one desktop a process, as the roads run."""
    command = ["dbus-run-session", f"--config-file={os.path.join(root, 'tests', 'private-session-bus.conf')}", "--",
               sys.executable, os.path.abspath(__file__), "--vantel", options.vantel, "--mailsim", options.mailsim,
               "--mailbox", options.mailbox, "--display", str(options.display), "--limit-mib", str(options.limit_mib),
               "--backup-wait", str(options.backup_wait), *(["--restore"] if options.restore else []), *arguments]
    done = subprocess.run(command, stdout=subprocess.PIPE, text=True, check=False)
    if done.returncode != 0:
        raise SystemExit(f"{' '.join(arguments)} ended with {done.returncode}")
    return done.stdout.strip().splitlines()[-1] if done.stdout.strip() else ""


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--emails", type=int, nargs="+", default=[50_000, 100_000, 200_000])
    parser.add_argument("--limit-mib", type=int, default=0)
    parser.add_argument("--rounds", type=int, default=1)
    parser.add_argument("--backup-wait", type=float, default=240, help="seconds a launch waits for its backup")
    parser.add_argument("--vantel", default=os.path.join(root, "build/release/src/App/vantel"))
    parser.add_argument("--mailsim", default=os.path.join(root, "build/release/tools/mailsim/vantel-mailsim"))
    parser.add_argument("--mailbox", default=os.path.join(root, "tests/Fixtures/Mail/mailbox.json"))
    parser.add_argument("--display", type=int, default=160)
    parser.add_argument("--restore", action="store_true", help="restore the automatic backup instead")
    parser.add_argument("--make-store", type=int, help=argparse.SUPPRESS)
    parser.add_argument("--one-round", type=int, help=argparse.SUPPRESS)
    options = parser.parse_args()
    signal.signal(signal.SIGTERM, lambda number, frame: sys.exit(1))
    if options.make_store:
        make_store(options, options.make_store)
        return
    if options.one_round and options.restore:
        limit = Limit(options.limit_mib)
        try:
            figures, ok = restore_round(options, options.one_round, limit, options.display)
        finally:
            limit.close()
        print(json.dumps({"restore": figures, "ok": ok}), flush=True)
        return
    if options.one_round:
        limit = Limit(options.limit_mib)
        try:
            backed_up, plain, ok = one_round(options, options.one_round, limit, options.display)
        finally:
            limit.close()
        print(json.dumps({"with": backed_up, "without": plain, "ok": ok}), flush=True)
        return

    failed = 0
    for emails in options.emails:
        if not os.path.exists(store_path(emails)):
            child(options, "--make-store", str(emails))
        passed = 0
        for round_number in range(options.rounds):
            figures = json.loads(child(options, "--one-round", str(emails)))
            passed += figures["ok"]
            if options.restore:
                print(f"{emails} emails, round {round_number + 1} (limit {options.limit_mib or 'none'} MiB): "
                      f"restore: {shown(figures['restore'])}", flush=True)
                continue
            backed_up, plain = figures["with"], figures["without"]
            print(f"{emails} emails, round {round_number + 1} (limit {options.limit_mib or 'none'} MiB): "
                  f"with backup: {shown(backed_up)}; without: {shown(plain)}; "
                  f"backup's heap {backed_up['heap_peak_mb'] - plain['heap_peak_mb']:.1f} MB", flush=True)
        what = "restored and alive" if options.restore else "backup written and app alive"
        print(f"{emails} emails: {what} {passed} of {options.rounds}", flush=True)
        failed += passed < options.rounds
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
