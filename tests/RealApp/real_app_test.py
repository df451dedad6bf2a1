#!/usr/bin/python3
"""The real vantel binary, as users get it, on a virtual desktop: what a new user sees.

Run under dbus-run-session (CTest does). Arguments: --vantel, --mailsim, --mailbox,
--display (":N"; N and N+1 are used), optional --screenshots FOLDER (with
--failure-screenshots-only, only the screen at a failure goes there).
Exit status 0 when every road passed, 1 with the failed check's message otherwise,
77 when the release binary is not built (unless VANTEL_REAL_APP_REQUIRED=1).
"""

import argparse
import datetime
import glob
import json
import os
import shutil
import signal
import socket
import sqlite3
import subprocess
import sys
import time
import traceback
import random
import re
import tempfile
import threading
import urllib.error
import urllib.parse
import urllib.request
import uuid

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from realapp import (BACKUP_KEY_ATTRIBUTES, App, Desktop, DisplayTaken, Failure, OtherComputer, Paths, Thunderbird,  # noqa: E402
                     KWinDesktop, WaylandDesktop, WestonDesktop, accessibility_bus, descendants, free_display,
                     installed_for_every_user,
                     keyring_schema, loaded, on_fresh_node,
                     wait_until)

SUBJECT = "Interview schedule for next week"
ROW_ID = "4101"
MESSAGE_ID = "20261201093015.4F2A@mail.northwind.example"
TYPED = "Bring the portfolio"
OTHER_ROW_ID = "4102"
OTHER_SUBJECT = "Candidatura: próxima etapa — entrevista técnica"
OTHER_MESSAGE_ID = "résumé-4102@contoso.example"
SETUP_DONE = {"tobrenz.pref.setup.version": {"type": "integer", "value": 1}}


def check(condition, message):
    if not condition:
        raise Failure(message)


def page_heading(app, title, timeout=10):
    """A page's header: its title label, or one heading read as "eyebrow, title[, subtitle]"."""
    def shown():
        label = app.find(name=title, role="label")
        if label:
            return label[0]
        for node in app.find(role="heading"):
            if title in (node.name or "").split(", "):
                return node
        return None
    return wait_until(shown, timeout, f'the page "{title}"')


def editor_of(app):
    """The note's text field: the editable text that is on screen."""
    import pyatspi

    def editable():
        for node in app.find(role="text"):
            if node.getState().contains(pyatspi.STATE_EDITABLE):
                return node
        return None

    return wait_until(editable, 15, "the note's text field")


def stored_defaults(desktop):
    path = os.path.join(desktop.env["XDG_CONFIG_HOME"], "Vantel", "defaults.json")
    if not os.path.exists(path):
        return {}
    with open(path, encoding="utf-8") as file:
        return {key: entry.get("value") for key, entry in json.load(file)["values"].items()}


def setup_opens_alone(app, desktop, name):
    """The first launch shows setup, and no note window beside it."""
    app.wait_window("Set Up Vantel", timeout=30)
    time.sleep(1.5)  # the launch's note window would have closed by now
    check(not any(w.name == "Vantel" for w in app.showing_windows()),
          "the launch's note window stayed on screen beside setup")
    app.wait_text("Notes that stay beside your mail.")
    desktop.screenshot(name)


def next_launch_opens_no_setup(desktop):
    app = desktop.start_app(skip_setup=False)
    app.wait_window("Vantel", timeout=30)
    time.sleep(1.5)
    check(not any(w.name == "Set Up Vantel" for w in app.showing_windows()), "setup opened again at the next launch")
    status, _ = app.terminate()
    check(status == 0, f"vantel exited with {status} at the next launch")


def x_windows_of(desktop, app, title=None):
    """The application's visible X windows (of that exact title, when given)."""
    return app.x_windows(title)


def has_icon(desktop, window):
    """Whether the X window carries an icon of its own (_NET_WM_ICON), as taskbars and
    window switchers show it."""
    shown = desktop.run(["xprop", "-id", str(window), "-len", "8", "_NET_WM_ICON"], check=False).stdout
    return "_NET_WM_ICON(CARDINAL)" in shown and "Icon (" in shown


def check_sheet(desktop, app, title, owner=None, close_only=False, transient=True):
    """The window of that title (None: the active window) is a dialog transient for one of
    Vantel's own windows (the one titled `owner`, when given) that asks the window manager
    for no minimise function (and no maximise either when `close_only`), in its Motif hints
    as window managers read them. (Openbox keeps minimise on every dialog whatever the
    hints say, so its own allowed actions are not the measure.)"""
    def window_now():
        # A sheet takes the keyboard when it opens: the active window, once it is the sheet.
        active = desktop.run(["xdotool", "getactivewindow"], check=False).stdout.strip()
        if not active or int(active) not in x_windows_of(desktop, app):
            return None
        name = desktop.run(["xdotool", "getwindowname", active], check=False).stdout.strip()
        return int(active) if title is None or name == title else None

    def sheet_now():
        # Without a title, the sheet is the active window once the keyboard has moved to it
        # from the window it opened over, which can take a while on a loaded machine.
        window = window_now()
        if window is None:
            return None
        shown = desktop.run(["xprop", "-id", str(window), "WM_TRANSIENT_FOR", "_NET_WM_WINDOW_TYPE"],
                            check=False).stdout
        return window if "window id #" in shown or "_NET_WM_WINDOW_TYPE_DIALOG" in shown else None

    if title is None:
        try:
            window = wait_until(sheet_now, 20, "the sheet to take the keyboard")
        except Failure:
            # Whatever is active then is judged below, so a sheet that never became a dialog
            # fails with what it lacks.
            window = wait_until(window_now, 10, 'the X window "active"')
    else:
        window = wait_until(window_now, 10, f'the X window "{title}"')
    title = title or "the active window"
    shown = desktop.run(["xprop", "-id", str(window), "WM_TRANSIENT_FOR", "_MOTIF_WM_HINTS"], check=False).stdout
    hints = re.search(r"_MOTIF_WM_HINTS\(_MOTIF_WM_HINTS\) = (0x[0-9a-f]+), (0x[0-9a-f]+)", shown)
    check(hints is not None, f'"{title}" gives no Motif hints: {shown}')
    flags, functions = int(hints.group(1), 16), int(hints.group(2), 16)
    limited = flags & 0x1 and not functions & 0x1  # MWM_HINTS_FUNCTIONS, not MWM_FUNC_ALL
    check(limited and not functions & 0x8, f'"{title}" asks for a minimise function: {shown}')
    if close_only:
        check(not functions & 0x10, f'"{title}" asks for a maximise function: {shown}')
    if not transient:
        return
    parent = re.search(r"WM_TRANSIENT_FOR\(WINDOW\): window id # (0x[0-9a-f]+)", shown)
    check(parent is not None, f'"{title}" is a window of its own, transient for nothing: {shown}')
    parent = int(parent.group(1), 16)
    owners = x_windows_of(desktop, app, owner) if owner else x_windows_of(desktop, app)
    check(parent in owners and parent != window,
          f'"{title}" is transient for {hex(parent)}, not for ' + (f'"{owner}"' if owner else "a window of Vantel"))


def road_new_user(desktop):
    """A new user: setup at the first launch; skipping it stores setup version 1 and leaves
    the note window (the mail stand-in runs); the next launch opens no setup."""
    app = desktop.start_app(skip_setup=False)
    setup_opens_alone(app, desktop, "realapp-first-launch")
    # The question is a sheet of setup's window: transient for it, no minimise or maximise.
    app.press("Skip", window="Set Up Vantel")
    app.wait_window("Skip setup?", timeout=10)
    check_sheet(desktop, app, "Skip setup?", owner="Set Up Vantel", close_only=True)
    app.press("Skip", window="Skip setup?")
    wait_until(lambda: not any(w.name == "Set Up Vantel" for w in app.showing_windows()), 10,
               "setup to close after Skip")
    desktop.setup_done = True
    app.wait_window("Vantel", timeout=15)
    desktop.screenshot("realapp-after-skip")
    values = stored_defaults(desktop)
    check(values.get("tobrenz.pref.setup.version") == 1, f"skipping stored {values.get('tobrenz.pref.setup.version')}")
    check(values.get("tobrenz.pref.app.presence") == "menuBar", "skipping a first setup keeps the tray")
    status, _ = app.terminate()
    check(status == 0, f"vantel exited with {status} after SIGTERM at the first launch")
    next_launch_opens_no_setup(desktop)


def road_settings_leftovers(desktop):
    """Hidden temporaries that killed writes left in the settings folder and beside the
    login item are gone once the next launch is up; a fresh one (a write may be under way)
    and another program's in the shared autostart folder stay."""
    desktop.seed_defaults(SETUP_DONE)
    config = desktop.env["XDG_CONFIG_HOME"]
    settings = os.path.join(config, "Vantel")
    autostart = os.path.join(config, "autostart")
    os.makedirs(autostart, exist_ok=True)
    digits = "0123456789abcdef" * 2

    def leftover(folder, name, age):
        path = os.path.join(folder, name)
        with open(path, "w", encoding="utf-8") as file:
            file.write("{}")
        stamp = time.time() - age
        os.utime(path, (stamp, stamp))
        return path

    ours = [leftover(settings, f".defaults.json.{digits}.tmp", 3600),
            leftover(autostart, f".vantel.desktop.{digits}.tmp", 3600)]
    kept = [leftover(settings, f".defaults.json.{'f' * 32}.tmp", 0),
            leftover(autostart, f".other-app.desktop.{digits}.tmp", 3600)]
    app = desktop.start_app()
    app.wait_window("Vantel", timeout=30)
    wait_until(lambda: not any(os.path.exists(path) for path in ours), 15, "the old temporaries swept")
    check(all(os.path.exists(path) for path in kept), "a fresh temporary or another program's was swept")
    status, _ = app.terminate()
    check(status == 0, f"vantel exited with {status}")


def walk_to_done(app, desktop, choices, shots=True, done_line="opens Home whenever you need it."):
    """Through every page with the main button; `choices` maps a page's sentence to the
    (word label, steps down, option) to pick on it first."""
    app.press("Set up Vantel")
    for sentence in ("Keep Vantel in my", "I use Mail Stand-in for", "MAIL", "Sort my job application emails",
                     "Vantel stays offline"):
        if sentence == "Sort my job application emails" and all(o != "job hunting" for _, _, o in choices.values()):
            continue
        if sentence == "MAIL":
            # The mail stand-in runs and allows Vantel: the page says so before moving on.
            app.wait_text("Vantel can see Mail Stand-in.", timeout=20)
            if shots:
                desktop.screenshot("realapp-setup-mail")
        else:
            app.wait_text(sentence, timeout=15)
            if sentence in choices:
                label, steps, option = choices[sentence]
                app.choose(label, steps)
                wait_until(lambda: app.find(name=label.split(": ")[0] + ": " + option, role="push button"), 10,
                           f'the choice "{option}"')
                time.sleep(0.6)  # the wave draws in
            if shots:
                desktop.screenshot("realapp-setup-" + sentence.split()[-1].lower())
        # The last question's button finishes setup, and says so.
        app.press("Finish" if sentence == "Vantel stays offline" else "Continue")
    app.wait_text(done_line, timeout=15)


def road_setup(desktop):
    """A new user walks through setup, choosing job hunting: the last question writes the
    choices and setup version 1, starts the first scan (its row on the done page) and shows
    the tray icon; the main button closes setup and the note window follows the running
    mail stand-in; the next launch opens no setup."""
    # Without the system's script runner the mail stand-in on the path reads the messages.
    desktop.env["PATH"] = os.path.dirname(os.path.abspath(desktop.paths.mailsim)) + os.pathsep + desktop.env["PATH"]
    app = desktop.start_app(skip_setup=False)
    setup_opens_alone(app, desktop, "realapp-setup-welcome")
    walk_to_done(app, desktop, {"I use Mail Stand-in for": ("What you use Mail Stand-in for: everything", 1, "job hunting")})
    time.sleep(1.0)
    desktop.screenshot("realapp-setup-done")
    values = stored_defaults(desktop)
    expected = {"tobrenz.pref.setup.version": 1, "tobrenz.pref.setup.mailUsage": "jobs",
                "tobrenz.pref.tracker.readingConsent": "allowed", "tobrenz.pref.app.presence": "menuBar",
                "tobrenz.pref.app.startAtLogin": True, "tobrenz.pref.app.followMail": True}
    for key, value in expected.items():
        check(values.get(key) == value, f"{key} is {values.get(key)!r}, not {value!r}")
    wait_until(lambda: app.tray_icon(), 20, "Vantel's icon in the tray once setup is done")
    button = "Open Home" if app.find(name="Open Home", role="push button") else "Open Mail Stand-in"
    app.press(button)
    wait_until(lambda: not any(w.name == "Set Up Vantel" for w in app.showing_windows()), 10, "setup to close")
    # No Home window in this build yet: either way the note window follows the running stand-in.
    app.wait_window("Vantel", timeout=15)
    check(app.running(), "vantel ended when setup closed")
    status, _ = app.terminate()
    check(status == 0, f"vantel exited with {status}")
    next_launch_opens_no_setup(desktop)


def road_setup_taskbar(desktop):
    """No tray host: setup offers no tray, only the taskbar ("Keep Vantel in my taskbar.",
    no choice to make), stores it, and the user closes setup on the done page with the
    window's close button; the note window shows and vantel keeps running."""
    app = desktop.start_app(skip_setup=False)
    setup_opens_alone(app, desktop, "realapp-setup-no-tray")
    app.press("Set up Vantel")
    app.wait_text("Keep Vantel in my taskbar.", timeout=15)
    check(not [n for n in app.find(role="push button") if (n.name or "").startswith("Where Vantel lives")],
          "setup offers a tray to keep Vantel in although the desktop shows none")
    app.press("Back")
    walk_to_done(app, desktop, {}, shots=False)
    check(stored_defaults(desktop).get("tobrenz.pref.app.presence") == "dock", "the taskbar was not stored")
    app.close_window("Set Up Vantel")
    app.wait_window("Vantel", timeout=15)
    time.sleep(1.0)
    check(app.running(), "closing setup on its last page ended vantel")
    check(not any(w.name == "Set Up Vantel" for w in app.showing_windows()), "setup stayed open after its close")
    desktop.screenshot("realapp-setup-closed-taskbar")
    status, _ = app.terminate()
    check(status == 0, f"vantel exited with {status}")


def restart_standin(desktop, fixture):
    """The mail stand-in serving `fixture` (a mailbox as the fixtures write it) instead of its own."""
    for name, process in list(desktop.processes):
        if name == "vantel-mailsim":
            desktop.end(process)
            desktop.processes.remove((name, process))
    path = os.path.join(desktop.root, "mailbox.json")
    with open(path, "w", encoding="utf-8") as file:
        json.dump(fixture, file)
    desktop.paths.mailbox = path
    desktop.start_standin()


def recent_job_mail():
    """Three job emails of the past days, two of them about one Acme application, and a lunch."""
    now = int(time.time())

    def message(row, domain, subject, sender, days, content):
        return {"rowID": row, "messageID": f"{row}@{domain}", "subject": subject, "sender": sender,
                "dateReceived": now - days * 86400, "dateSent": now - days * 86400 - 10,
                "to": ["sam.okafor@northwind.example"], "cc": [], "content": content}

    acme = "Acme Careers <careers@acme.example>"
    messages = [
        message(7101, "careers.acme.example", "Summer 2026 internship application received", acme, 9,
                "Hi Sam,\n\nThank you for applying to the Software Engineering Intern role at Acme. We will "
                "review your application and be in touch.\n\nAcme Recruiting"),
        message(7102, "careers.acme.example", "Interview invitation: Software Engineering Intern", acme, 5,
                "Hi Sam,\n\nWe would like to invite you to an interview for the Software Engineering Intern "
                "role at Acme.\n\nAcme Recruiting"),
        message(7103, "jobs.globex.example", "Your application to Globex",
                "Globex Talent <talent@jobs.globex.example>", 3,
                "Dear Sam,\n\nThank you for applying to the Data Analyst Intern position at Globex. We have "
                "received your application.\n\nGlobex Talent Team"),
        message(7104, "mail.northwind.example", "Lunch on Friday?", "Ana Lima <ana.lima@northwind.example>", 2,
                "The usual place?"),
    ]
    return {"accounts": [{"id": "C1F0A7E2-5B3D-4E8A-9F61-2D7C8B4A9E10", "name": "Work",
                          "addresses": ["sam.okafor@northwind.example"],
                          "mailboxes": [{"name": "INBOX", "messages": messages}]}]}


def road_setup_words(desktop):
    """Setup by keyboard over a mailbox of recent job mail, its words true all the way: Return
    presses the main button, and Skip once Tab gives Skip the keyboard; the job-email sentence
    reads "looking back through all of it"; the last question's button says Finish; the done
    page counts the companies and applications the scan made, its progress the emails."""
    desktop.env["PATH"] = os.path.dirname(os.path.abspath(desktop.paths.mailsim)) + os.pathsep + desktop.env["PATH"]
    restart_standin(desktop, recent_job_mail())
    app = desktop.start_app(skip_setup=False)
    setup_opens_alone(app, desktop, "realapp-setup-words-welcome")
    window = app.x_window()
    wait_until(lambda: has_keyboard(app, "Set up Vantel"), 10, 'the keyboard on "Set up Vantel"')
    desktop.press_keys(window, "Return")
    app.wait_text("Keep Vantel in my", timeout=15)
    wait_until(lambda: has_keyboard(app, "Continue"), 10, 'the keyboard on "Continue" on the next page')
    # Return on the focused Skip asks to skip; the page stays.
    tab_to(desktop, app, "Skip", key="shift+Tab")
    desktop.press_keys(window, "Return")
    app.wait_window("Skip setup?", timeout=10)
    check(any("Keep Vantel in my" in t for t in app.texts()), "Return on Skip moved setup on")
    app.press("Continue Setup", window="Skip setup?")
    wait_until(lambda: not any(w.name == "Skip setup?" for w in app.showing_windows()), 10, "the question to close")
    # Return on the focused Back goes back.
    app.press("Continue")
    app.wait_text("I use Mail Stand-in for", timeout=15)
    tab_to(desktop, app, "Back", key="shift+Tab")
    desktop.press_keys(window, "Return")
    app.wait_text("Keep Vantel in my", timeout=15)
    app.press("Continue")

    app.wait_text("I use Mail Stand-in for", timeout=15)
    app.choose("What you use Mail Stand-in for: everything", 1)
    wait_until(lambda: app.find(name="What you use Mail Stand-in for: job hunting", role="push button"), 10,
               'the choice "job hunting"')
    app.press("Continue")
    app.wait_text("Vantel can see Mail Stand-in.", timeout=20)
    app.press("Continue")
    app.wait_text("Sort my job application emails, looking back 6 months.", timeout=15)
    app.choose("How far back: 6 months", 2)
    app.wait_text("Sort my job application emails, looking back through all of it.", timeout=10)
    time.sleep(0.6)  # the wave draws in
    desktop.screenshot("realapp-setup-words-all-of-it")
    app.press("Continue")
    app.wait_text("Vantel stays offline", timeout=15)
    check(not app.find(name="Continue", role="push button"), 'the last question offers "Continue"')
    tab_to(desktop, app, "Finish")  # the keyboard stayed on Back, where it was put
    desktop.screenshot("realapp-setup-words-finish")
    desktop.press_keys(window, "Return")

    # The done page while the scan runs: its count is of emails, its sentence of what they made.
    def applications():
        rows = query(desktop.database, "SELECT COUNT(*), COUNT(DISTINCT company_key) FROM applications")
        return rows[0] if rows else (0, 0)

    bare = re.compile(r"^\d+ found$")
    final = "Found 2 companies and 2 applications."
    deadline = time.monotonic() + loaded(60)
    while time.monotonic() < deadline:
        shown = app.texts()
        check(not [t for t in shown if bare.match(t)], f"a count that names nothing: {shown}")
        if final in shown and not any(t == "Scanning your mail" for t in shown):
            break
        time.sleep(0.2)
    else:
        raise Failure(f'"{final}" never showed once the scan was done; on screen: {app.texts()}')
    check(applications() == (2, 2), f"the scan made {applications()} (applications, companies)")
    wait_until(lambda: app.find(name="Open Home", role="push button"), 10, 'the button "Open Home" beside what was found')
    emails = query(desktop.database, "SELECT COUNT(*) FROM application_emails")
    check(emails == [(3,)], f"the applications hold {emails} emails")
    desktop.screenshot("realapp-setup-words-done")
    status, _ = app.terminate()
    check(status == 0, f"vantel exited with {status}")


def road_note_follows_mail(desktop):
    """Selecting a message shows its subject; typed text is saved under its Message-ID,
    a SIGTERM with the draft unsaved saves it, and it is shown again after a restart."""
    app = desktop.start_app()
    app.wait_window("Vantel")
    desktop.mailsim("select", ROW_ID)
    app.wait_text(SUBJECT, timeout=25)
    desktop.screenshot("realapp-note-window")

    field = editor_of(app)
    app.click_into(field)
    app.type(TYPED)
    wait_until(lambda: desktop.note_for(MESSAGE_ID) == TYPED, 10, f'"{TYPED}" saved under {MESSAGE_ID}')
    # The save is announced through the note window's live label, for screen readers.
    wait_until(lambda: app.find(name="Note saved", role="label", showing=False), 10,
               'the announcement "Note saved" on the live label')

    # More text, then SIGTERM before the autosave's second has passed.
    app.type(" and the notes")
    status, took = app.terminate(timeout=5)
    check(status == 0, f"vantel exited with {status} after SIGTERM with an unsaved draft")
    check(took < 5, f"vantel took {took:.1f} s to exit after SIGTERM")
    saved = desktop.note_for(MESSAGE_ID)
    check(saved == TYPED + " and the notes", f"after SIGTERM the database holds {saved!r}")

    again = desktop.start_app()
    again.wait_window("Vantel")
    again.wait_text(TYPED + " and the notes", timeout=25)

    # A logout with the save question on screen: nobody answers it, so SIGTERM saves the
    # draft and vantel ends, long before the system would kill it.
    again.click_into(editor_of(again))
    desktop.run(["xdotool", "key", "ctrl+End"])
    again.type(" today")
    desktop.run(["xdotool", "key", "ctrl+q"])
    again.wait_text("Do you want to save your note", timeout=10)
    status, took = again.terminate(timeout=5)
    check(status == 0, f"vantel exited with {status} after SIGTERM with the save question open")
    check(took < 5, f"vantel took {took:.1f} s to exit after SIGTERM with the save question open")
    saved = desktop.note_for(MESSAGE_ID)
    check(saved == TYPED + " and the notes today", f"after SIGTERM with the question open the database holds {saved!r}")


def road_tray(desktop, tray):
    """A user who finished setup (presence: the tray), the mail client not running: with
    a tray host the tray icon is shown and the launch window goes to it; with none the
    window stays."""
    desktop.seed_defaults(SETUP_DONE)
    desktop.mailsim("running", "off")
    app = desktop.start_app()
    if tray:
        icon = wait_until(lambda: app.tray_icon(), 20, "Vantel's icon in the tray")
        wait_until(lambda: not app.showing_windows(), 10, "the launch window to close into the tray")
        desktop.screenshot("realapp-tray")
        app.open_tray_menu(icon)
        # The open menu is a popup window of this process on screen.
        wait_until(lambda: desktop.run(["xdotool", "search", "--all", "--onlyvisible", "--pid", str(app.process.pid)],
                                       check=False).stdout.split(), 10, "the tray menu to open")
        time.sleep(0.5)
        desktop.screenshot("realapp-tray-menu")
        desktop.run(["xdotool", "key", "Escape"], check=False)
        # Launching again brings the running copy's note window forward.
        second = desktop.start_app()
        try:
            second.process.wait(15)
        except Exception:
            raise Failure("a second launch kept running beside the first")
        check(second.process.returncode == 0, f"the second launch exited with {second.process.returncode}")
        app.wait_window("Vantel", timeout=10)
        # No stand-in serving: the note window names Thunderbird, never a bare "Mail".
        app.wait_text("Thunderbird isn't open", timeout=10)
        check_no_bare_mail(app)
    else:
        app.wait_window("Vantel")
        time.sleep(1.5)
        check(any(w.name == "Vantel" for w in app.showing_windows()),
              "without a tray host the note window closed, leaving nothing on screen")
        check(app.tray_icon() is None, "a tray icon was docked although no tray host runs")
    status, _ = app.terminate()
    check(status == 0, f"vantel exited with {status}")


def editor_contrast(desktop, app):
    """The note's text against its background, read off the note window's pixels:
    (background, ink, contrast ratio) over the typed words, short of the last character,
    where the caret blinks."""
    import pyatspi

    text = editor_of(app).queryText()
    x, y, width, height = text.getRangeExtents(0, max(1, text.characterCount - 1), pyatspi.WINDOW_COORDS)
    check(width > 0 and height > 0, f"the note's text has no extents ({x}, {y}, {width}, {height})")
    image = desktop.app_image(app, "Vantel")
    return image.text_contrast(x, y, width, height)


def placeholder_contrast(desktop, app):
    """The empty note's placeholder against its background, read off the note window's
    pixels: (background, ink, contrast ratio) along its first line, right of where the
    caret blinks."""
    import pyatspi

    x, y, width, height = editor_of(app).queryComponent().getExtents(pyatspi.WINDOW_COORDS)
    check(width > 80 and height > 40, f"the note's text field is {width}x{height}")
    image = desktop.app_image(app, "Vantel")
    return image.text_contrast(x + 30, y, min(width - 40, 260), min(height, 48))


def through_switches(desktop, portal, measure, least, what, shots):
    """light, dark, light again: after each the measured ink is readable (at least `least`
    against a background of the scheme's lightness)."""
    seen = {}

    def shows(dark):
        background, ink, ratio = seen["last"] = measure()
        return (sum(background) / 3 < 60 if dark else sum(background) / 3 > 200) and ratio >= least

    for scheme, dark, shot in zip((None, 1, 2), (False, True, False), shots):
        if scheme is not None:
            portal.set_color_scheme(scheme)
        try:
            wait_until(lambda: shows(dark), loaded(10), f"{what} readable on a " + ("dark" if dark else "light")
                       + " background")
        except Failure as failure:
            background, ink, ratio = seen.get("last", ((0, 0, 0), (0, 0, 0), 0))
            raise Failure(f"{failure}: {ink} on {background}, {ratio:.2f}:1") from None
        if shot:
            desktop.screenshot(shot)


def road_desktop_turns_dark(desktop):
    """The desktop's colour scheme, followed while running: light at start, dark after the
    portal's SettingChanged and light again, without a restart; the empty note's
    placeholder keeps a contrast of at least 3:1 and the note's typed text one of 4.5:1
    against its background after each switch."""
    portal = desktop.start_portal(2)
    app = desktop.start_app()
    app.wait_window("Vantel")
    desktop.mailsim("select", ROW_ID)
    app.wait_text(SUBJECT, timeout=25)
    through_switches(desktop, portal, lambda: placeholder_contrast(desktop, app), 3, "the empty note's placeholder",
                     (None, "realapp-placeholder-dark", None))
    if desktop.wayland:  # no pointer: the new note takes the keyboard by itself
        import pyatspi
        editor = editor_of(app)
        wait_until(lambda: editor.getState().contains(pyatspi.STATE_FOCUSED), loaded(10), "the note to take the keyboard")
    else:
        app.click_into(editor_of(app))
    app.type(TYPED)
    wait_until(lambda: desktop.note_for(MESSAGE_ID) == TYPED, 10, f'"{TYPED}" saved under {MESSAGE_ID}')
    through_switches(desktop, portal, lambda: editor_contrast(desktop, app), 4.5, "the note's text",
                     ("realapp-light", "realapp-dark", "realapp-light-again"))
    status, _ = app.terminate()
    check(status == 0, f"vantel exited with {status}")


def control_named(app, name):
    """The first showing control of that name that has an action, or None."""
    for node in app.find(name=name):
        try:
            if node.queryAction().nActions > 0:
                return node
        except Exception:
            continue
    return None


def on_wayland(road):
    """Marks a road that runs on the headless Wayland compositor instead of Xvfb."""
    road.wayland = True
    return road


def wait_focused(desktop, pid, title, timeout=15):
    """Until sway says the window of that process and title has the keyboard."""
    def focused():
        view = desktop.focused_view()
        return view if view and view[0] == pid and view[1] == title else None
    try:
        return wait_until(focused, loaded(timeout), f'"{title}" in front')
    except Failure as failure:
        raise Failure(f"{failure}; in front: {desktop.focused_view()}") from None


@on_wayland
def road_wayland_note(desktop):
    """On Wayland: setup at the first launch; its Skip question is a sheet attached to
    setup's window; once skipped, the selected email's note takes the keyboard and typed
    text is saved; `vantel add-selection` with another program in front adds the text that
    program selected."""
    app = desktop.start_app(skip_setup=False)
    setup_opens_alone(app, desktop, "realapp-wayland-setup")
    # Skip asks first, in a sheet over setup: a dialog attached to setup's window, which
    # sway floats over it, rather than a window of its own tiled beside it.
    app.press("Skip", window="Set Up Vantel")
    app.wait_window("Skip setup?", timeout=10)
    sheet = wait_until(lambda: desktop.view(app.process.pid, "Skip setup?"), loaded(10), "the sheet in sway's tree")
    check(sheet[4], f"the sheet is a window of its own, tiled beside setup: {desktop.views()}")
    wait_focused(desktop, app.process.pid, "Skip setup?")
    desktop.screenshot("realapp-wayland-sheet")
    app.press("Skip", window="Skip setup?")
    desktop.setup_done = True
    app.wait_window("Vantel", timeout=20)
    desktop.mailsim("select", ROW_ID)
    app.wait_text(SUBJECT, timeout=25)
    wait_focused(desktop, app.process.pid, "Vantel")
    editor = editor_of(app)
    import pyatspi
    wait_until(lambda: editor.getState().contains(pyatspi.STATE_FOCUSED), loaded(10), "the note to take the keyboard")
    app.type(TYPED)
    wait_until(lambda: desktop.note_for(MESSAGE_ID) == TYPED, 10, f'"{TYPED}" saved under {MESSAGE_ID}')
    desktop.screenshot("realapp-wayland-note")

    # Add Selection from another program in front: the text it selected reaches the note.
    log = open(os.path.join(desktop.root, "foot.log"), "ab")
    other = desktop.spawn("foot", ["foot", "--title", "Other program"], stdout=log, stderr=log)
    wait_focused(desktop, other.pid, "Other program")
    picked = "Ask about the team"
    desktop.spawn("wl-copy", ["wl-copy", "--primary", "--foreground", picked])
    wait_until(lambda: desktop.run(["wl-paste", "--primary", "--no-newline"], check=False).stdout == picked,
               loaded(10), "the selection on the desktop")
    added = desktop.run([desktop.paths.vantel, "add-selection"], check=False, timeout=30)
    check(added.returncode == 0, f"vantel add-selection exited with {added.returncode}: {added.stderr.strip()}")
    wait_until(lambda: picked in (desktop.note_for(MESSAGE_ID) or ""), loaded(10), "the selection in the note")
    status, _ = app.terminate()
    check(status == 0, f"vantel exited with {status}")

    # A compositor where wl-paste cannot read the selection at all (mutter has no
    # data-control protocol): said as such, with what to do, not as "no text".
    shims = os.path.join(desktop.root, "failing-wl-paste")
    os.makedirs(shims, exist_ok=True)
    with open(os.path.join(shims, "wl-paste"), "w", encoding="utf-8") as file:
        file.write("#!/bin/sh\necho 'The compositor does not seem to support primary selection' >&2\nexit 1\n")
    os.chmod(os.path.join(shims, "wl-paste"), 0o755)
    path = desktop.env["PATH"]
    desktop.env["PATH"] = shims + os.pathsep + path
    try:
        app = desktop.start_app()
    finally:
        desktop.env["PATH"] = path
    app.wait_window("Vantel", timeout=20)
    desktop.run(["swaymsg", f'[pid={other.pid}] focus'])
    wait_focused(desktop, other.pid, "Other program")
    failed = desktop.run([desktop.paths.vantel, "add-selection"], check=False, timeout=30)
    check(failed.returncode != 0, "vantel add-selection succeeded although wl-paste could not read the selection")
    check("wl-paste failed" in failed.stderr and "run Add Selection again" in failed.stderr
          and "There's no text to add." not in failed.stderr,
          f"vantel add-selection said: {failed.stderr.strip()!r}")
    status, _ = app.terminate()
    check(status == 0, f"vantel exited with {status}")


@on_wayland
def road_wayland_forward(desktop):
    """On Wayland another program in front: a second `vantel` launched with the
    compositor's activation token brings the note window forward, whether the token comes
    as XDG_ACTIVATION_TOKEN or as DESKTOP_STARTUP_ID alone (as GTK 3 launch contexts and
    GNOME Shell hand it on); and the verbs open Home,
    Quick Note and Backup in front, each through the token its command carries."""
    desktop.seed_defaults(SETUP_DONE)
    app = desktop.start_app()
    app.wait_window("Vantel", timeout=30)
    log = open(os.path.join(desktop.root, "foot.log"), "ab")
    other = desktop.spawn("foot", ["foot", "--title", "Other program"], stdout=log, stderr=log)
    wait_focused(desktop, other.pid, "Other program")
    second = subprocess.run([desktop.paths.vantel], env=dict(desktop.env, XDG_ACTIVATION_TOKEN=desktop.activation_token()),
                            capture_output=True, text=True, timeout=30)
    check(second.returncode == 0, f"the second launch exited with {second.returncode}: {second.stderr[-500:]}")
    wait_focused(desktop, app.process.pid, "Vantel")
    desktop.screenshot("realapp-wayland-forward")
    # GTK 3 launch contexts and GNOME Shell hand the token on as DESKTOP_STARTUP_ID only.
    desktop.run(["swaymsg", f'[pid={other.pid}] focus'])
    wait_focused(desktop, other.pid, "Other program")
    launcher_env = {k: v for k, v in desktop.env.items() if k != "XDG_ACTIVATION_TOKEN"}
    third = subprocess.run([desktop.paths.vantel], env=dict(launcher_env, DESKTOP_STARTUP_ID=desktop.activation_token()),
                           capture_output=True, text=True, timeout=30)
    check(third.returncode == 0, f"the launch with DESKTOP_STARTUP_ID exited with {third.returncode}: "
          f"{third.stderr[-500:]}")
    wait_focused(desktop, app.process.pid, "Vantel")
    for verb, title in (("open-home", "Today"), ("quick-note", "Quick Note"), ("backup", "Backup & Export")):
        desktop.run(["swaymsg", f'[pid={other.pid}] focus'])
        wait_focused(desktop, other.pid, "Other program")
        done = subprocess.run([desktop.paths.vantel, verb],
                              env=dict(desktop.env, XDG_ACTIVATION_TOKEN=desktop.activation_token()),
                              capture_output=True, text=True, timeout=30)
        check(done.returncode == 0, f"vantel {verb} exited with {done.returncode}: {done.stderr[-500:]}")
        app.wait_window(title, timeout=15)
        wait_focused(desktop, app.process.pid, title)
    status, _ = app.terminate()
    check(status == 0, f"vantel exited with {status}")


# Panels as (background, text colour): a dark one (waybar's, Breeze Dark) and a light one.
PANELS = {"dark": ((0x20, 0x20, 0x24), (0xEE, 0xEE, 0xEC)), "light": ((0xF6, 0xF5, 0xF4), (0x2E, 0x34, 0x36))}
SYMBOLIC_ICON = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "share", "icons",
                             "vantel-symbolic.svg")


def recoloured(svg, text, how):
    """The symbolic icon as a panel draws it in its text colour: Plasma sets the colour of
    the ColorScheme-Text class in the "current-color-scheme" style; GTK (and St, and
    waybar through GTK) paints every fill in it and leaves strokes as they are."""
    import re
    ink = "#%02x%02x%02x" % text
    if how == "plasma":
        return re.sub(r"(\.ColorScheme-Text\s*\{\s*color:\s*)[^;}]+", r"\g<1>" + ink, svg)
    svg = re.sub(r'fill="[^"]*"', f'fill="{ink}"', svg)
    return re.sub(r"<svg\b", f'<svg fill="{ink}"', svg, count=1)


def symbolic_on_panel(desktop, svg, panel, size=48):
    """(best contrast against the panel, alpha inside the bracket) of the icon drawn at size."""
    from realapp import contrast
    folder = os.path.join(desktop.root, "icon-render")
    source = os.path.join(desktop.root, "icon-render.svg")
    with open(source, "w", encoding="utf-8") as file:
        file.write(svg)
    renderer = os.path.join(os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(desktop.paths.vantel)))),
                            "vantel-render-icon")
    check(os.path.exists(renderer), f"no {renderer} to draw the icon with (build the vantel-render-icon target)")
    desktop.run([renderer, source, folder, str(size)])
    data = subprocess.run(["convert", os.path.join(folder, f"{size}x{size}", "apps", "vantel.png"), "-depth", "8",
                           "rgba:-"], capture_output=True, timeout=20, check=True).stdout
    background = panel
    best = 1.0
    for at in range(0, len(data), 4):
        red, green, blue, alpha = data[at:at + 4]
        shown = tuple(round((c * alpha + p * (255 - alpha)) / 255) for c, p in zip((red, green, blue), background))
        best = max(best, contrast(shown, background))
    # Inside the bracket, left of the lines (8, 12 of 24): empty unless the outline was filled.
    inside = data[((size // 2) * size + size // 3) * 4 + 3]
    return best, inside


def shown_or_urgent(desktop, pid, title, timeout=15):
    """Until sway shows that window of that process in front, or marks it urgent."""
    def either():
        tree = json.loads(desktop.run(["swaymsg", "-t", "get_tree"]).stdout)
        stack = [tree]
        while stack:
            node = stack.pop()
            if node.get("pid") == pid and node.get("name") == title and (node.get("focused") or node.get("urgent")):
                return "focused" if node.get("focused") else "urgent"
            stack += node.get("nodes", []) + node.get("floating_nodes", [])
        return None
    try:
        return wait_until(either, loaded(timeout), f'"{title}" in front or marked urgent')
    except Failure as failure:
        raise Failure(f"{failure}; in front: {desktop.focused_view()}") from None


def road_wayland_tray(desktop):
    """On Wayland, a StatusNotifier tray that starts after Vantel: the item registers with
    it, with a pixmap that is not one flat colour on a dark panel; with another program in
    front a left click brings the note window forward; the menu's Open Home opens Home, and
    Open Home and Show Note Window bring their open windows forward from behind another
    program."""
    from realapp import TrayHost
    desktop.seed_defaults(SETUP_DONE)
    desktop.mailsim("running", "off")
    # The symbolic icon where the package installs it, in the hicolor theme.
    icons = os.path.join(desktop.env["XDG_DATA_HOME"], "icons", "hicolor", "symbolic", "apps")
    os.makedirs(icons, exist_ok=True)
    shutil.copy(SYMBOLIC_ICON, os.path.join(icons, "vantel-symbolic.svg"))
    app = desktop.start_app()
    app.wait_window("Vantel", timeout=30)  # no tray yet: the launch window stays
    tray = TrayHost(desktop)
    wait_until(lambda: tray.ask("items").get("ok"), loaded(20), "Vantel's item in the tray")
    icon = tray.ask("icon")
    check("ok" in icon, f"the tray icon could not be read: {icon}; items {tray.ask('items')}")
    pixmaps = icon["ok"]["pixmaps"]
    check(pixmaps, f"the tray item sends no pixmap (icon name {icon['ok']['name']!r})")
    import base64
    largest = max(pixmaps, key=lambda p: p["width"])
    data = base64.b64decode(largest["argb"])
    panel = (0x20, 0x20, 0x24)
    shown = set()
    for at in range(0, len(data), 4):
        alpha, red, green, blue = data[at:at + 4]  # network order ARGB
        shown.add(tuple(round((c * alpha + p * (255 - alpha)) / 255) for c, p in zip((red, green, blue), panel)))
    from realapp import contrast
    best = max(contrast(colour, panel) for colour in shown)
    check(len(shown) > 1 and best >= 3, f"the tray icon is one flat colour on a dark panel (best contrast {best:.2f})")
    # The installed icon, by name, as panels recolour it: visible and not a blob on a dark
    # and a light panel, whether Plasma or GTK does the recolouring.
    check(icon["ok"]["name"] == "vantel-symbolic", f"the tray item names icon {icon['ok']['name']!r}")
    with open(os.path.join(icons, "vantel-symbolic.svg"), encoding="utf-8") as file:
        installed = file.read()
    for how in ("plasma", "gtk"):
        for name, (background, text) in PANELS.items():
            best, inside = symbolic_on_panel(desktop, recoloured(installed, text, how), background)
            check(best >= 3, f"the installed icon recoloured as {how} does on a {name} panel: contrast {best:.2f}")
            check(inside < 64, f"the installed icon recoloured as {how} does on a {name} panel is a filled blob")
    # With another program in front, a left click brings the open note window forward;
    # the menu's Open Home opens Home, and brings it forward once it is open and behind.
    log = open(os.path.join(desktop.root, "foot.log"), "ab")
    other = desktop.spawn("foot", ["foot", "--title", "Other program"], stdout=log, stderr=log)
    wait_focused(desktop, other.pid, "Other program")
    # As Debian's waybar clicks: Activate with no activation token handed first. Vantel asks
    # the compositor for one; sway brings the window forward or marks it urgent.
    check(tray.ask("activate 1200 10").get("ok"), "the item refused Activate")
    print(f"     a click with no token: the note window {shown_or_urgent(desktop, app.process.pid, 'Vantel')}",
          flush=True)
    # As Plasma clicks: the token handed first; the window comes forward.
    desktop.run(["swaymsg", f'[pid={other.pid}] focus'])
    wait_focused(desktop, other.pid, "Other program")
    check(tray.ask("token " + desktop.activation_token()).get("ok"), "the item refused an activation token")
    check(tray.ask("activate 1200 10").get("ok"), "the item refused Activate")
    wait_focused(desktop, app.process.pid, "Vantel")
    entries = tray.ask("menu")
    check("Open Home" in (entries.get("ok") or []), f"the exported menu lacks Open Home: {entries}")
    check(tray.ask("click Open Home").get("ok"), "the menu's Open Home could not be chosen")
    app.wait_window("Today", timeout=15)
    wait_focused(desktop, app.process.pid, "Today")
    for entry, title in (("Open Home", "Today"), ("Show Note Window", "Vantel")):
        desktop.run(["swaymsg", f'[pid={other.pid}] focus'])
        wait_focused(desktop, other.pid, "Other program")
        check(tray.ask("token " + desktop.activation_token()).get("ok"), "the item refused an activation token")
        check(tray.ask("click " + entry).get("ok"), f"the menu's {entry} could not be chosen")
        wait_focused(desktop, app.process.pid, title)
    status, _ = app.terminate()
    check(status == 0, f"vantel exited with {status}")


on_wayland(road_wayland_tray)


WAYBAR_CONFIG = {"layer": "top", "position": "top", "height": 40, "modules-right": ["tray"],
                 "tray": {"icon-size": 24, "spacing": 8}}


def road_waybar_tray(desktop):
    """The installed symbolic icon in a real waybar's tray, as the panel draws it, on a dark
    and then a light bar: it stands out from each at 3:1 or more."""
    from realapp import Image, contrast
    desktop.seed_defaults(SETUP_DONE)
    desktop.mailsim("running", "off")
    icons = os.path.join(desktop.env["XDG_DATA_HOME"], "icons", "hicolor", "symbolic", "apps")
    os.makedirs(icons, exist_ok=True)
    shutil.copy(SYMBOLIC_ICON, os.path.join(icons, "vantel-symbolic.svg"))
    app = desktop.start_app()
    app.wait_window("Vantel", timeout=30)
    folder = os.path.join(desktop.root, "waybar")
    os.makedirs(folder, exist_ok=True)
    config = os.path.join(folder, "config")
    with open(config, "w", encoding="utf-8") as file:
        json.dump(WAYBAR_CONFIG, file)
    for name, (background, text) in PANELS.items():
        style = os.path.join(folder, f"{name}.css")
        with open(style, "w", encoding="utf-8") as file:
            file.write("* { border: none; border-radius: 0; min-height: 0; }\n"
                       "window#waybar { background: #%02x%02x%02x; color: #%02x%02x%02x; }\n"
                       % (background + text))
        log = open(os.path.join(folder, f"{name}.log"), "wb")
        bar = desktop.spawn(f"waybar ({name})", ["waybar", "-c", config, "-s", style], stdout=log, stderr=log)

        def drawn():
            if bar.poll() is not None:
                raise Failure(f"waybar ended ({bar.returncode}); its log is {log.name}")
            shot = subprocess.run(["grim", "-t", "ppm", "-g", "0,0 1280x40", "-"], env=desktop.env,
                                  capture_output=True, timeout=20)
            if shot.returncode != 0:
                return None
            image = Image.from_ppm(shot.stdout)
            # The bar is there once its left part is all its own colour (not a window's
            # title bar); the tray sits at its right end, and anything there that is not
            # the bar's colour is the icon.
            if any(image.pixel(x, y) != background for x in range(0, 600, 7) for y in range(0, 40, 3)):
                return None
            inked = [image.pixel(x, y) for x in range(image.width - 120, image.width)
                     for y in range(image.height) if image.pixel(x, y) != background]
            return inked or None

        inked = wait_until(drawn, loaded(30), f"Vantel's icon drawn in waybar's tray on the {name} bar")
        desktop.screenshot(f"realapp-waybar-{name}")
        best = max(contrast(colour, background) for colour in inked)
        check(best >= 3, f"the tray icon on waybar's {name} bar: best contrast {best:.2f}")
        print(f"     waybar's {name} bar: the icon at {best:.2f}:1", flush=True)
        bar.terminate()
        bar.wait(10)
    status, _ = app.terminate()
    check(status == 0, f"vantel exited with {status}")


on_wayland(road_waybar_tray)


def road_waybar_default_style(desktop):
    """On sway, Debian's waybar with its own default style, which draws the installed icon
    as it is on the tray's #2980B9: the icon stands out from it at 3:1 or more; with
    another program in front, a left click on the icon brings the note window forward or
    marks it urgent."""
    from realapp import Image, contrast
    desktop.seed_defaults(SETUP_DONE)
    desktop.mailsim("running", "off")
    icons = os.path.join(desktop.env["XDG_DATA_HOME"], "icons", "hicolor", "symbolic", "apps")
    os.makedirs(icons, exist_ok=True)
    shutil.copy(SYMBOLIC_ICON, os.path.join(icons, "vantel-symbolic.svg"))
    app = desktop.start_app()
    app.wait_window("Vantel", timeout=30)
    folder = os.path.join(desktop.root, "waybar")
    os.makedirs(folder, exist_ok=True)
    config = os.path.join(folder, "config")
    with open(config, "w", encoding="utf-8") as file:
        json.dump(WAYBAR_CONFIG, file)
    log = open(os.path.join(folder, "default.log"), "wb")
    bar = desktop.spawn("waybar (default style)", ["waybar", "-c", config, "-s", "/etc/xdg/waybar/style.css"],
                        stdout=log, stderr=log)
    tray = (0x29, 0x80, 0xB9)  # the default style's #tray

    def icon():
        """(x, y) of the icon's middle once drawn on the tray's colour, and its pixels."""
        if bar.poll() is not None:
            raise Failure(f"waybar ended ({bar.returncode}); its log is {log.name}")
        shot = subprocess.run(["grim", "-t", "ppm", "-g", "0,0 1280x40", "-"], env=desktop.env,
                              capture_output=True, timeout=20)
        if shot.returncode != 0:
            return None
        image = Image.from_ppm(shot.stdout)
        ground = [(x, y) for x in range(image.width - 200, image.width) for y in range(image.height)
                  if image.pixel(x, y) == tray]
        if not ground:
            return None
        left, right = min(x for x, _ in ground), max(x for x, _ in ground)
        top, bottom = min(y for _, y in ground), max(y for _, y in ground)
        inked = [image.pixel(x, y) for x in range(left, right + 1) for y in range(top, bottom + 1)
                 if image.pixel(x, y) != tray]
        return ((left + right) // 2, (top + bottom) // 2, inked) if inked else None

    x, y, inked = wait_until(icon, loaded(30), "Vantel's icon drawn on waybar's tray")
    desktop.screenshot("realapp-waybar-default")
    best = max(contrast(colour, tray) for colour in inked)
    print(f"     waybar's default tray: the icon at {best:.2f}:1", flush=True)
    check(best >= 3, f"the tray icon on waybar's default style: best contrast {best:.2f}")
    # With another program in front, a left click on the icon: waybar hands no activation
    # token, and the note window still comes forward or is marked urgent.
    other_log = open(os.path.join(desktop.root, "foot.log"), "ab")
    other = desktop.spawn("foot", ["foot", "--title", "Other program"], stdout=other_log, stderr=other_log)
    wait_focused(desktop, other.pid, "Other program")
    desktop.click(x, y)
    print(f"     a click on waybar's icon: the note window {shown_or_urgent(desktop, app.process.pid, 'Vantel')}",
          flush=True)

    bar.terminate()
    bar.wait(10)
    status, _ = app.terminate()
    check(status == 0, f"vantel exited with {status}")


on_wayland(road_waybar_default_style)


@on_wayland
def road_wayland_dark(desktop):
    """road_desktop_turns_dark on Wayland: the empty note's placeholder and the typed text stay
    readable across switches."""
    road_desktop_turns_dark(desktop)


@on_wayland
def road_wayland_shortcuts(desktop):
    """On Wayland with a desktop portal that offers GlobalShortcuts: Vantel binds its five
    shortcut commands there, each with its Ctrl+Alt letter as the preferred trigger; the
    Keyboard Shortcuts section says they are registered with the desktop; the portal's
    Activated for Home, with another program in front, brings Home forward; a second
    launch lists the keys bound rather than binding them again. A portal that answers
    success and binds nothing (KDE's), or refuses, gets the section's refused line naming
    the commands to bind; the KDE one is not asked to bind again at a second launch."""
    memory = os.path.join(desktop.env["XDG_CONFIG_HOME"], "Vantel", "portal-shortcuts")
    refused = "Your desktop didn't register Vantel's shortcuts; they work while a Vantel window is in front."
    registered = "These shortcuts are registered with your desktop and work from anywhere."

    def settings_say(app, line):
        wait_focused(desktop, app.process.pid, "Vantel")
        desktop.key("ctrl+comma")
        app.wait_window("Settings", timeout=15)
        app.wait_text(line, timeout=10)

    def finish(app):
        status, _ = app.terminate()
        check(status == 0, f"vantel exited with {status}")

    portal = desktop.start_portal(2, shortcuts="bind")
    desktop.seed_defaults(SETUP_DONE)
    app = desktop.start_app()
    app.wait_window("Vantel", timeout=30)
    kind, bound = portal.asked()
    check(kind == "bound", "the first launch did not bind its shortcuts")
    bound = {shortcut: trigger for shortcut, trigger, _ in bound}
    expected = {"home": "CTRL+ALT+H", "search": "CTRL+ALT+S", "note": "CTRL+ALT+N", "backup": "CTRL+ALT+B",
                "capture": "CTRL+ALT+A"}
    check(bound == expected, f"the shortcuts bound with the portal: {bound}")
    settings_say(app, registered)
    desktop.screenshot("realapp-wayland-shortcuts")

    log = open(os.path.join(desktop.root, "foot.log"), "ab")
    other = desktop.spawn("foot", ["foot", "--title", "Other program"], stdout=log, stderr=log)
    wait_focused(desktop, other.pid, "Other program")
    portal.activate("home", desktop.activation_token())
    app.wait_window("Today", timeout=15)
    wait_focused(desktop, app.process.pid, "Today")
    desktop.screenshot("realapp-wayland-shortcut-home")
    finish(app)
    other.terminate()
    # Bound once: the next launch asks what the desktop holds.
    app = desktop.start_app()
    app.wait_window("Vantel", timeout=30)
    check(portal.asked()[0] == "listed", "a second launch bound the same shortcuts again")
    settings_say(app, registered)
    finish(app)

    for mode in ("kde", "refuse"):
        portal.process.terminate()
        portal.process.wait(10)
        if os.path.exists(memory):
            os.remove(memory)
        portal = desktop.start_portal(2, shortcuts=mode)
        app = desktop.start_app()
        app.wait_window("Vantel", timeout=30)
        check(portal.asked()[0] == "bound", f"Vantel did not bind its shortcuts with the {mode} portal")
        settings_say(app, refused)
        app.wait_text("vantel open-home, vantel search, vantel open-note, vantel backup or vantel quick-note",
                      timeout=10)
        desktop.screenshot(f"realapp-wayland-shortcuts-{mode}")
        finish(app)
        if mode == "kde":
            # Answered success with nothing bound, the desktop is not asked to bind again
            # (KDE's opens its shortcut settings at each BindShortcuts).
            app = desktop.start_app()
            app.wait_window("Vantel", timeout=30)
            check(portal.asked()[0] == "listed", "a second launch with the KDE portal bound its shortcuts again")
            settings_say(app, refused)
            finish(app)


def on_kwin(road):
    """Marks a road that runs on KWin, with KDE's own portal, where they are installed."""
    road.kwin = True
    return road


@on_kwin
def road_kde_shortcuts(desktop):
    """On KWin with KDE's own portal, which answers BindShortcuts with success and no
    shortcuts for a program outside a sandbox (kglobalaccel is given no component for it,
    so Ctrl+Alt+H does nothing): setup's last page and Settings say the keys were not
    registered, naming the commands to bind (`vantel open-home` first). The first launch's
    one BindShortcuts has the portal open System Settings' shortcut page; a second launch
    only lists the keys, and opens nothing."""
    desktop.start_kde_portal()
    app = desktop.start_app(skip_setup=False)
    setup_opens_alone(app, desktop, "realapp-kde-setup")
    walk_to_done(app, desktop, {}, shots=False, done_line="To open it from anywhere, add a shortcut for vantel "
                 "open-home in your desktop's keyboard settings")
    check(desktop.portal_said("BindShortcuts called") == 1,
          f"the first launch asked the portal to bind {desktop.portal_said('BindShortcuts called')} times")
    wait_until(desktop.opened_by_portal, loaded(10), "the portal to open its shortcut settings at the binding")
    opened = desktop.opened_by_portal()
    app.press("Open Home" if app.find(name="Open Home", role="push button") else "Open Mail Stand-in")
    wait_until(lambda: not any(w.name == "Set Up Vantel" for w in app.showing_windows()), 10, "setup to close")
    desktop.setup_done = True
    app.wait_window("Vantel", timeout=15)
    refused = "Your desktop didn't register Vantel's shortcuts; they work while a Vantel window is in front."
    commands = "vantel open-home, vantel search, vantel open-note, vantel backup or vantel quick-note"

    def settings_refuse(app):
        # File ▸ Settings… through its accessible action: no keys can be typed into KWin here.
        on_fresh_node(lambda: next(iter(app.find(name="Settings…", role="menu item", showing=False)), None),
                      lambda node: node.queryAction().doAction(0), 10, 'the menu item "Settings…"')
        app.wait_window("Settings", timeout=15)
        app.wait_text(refused, timeout=10)
        app.wait_text(commands, timeout=10)

    settings_refuse(app)
    status, _ = app.terminate()
    check(status == 0, f"vantel exited with {status}")

    app = desktop.start_app()
    app.wait_window("Vantel", timeout=30)
    wait_until(lambda: desktop.portal_said("ListShortcuts called") + desktop.portal_said("BindShortcuts called") >= 2,
               loaded(20), "the second launch to ask the portal for its keys")
    settings_refuse(app)
    check(desktop.portal_said("BindShortcuts called") == 1, "the second launch bound the keys again")
    check(desktop.opened_by_portal() == opened,
          f"the second launch had the portal open {desktop.opened_by_portal()[len(opened):]}")
    status, _ = app.terminate()
    check(status == 0, f"vantel exited with {status}")


@on_kwin
def road_kde_gtk_launch(desktop):
    """On KWin, the note window open and another GTK program in front: that program starts
    `vantel` from its desktop entry through GTK's launch context, which hands the
    compositor's token on as DESKTOP_STARTUP_ID only, and the note window comes to the
    front."""
    desktop.seed_defaults(SETUP_DONE)
    applications = os.path.join(desktop.env["XDG_DATA_HOME"], "applications")
    os.makedirs(applications, exist_ok=True)
    entry = os.path.join(applications, "vantel.desktop")
    with open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "share", "applications",
                           "vantel.desktop"), encoding="utf-8") as file:
        text = file.read()
    # The entry as installed, its command the binary under test.
    with open(entry, "w", encoding="utf-8") as file:
        file.write(re.sub(r"(?m)^Exec=vantel\b", "Exec=" + os.path.abspath(desktop.paths.vantel), text))
    app = desktop.start_app()
    app.wait_window("Vantel", timeout=30)
    wait_focused(desktop, app.process.pid, "Vantel")
    script = os.path.join(os.path.dirname(os.path.abspath(__file__)), "gtk_launcher.py")
    launcher_env = {k: v for k, v in desktop.env.items() if k not in ("XDG_ACTIVATION_TOKEN", "DESKTOP_STARTUP_ID")}
    launcher = subprocess.Popen(["/usr/bin/python3", script, "Other program", entry], env=dict(launcher_env,
                                GDK_BACKEND="wayland"), stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True,
                                start_new_session=True)
    desktop.processes.append(("gtk launcher", launcher))
    wait_until(lambda: launcher.stdout.readline().strip() == "ready", loaded(20), "the GTK program to show")
    wait_focused(desktop, launcher.pid, "Other program")
    launcher.stdin.write("launch\n")
    launcher.stdin.flush()
    said = launcher.stdout.readline().split()
    check(said[:1] == ["launched"], f"the GTK program could not launch vantel: {said}")
    wait_focused(desktop, app.process.pid, "Vantel")
    status, _ = app.terminate()
    check(status == 0, f"vantel exited with {status}")


def on_weston(road):
    """Marks a road that runs on weston, where Qt draws its own window decorations."""
    road.weston = True
    return road


def window_box(image, background):
    """(left, top, right, bottom) of everything on screen that is not the background."""
    rows = [y for y in range(image.height) if any(image.pixel(x, y) != background for x in range(0, image.width, 4))]
    if not rows:
        return None
    columns = [x for x in range(image.width) if any(image.pixel(x, y) != background for y in range(rows[0], rows[-1] + 1, 4))]
    return columns[0], rows[0], columns[-1] + 1, rows[-1] + 1


@on_weston
def road_wayland_title_bar(desktop):
    """On weston, which leaves window decorations to the program as mutter does: with the
    desktop dark, the title bar Qt draws over the note window is dark, not white, and its
    title and buttons readable; after the desktop turns light it is light, and dark again
    after it turns dark."""
    from realapp import luminance
    portal = desktop.start_portal(1)
    desktop.seed_defaults(SETUP_DONE)
    app = desktop.start_app()
    app.wait_window("Vantel", timeout=30)
    seen = []

    def title_bar(dark):
        image = desktop.screen_image()
        box = window_box(image, desktop.BACKGROUND)
        if box is None:
            seen.append("no window on screen")
            return False
        left, top, right, _ = box
        # Qt's title bar: 30 pixels over the window, its icon (left) left out.
        background, ink, ratio = image.text_contrast(left + 40, top + 2, right - left - 44, 26)
        seen.append(f"background {background}, ink {ink}, contrast {ratio:.2f}")
        return ratio >= 3 and (luminance(background) < 0.1 if dark else luminance(background) > 0.6)

    for dark, scheme, name in ((True, None, "dark"), (False, 2, "light"), (True, 1, "dark-again")):
        if scheme is not None:
            portal.set_color_scheme(scheme)
        try:
            wait_until(lambda: title_bar(dark), loaded(15), f"a {'dark' if dark else 'light'} title bar")
        except Failure as failure:
            raise Failure(f"{failure}; the title bar: {seen[-1] if seen else 'never read'}") from None
        desktop.screenshot(f"realapp-weston-title-bar-{name}")
    status, _ = app.terminate()
    check(status == 0, f"vantel exited with {status}")


def press_named(app, name, timeout=10):
    """Runs the first action of the first control of that name."""
    on_fresh_node(lambda: control_named(app, name), lambda node: node.queryAction().doAction(0), timeout,
                  f'a control "{name}"')


def road_settings(desktop):
    """Settings from the note window: Ctrl+, opens General; "Taskbar" stores the taskbar
    presence and the tray icon goes; Warm recolours the open note; Restore Defaults keeps
    the presence and the setup version; every page opens. (Reopening on the last page is
    checked by the offscreen application test.)"""
    import json

    def stored():
        path = os.path.join(desktop.env["XDG_CONFIG_HOME"], "Vantel", "defaults.json")
        try:
            with open(path, encoding="utf-8") as file:
                return {key: value["value"] for key, value in json.load(file)["values"].items()}
        except (OSError, ValueError, KeyError):
            return {}

    def window_named(app, title):
        return str(wait_until(lambda: app.x_windows(title), 10, f'the X window "{title}"')[0])

    def heading(app, title):
        return page_heading(app, title)

    desktop.seed_defaults(SETUP_DONE)
    app = desktop.start_app()
    wait_until(lambda: app.tray_icon(), 20, "Vantel's icon in the tray")
    # A second launch brings the note window forward; the mail stand-in shows a note in it.
    second = desktop.start_app()
    second.process.wait(15)
    app.wait_window("Vantel", timeout=10)
    desktop.mailsim("select", ROW_ID)
    app.wait_text(SUBJECT, timeout=25)
    note = window_named(app, "Vantel")
    desktop.run(["xdotool", "windowactivate", note], check=False)
    time.sleep(0.5)
    light = desktop.pixel(note, 60, 420)

    desktop.press_keys(note, "ctrl+comma")
    app.wait_window("Settings")
    # Beside the note window, whose colours are read below: the window manager may put
    # Settings over it, and a covered part of a window reads black.
    desktop.run(["xdotool", "windowmove", "--sync", window_named(app, "Settings"), "520", "0"], check=False)
    heading(app, "General")
    desktop.screenshot("realapp-settings-general")

    press_named(app, "Taskbar")
    wait_until(lambda: stored().get("tobrenz.pref.app.presence") == "dock", 10, 'the presence "dock" stored')
    wait_until(lambda: app.tray_icon() is None, 10, "the tray icon to go")

    press_named(app, "Appearance")
    heading(app, "Appearance")
    press_named(app, "Warm")
    wait_until(lambda: stored().get("tobrenz.pref.appearance.preset") == "warm", 10, "the Warm design stored")
    # Read until it settles on the Warm paper: a read in the middle of the window's repaint
    # can see neither colour.
    seen = []

    def warm_paper():
        seen.append(desktop.pixel(note, 60, 420))
        red, green, blue = seen[-1]
        return abs(red - 0xF5) <= 3 and abs(green - 0xF0) <= 3 and abs(blue - 0xE6) <= 3

    try:
        wait_until(warm_paper, 10, "the note window to take the Warm colours")
    except Failure:
        raise Failure(f"the note window shows {seen[-3:]} under the Warm design (light was {light})") from None
    desktop.screenshot("realapp-settings-warm")

    press_named(app, "Restore Defaults…")
    app.wait_text("Restore the default appearance?")
    press_named(app, "Restore Defaults")
    wait_until(lambda: "tobrenz.pref.appearance.preset" not in stored(), 10, "the design to return to its default")
    values = stored()
    check(values.get("tobrenz.pref.app.presence") == "dock", f"Restore Defaults changed the presence: {values}")
    check(values.get("tobrenz.pref.setup.version") == 1, f"Restore Defaults changed the setup version: {values}")
    desktop.screenshot("realapp-settings-restored")

    for page in ("General", "Appearance", "Data & Privacy", "Account"):
        press_named(app, page)
        try:
            heading(app, page)
        except Failure:
            # Under a loaded machine a press can be lost; a user would click again.
            press_named(app, page)
            heading(app, page)
        desktop.screenshot("realapp-settings-" + page.split()[0].lower())
    status, _ = app.terminate()
    check(status == 0, f"vantel exited with {status}")


def road_company_and_quick_note(desktop):
    """A typed note files its email into the sender's company, which the note window's
    company line shows; the tray's Quick Note... adds a line that the note window shows and
    the database holds."""
    desktop.seed_defaults({**SETUP_DONE, "tobrenz.pref.app.presence": {"type": "string", "value": "both"}})
    app = desktop.start_app()
    app.wait_window("Vantel")
    desktop.mailsim("select", ROW_ID)
    app.wait_text(SUBJECT, timeout=25)
    # Typed into the focused window: with the tray icon docked, the application's last
    # X window is the icon, not the note window.
    def type_focused(text):
        desktop.run(["xdotool", "type", "--delay", "30", text], timeout=30)

    field = editor_of(app)
    app.click_into(field)
    type_focused(TYPED)
    wait_until(lambda: app.find(name="Northwind · 1 of 1"), 15, 'the company line "Northwind · 1 of 1"')
    desktop.screenshot("realapp-company-line")

    icon = wait_until(lambda: app.tray_icon(), 20, "Vantel's icon in the tray")
    app.open_tray_menu(icon)
    time.sleep(1.0)
    desktop.screenshot("realapp-tray-menu-quick-note")
    # "Quick Note…" is the third entry, after the note window and Home.
    desktop.run(["xdotool", "key", "Down", "Down", "Down", "Return"])
    app.wait_window("Quick Note", timeout=10)
    wait_until(lambda: app.find(name="Add a line to its note"), 10, "the Quick Note field")
    time.sleep(0.5)
    desktop.screenshot("realapp-quick-note")
    type_focused("Send the link")
    desktop.run(["xdotool", "key", "Return"])
    expected = TYPED + "\nSend the link"
    wait_until(lambda: desktop.note_for(MESSAGE_ID) == expected, 10, "the line saved with the note")
    wait_until(lambda: not any(w.name == "Quick Note" for w in app.showing_windows()), 10,
               "the Quick Note panel to hide")
    wait_until(lambda: any(expected in text for text in app.texts()), 10, "the note window to show the line")
    desktop.screenshot("realapp-quick-note-added")
    status, _ = app.terminate()
    check(status == 0, f"vantel exited with {status}")


def road_organiser(desktop):
    """With advanced organising on, the note window puts the email into a new list, gives
    it a new tag, and tracks it as waiting with a due day; the database holds each of them
    on the email, where Home and search read them."""
    desktop.seed_defaults({**SETUP_DONE, "tobrenz.pref.advancedOrganising": {"type": "bool", "value": True}})
    app = desktop.start_app()
    app.wait_window("Vantel")
    window = app.x_window()
    # Tall enough that the tags bar stays under the chip row.
    desktop.run(["xdotool", "windowsize", "--sync", window, "640", "680"], check=False)
    desktop.mailsim("select", ROW_ID)
    app.wait_text(SUBJECT, timeout=25)
    field = editor_of(app)
    app.click_into(field)
    app.type(TYPED)
    wait_until(lambda: desktop.note_for(MESSAGE_ID) == TYPED, 10, f'"{TYPED}" saved under {MESSAGE_ID}')

    def open_menu(name, downs):
        button = wait_until(lambda: (app.find(name=name, role="push button") or [None])[0], 10,
                            f'a button "{name}"')
        app.click_into(button)
        time.sleep(0.7)
        desktop.run(["xdotool", "key", *(["Down"] * downs), "Return"])

    def name_in_prompt(title, label, text):
        app.wait_window(title, timeout=10)
        time.sleep(0.5)
        field = wait_until(lambda: (app.find(name=label, role="text") or [None])[0], 10, f'the field "{label}"')
        app.click_into(field)
        desktop.run(["xdotool", "type", "--delay", "30", text], timeout=30)
        desktop.screenshot("realapp-organiser-" + title.replace(" ", "-").lower())
        desktop.run(["xdotool", "key", "Return"])
        wait_until(lambda: not any(w.name == title for w in app.showing_windows()), 10, f'the "{title}" sheet to close')

    def query(sql):
        connection = sqlite3.connect(f"file:{desktop.database}?mode=ro", uri=True, timeout=5)
        try:
            return connection.execute(sql, (MESSAGE_ID, f"<{MESSAGE_ID}>")).fetchall()
        finally:
            connection.close()

    email = "(e.message_id = ? OR e.message_id = ?)"
    # Lists: "You have no lists yet" (disabled), then "New List…".
    open_menu("Add to List", 1)
    name_in_prompt("New list", "List name", "Job hunt")
    wait_until(lambda: app.find(name="In 1 list", role="push button"), 10, 'the label "In 1 list"')
    items = query("SELECT c.name FROM chain_items i JOIN chains c ON c.id = i.chain_id"
                  " JOIN email_references e ON e.id = i.email_reference_id WHERE " + email)
    check(items == [("Job hunt",)], f"the lists holding the email: {items}")
    desktop.screenshot("realapp-organiser-chip-row")

    # Tags: the launch added the four premade tags once, so the menu holds them, a divider,
    # then "New Tag…".
    connection = sqlite3.connect(f"file:{desktop.database}?mode=ro", uri=True, timeout=5)
    try:
        premade = sorted(name for (name,) in connection.execute("SELECT name FROM tags"))
    finally:
        connection.close()
    check(premade == ["Follow up", "Important", "Personal", "Referral"], f"the tags after launch: {premade}")
    open_menu("Add Tag", 5)
    name_in_prompt("New tag", "Tag name", "Urgent")
    wait_until(lambda: app.find(name="Remove tag Urgent", role="push button"), 10, 'the chip of "Urgent"')
    tags = query("SELECT t.name FROM email_tags et JOIN tags t ON t.id = et.tag_id"
                 " JOIN email_references e ON e.id = et.email_reference_id WHERE " + email)
    check(tags == [("Urgent",)], f"the email's tags: {tags}")

    # Status: Open, Waiting, Done, then "Due Date…".
    open_menu("Tracker status", 2)
    status_sql = ("SELECT s.status, s.due_on FROM email_status s"
                  " JOIN email_references e ON e.id = s.email_reference_id WHERE " + email)
    wait_until(lambda: query(status_sql) == [("waiting", None)], 10, "the email's status waiting")
    open_menu("Tracker status", 4)
    app.wait_window("Due date", timeout=10)
    time.sleep(0.5)
    desktop.screenshot("realapp-organiser-due-date")
    desktop.run(["xdotool", "key", "Return"])
    today = time.strftime("%Y-%m-%d")
    wait_until(lambda: query(status_sql) == [("waiting", today)], 10, f"the email waiting, due {today}")
    time.sleep(0.5)
    desktop.screenshot("realapp-organiser-tracked")
    status, _ = app.terminate()
    check(status == 0, f"vantel exited with {status}")


def road_tags_without_a_note(desktop):
    """With advanced organising on and no note typed: Add Tag's spoken hint says the tags are
    the email's, and so they are: a tag chosen from its menu is stored on the email, and no
    note is made. The email is stored with its sender, as `vantel tag` stores another's, so
    `from:` finds them."""
    desktop.seed_defaults({**SETUP_DONE, "tobrenz.pref.advancedOrganising": {"type": "bool", "value": True}})
    app = desktop.start_app()
    app.wait_window("Vantel")
    desktop.run(["xdotool", "windowsize", "--sync", app.x_window(), "640", "680"], check=False)
    desktop.mailsim("select", ROW_ID)
    app.wait_text(SUBJECT, timeout=25)
    button = wait_until(lambda: (app.find(name="Add Tag", role="push button") or [None])[0], 10, 'a button "Add Tag"')
    check(button.description == "Tags belong to the email", f"Add Tag's hint says {button.description!r}")
    app.click_into(button)
    time.sleep(0.7)
    desktop.run(["xdotool", "key", "Down", "Return"])

    def tags():
        return query(desktop.database, "SELECT t.name FROM email_tags et JOIN tags t ON t.id = et.tag_id"
                     " JOIN email_references e ON e.id = et.email_reference_id"
                     " WHERE e.message_id = ? OR e.message_id = ?", (MESSAGE_ID, f"<{MESSAGE_ID}>"))

    wait_until(lambda: tags(), 10, "a tag stored on the email")
    name = tags()[0][0]
    wait_until(lambda: app.find(name=f"Remove tag {name}", role="push button"), 10, f'the chip of "{name}"')
    desktop.screenshot("realapp-tags-without-a-note")
    check(desktop.note_for(MESSAGE_ID) is None, "tagging the email saved a note")

    def sender_key(message_id):
        rows = query(desktop.database, "SELECT l.sender_key FROM email_labels l JOIN email_references e"
                     " ON e.id = l.email_reference_id WHERE e.message_id = ? OR e.message_id = ?",
                     (message_id, f"<{message_id}>"))
        return rows[0][0] if rows else None

    wait_until(lambda: sender_key(MESSAGE_ID), 10, "the tagged email stored with its sender")
    desktop.mailsim("select", OTHER_ROW_ID)
    app.wait_text("entrevista", timeout=25)
    tagged = desktop.run([desktop.paths.vantel, "tag", "Followed"], check=False, timeout=40)
    check(tagged.returncode == 0, f"vantel tag: {tagged.returncode} {tagged.stderr.strip()}")
    wait_until(lambda: sender_key(OTHER_MESSAGE_ID), 10, "the email `vantel tag` tagged stored with its sender")
    check(sender_key(OTHER_MESSAGE_ID) != sender_key(MESSAGE_ID), "two senders stored as one")
    check(desktop.note_for(OTHER_MESSAGE_ID) is None, "vantel tag saved a note")
    status, _ = app.terminate()
    check(status == 0, f"vantel exited with {status}")


JOBS_MAILBOX = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "Fixtures", "Mail",
                            "jobs-mailbox.json")
JOB_ROW = "6101"
JOB_SUBJECT = "Summer 2026 internship application received"
JOB_MESSAGE_ID = "20261203081500.77AB@careers.acme.example"
GMAIL_ORIGIN = "chrome-extension://hbjfmnlpcgaokdieefkgmmboliadnlph"  # the build's default extension id
BRIDGE_PORT = 48721

# The first scan of the setup road finds job emails to show.
road_setup.mailbox = JOBS_MAILBOX


def query(path, sql, arguments=()):
    """Rows of a read-only query, or None while the database is not there yet."""
    if not os.path.exists(path):
        return None
    connection = sqlite3.connect(f"file:{path}?mode=ro", uri=True, timeout=5)
    try:
        return connection.execute(sql, arguments).fetchall()
    except sqlite3.OperationalError:
        return None
    finally:
        connection.close()


def rule_marks(desktop):
    """The marks of what the rules acted on, in their file beside the notes database."""
    return query(os.path.join(os.path.dirname(desktop.database), "rule-marks.sqlite"),
                 "SELECT mark FROM marks ORDER BY rowid")


def tracker_items(path):
    return query(path, "SELECT a.company_name, a.role, (SELECT COUNT(*) FROM application_emails e"
                       " WHERE e.application_id = a.id) FROM applications a") or []


def parent_pid(pid):
    """The parent of pid from /proc; None once it is gone."""
    try:
        with open(f"/proc/{pid}/stat") as stat:
            return int(stat.read().rsplit(")", 1)[1].split()[1])
    except (OSError, IndexError, ValueError):
        return None


def listener_pid(port):
    """The process listening on 127.0.0.1:port, from ss; None when there is none."""
    output = subprocess.run(["ss", "-Hltnp", f"sport = :{port}"], capture_output=True, text=True).stdout
    for part in output.split("pid=")[1:]:
        return int(part.split(",")[0])
    return None


def post_gmail(path, message):
    request = urllib.request.Request(
        f"http://127.0.0.1:{BRIDGE_PORT}{path}", data=json.dumps(message).encode(), method="POST",
        headers={"Origin": GMAIL_ORIGIN, "Host": "localhost", "Content-Type": "application/json"})
    with urllib.request.urlopen(request, timeout=5) as response:
        return response.status


FOREIGN_SENDER = r"""
import json, socket, sys
body = sys.stdin.buffer.read()
head = ("POST /gmail/scanned HTTP/1.1\r\nHost: localhost\r\nOrigin: %s\r\nContent-Type: application/json\r\n"
        "Content-Length: %d\r\n\r\n" % (sys.argv[2], len(body))).encode()
got = b""
try:
    s = socket.create_connection(("127.0.0.1", int(sys.argv[1])), timeout=5)
    s.sendall(head + body)
    while True:
        chunk = s.recv(4096)
        if not chunk:
            break
        got += chunk
except OSError:
    pass
print(got.split(b"\r\n")[0].decode() if got else "no answer")
"""


def start_with_bridge(desktop):
    """Vantel set up for Gmail and reading, once its bridge listens."""
    desktop.seed_defaults({**SETUP_DONE, "GmailOffered": {"type": "bool", "value": True},
                           "tobrenz.pref.mail.client": {"type": "string", "value": "both"},
                           "tobrenz.pref.tracker.readingConsent": {"type": "string", "value": "allowed"}})
    app = desktop.start_app()
    app.wait_window("Vantel")
    owner = wait_until(lambda: listener_pid(BRIDGE_PORT), 15, "the bridge to listen")
    check(owner == app.process.pid, f"port {BRIDGE_PORT} belongs to process {owner}, not to this vantel")
    return app


def road_bridge_this_user_only(desktop):
    """The bridge is on loopback, where every account of the computer can connect: a post
    with the extension's Origin from another user (run as nobody) gets no answer and files
    nothing, while this user's posts are filed; and a sender renewing 64 half-sent
    connections costs none of 40 good posts its answer."""
    app = start_with_bridge(desktop)

    def job(company, message_id):
        return {"messageId": message_id, "subject": JOB_SUBJECT,
                "from": f"{company} Careers <jobs@{company.lower()}.example>",
                "date": "Thu, 03 Dec 2026 10:00:00 +0000", "account": "sam.okafor@gmail.com", "count": 1,
                "body": f"Thank you for applying to the Data Science Intern role at {company}."}

    python = shutil.which("python3", path="/usr/bin:/bin")
    if os.geteuid() == 0 and shutil.which("setpriv") and python:
        answered = subprocess.run(
            ["setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups", python, "-c", FOREIGN_SENDER,
             str(BRIDGE_PORT), GMAIL_ORIGIN],
            input=json.dumps(job("Forgedco", "<forged-1@mail.gmail.com>")).encode(), capture_output=True,
            timeout=30)
        print(f"  another user's post: {answered.stdout.decode().strip()} {answered.stderr.decode().strip()[-200:]}")
        check(answered.stdout.decode().strip() == "no answer",
              f"another user's post was answered: {answered.stdout!r} {answered.stderr!r}")
    else:
        print("  another user's post: not tried (needs root and setpriv to run a sender as nobody)")
    check(post_gmail("/gmail/scanned", job("Bluegate", "<own-1@mail.gmail.com>")) in (200, 204),
          "this user's post was refused")
    wait_until(lambda: any(company == "Bluegate" for company, _, _ in tracker_items(desktop.database)), 20,
               "this user's post filed into the tracker")
    check(not any(company == "Forgedco" for company, _, _ in tracker_items(desktop.database)),
          "another user's post was filed into the tracker")

    # Half-sent connections renewed as fast as they are cut.
    flooding = threading.Event()
    flooding.set()

    def flood():
        held = []
        while flooding.is_set():
            for sock in list(held):
                try:
                    sock.setblocking(False)
                    if sock.recv(1) == b"":
                        raise OSError
                except BlockingIOError:
                    continue
                except OSError:
                    held.remove(sock)
                    sock.close()
            while len(held) < 64:
                try:
                    sock = socket.create_connection(("127.0.0.1", BRIDGE_PORT), timeout=2)
                    sock.sendall(b"POST /gmail/scanned HTTP/1.1\r\nHost: localhost")
                    held.append(sock)
                except OSError:
                    break
            time.sleep(0.005)
        for sock in held:
            sock.close()

    flooder = threading.Thread(target=flood, daemon=True)
    flooder.start()
    time.sleep(0.5)
    statuses = {}
    for n in range(40):
        try:
            status = post_gmail("/gmail/scanned", {"messageId": f"<good-{n}@mail.gmail.com>",
                                                   "subject": "Your newsletter", "from": "News <news@corp.example>",
                                                   "account": "sam.okafor@gmail.com", "count": 1, "body": "Hello."})
        except urllib.error.HTTPError as error:
            status = error.code
        except OSError:
            status = "no answer"
        statuses[status] = statuses.get(status, 0) + 1
    flooding.clear()
    flooder.join(10)
    good = sum(count for status, count in statuses.items() if status in (200, 204))
    print(f"  good posts beside 64 renewed half-sent connections: {good} of 40 answered {statuses}")
    check(good == 40, f"good posts failed beside the half-sent connections: {statuses}")
    status, _ = app.terminate()
    check(status == 0, f"vantel exited with {status}")


def road_filer(desktop):
    """Reading not asked yet: a job email shows the reading question; "Allow Reading" files it
    into the built-in tracker; a Gmail message posted twice by the browser extension is filed
    once."""
    desktop.seed_defaults({**SETUP_DONE, "GmailOffered": {"type": "bool", "value": True},
                           "tobrenz.pref.mail.client": {"type": "string", "value": "both"}})
    # Without the system's script runner the mail stand-in on the path reads the message.
    desktop.env["PATH"] = os.path.dirname(os.path.abspath(desktop.paths.mailsim)) + os.pathsep + desktop.env["PATH"]
    app = desktop.start_app()
    app.wait_window("Vantel")
    desktop.mailsim("select", JOB_ROW)
    app.wait_text(JOB_SUBJECT, timeout=25)
    wait_until(lambda: app.find(name="Allow Reading", role="push button"), 15,
                       'the reading question\'s "Allow Reading"')
    time.sleep(0.5)
    desktop.screenshot("realapp-reading-question")
    check(not tracker_items(desktop.database), "nothing is filed before the user answers")
    app.press("Allow Reading")
    wait_until(lambda: any(company == "Acme" for company, _, _ in tracker_items(desktop.database)), 20,
               "the job email filed into the built-in tracker")
    wait_until(lambda: not app.find(name="Allow Reading", role="push button"), 10, "the question to go away")
    desktop.screenshot("realapp-reading-allowed")
    consent = json.load(open(os.path.join(desktop.env["XDG_CONFIG_HOME"], "Vantel", "defaults.json")))
    check(consent["values"].get("tobrenz.pref.tracker.readingConsent", {}).get("value") == "allowed",
          "the answer is stored")

    # The bridge must be this copy's, never another one's on the machine.
    owner = wait_until(lambda: listener_pid(BRIDGE_PORT), 15, "the bridge to listen")
    check(owner == app.process.pid, f"port {BRIDGE_PORT} belongs to process {owner}, not to this vantel")
    message = {"messageId": "<cafe-2201@mail.gmail.com>", "subject": JOB_SUBJECT,
               "from": "Bluegate Careers <jobs@bluegate.example>", "date": "Thu, 03 Dec 2026 10:00:00 +0000",
               "account": "sam.okafor@gmail.com", "count": 1,
               "body": "Thank you for applying to the Data Science Intern role at Bluegate."}
    for _ in range(2):
        status = post_gmail("/gmail/scanned", message)
        check(status in (200, 204), f"the bridge answered {status}")
    wait_until(lambda: any(company == "Bluegate" for company, _, _ in tracker_items(desktop.database)), 20,
               "the Gmail message filed into the built-in tracker")
    time.sleep(1.0)
    rows = [row for row in tracker_items(desktop.database) if row[0] == "Bluegate"]
    check(len(rows) == 1 and rows[0][2] == 1, f"the Gmail message is filed once: {rows}")
    status, _ = app.terminate()
    check(status == 0, f"vantel exited with {status}")


road_filer.mailbox = JOBS_MAILBOX


def road_demo_tracker(desktop):
    """Demo mode seeds the built-in tracker: one item per company and role, 73 emails."""
    app = desktop.start_app("-VantelDemoData", "YES")
    app.wait_window("Vantel")
    app.wait_text("Next steps: technical interview", timeout=40)

    def seeded():
        for path in glob.glob(os.path.join(desktop.env["XDG_RUNTIME_DIR"], "**", "*.sqlite"), recursive=True):
            items = tracker_items(path)
            if len(items) == 35 and sum(count for _, _, count in items) == 73:
                return items
        return None

    items = wait_until(seeded, 30, "the demo's 35 tracker items with their 73 emails")
    check(len({(company, role) for company, role, _ in items}) == 35, "one item per company and role")
    desktop.screenshot("realapp-demo")
    status, _ = app.terminate()
    check(status == 0, f"vantel exited with {status}")


def road_email_link(desktop):
    """Format > Link to Email... (Ctrl+Shift+K) from B's note: A's subject typed into the
    panel finds A, and Return links it: after the autosave B's note holds the Markdown link
    to A's Message-ID."""
    app = desktop.start_app()
    app.wait_window("Vantel")

    # Typed into the focused window: the panel is a window of its own.
    def type_focused(text):
        desktop.run(["xdotool", "type", "--delay", "30", text], timeout=30)

    # A is noted first, which files it into the organiser where the panel searches.
    desktop.mailsim("select", ROW_ID)
    app.wait_text(SUBJECT, timeout=25)
    app.click_into(editor_of(app))
    type_focused(TYPED)
    wait_until(lambda: desktop.note_for(MESSAGE_ID) == TYPED, 10, f'"{TYPED}" saved under {MESSAGE_ID}')
    wait_until(lambda: app.find(name="Northwind · 1 of 1"), 15, 'the company line "Northwind · 1 of 1"')

    desktop.mailsim("select", OTHER_ROW_ID)
    app.wait_text(OTHER_SUBJECT, timeout=25)
    # The pointer is still over the editor, where a synced move would wait for a motion forever.
    desktop.run(["xdotool", "mousemove", "1", "1"])
    app.click_into(editor_of(app))
    desktop.run(["xdotool", "key", "ctrl+shift+k"])
    app.wait_window("Link to Email", timeout=10)
    wait_until(lambda: app.find(name="Type to find an email.", role="label"), 10, '"Type to find an email."')
    time.sleep(0.5)
    desktop.screenshot("realapp-email-link-empty")

    type_focused("zzqx")
    wait_until(lambda: app.find(name="No emails match.", role="label"), 10, '"No emails match."')
    desktop.screenshot("realapp-email-link-no-match")
    desktop.run(["xdotool", "key", "ctrl+a", "BackSpace"])
    type_focused(SUBJECT)
    wait_until(lambda: app.find(name=SUBJECT, role="list item"), 10, f'"{SUBJECT}" among the results')
    time.sleep(0.5)
    desktop.screenshot("realapp-email-link-results")

    desktop.run(["xdotool", "key", "Return"])
    wait_until(lambda: not any(w.name == "Link to Email" for w in app.showing_windows()), 10,
               "the Link to Email panel to hide")

    def linked():
        note = desktop.note_for(OTHER_MESSAGE_ID)
        return note if note and note.startswith(f"[{SUBJECT}](message://%3C") else None

    note = wait_until(linked, 10, f"the link to A saved under {OTHER_MESSAGE_ID}")
    check(note.endswith("%3E)") and "20261201093015.4F2A" in note and "\n" not in note,
          f"B's note holds {note!r}")
    desktop.screenshot("realapp-email-link-inserted")
    status, _ = app.terminate()
    check(status == 0, f"vantel exited with {status}")


def app_with_a_note(desktop):
    """vantel started, the first message selected and TYPED saved as its note."""
    app = desktop.start_app()
    app.wait_window("Vantel")
    desktop.mailsim("select", ROW_ID)
    app.wait_text(SUBJECT, timeout=25)
    app.click_into(editor_of(app))
    app.type(TYPED)
    wait_until(lambda: desktop.note_for(MESSAGE_ID) == TYPED, 10, f'"{TYPED}" saved under {MESSAGE_ID}')
    return app


def app_locks(pid, path):
    """The POSIX locks process `pid` holds on the file at `path`, as /proc/locks lists them."""
    info = os.stat(path)
    device = f"{os.major(info.st_dev):02x}:{os.minor(info.st_dev):02x}:{info.st_ino}"
    count = 0
    with open("/proc/locks", encoding="ascii") as file:
        for line in file:
            fields = line.split()
            # "1: POSIX  ADVISORY  READ 1234 08:01:5678 128 128"; waiters start with "->".
            if len(fields) >= 8 and fields[1] == "POSIX" and fields[4] == str(pid) and fields[5] == device:
                count += 1
    return count


def road_database_locks(desktop):
    """Link to Email searches at every keystroke while another program reads and writes the
    notes database, as database browsers and backup tools do: the app's SQLite locks on the
    database and its -shm stay listed in /proc/locks, the panel still finds the email, and
    the file passes its integrity check."""
    app = app_with_a_note(desktop)
    wait_until(lambda: app.find(name="Northwind · 1 of 1"), 15, 'the company line "Northwind · 1 of 1"')

    pid = app.process.pid
    shm = desktop.database + "-shm"

    def locks_kept(when):
        check(app_locks(pid, shm) > 0, f"vantel holds no lock on the -shm {when}")
        check(app_locks(pid, desktop.database) > 0, f"vantel holds no lock on the database {when}")

    desktop.run(["xdotool", "key", "ctrl+shift+k"])
    app.wait_window("Link to Email", timeout=10)
    wait_until(lambda: app.find(name="Type to find an email.", role="label"), 10, '"Type to find an email."')
    locks_kept("before the first keystroke")

    # Another program on the same file, between the keystrokes; the panel's field has the keyboard.
    outside = sqlite3.connect(desktop.database, timeout=10, isolation_level=None)
    try:
        for round, letter in enumerate(SUBJECT[:12] * 3):
            if round and round % 12 == 0:
                desktop.run(["xdotool", "key", "ctrl+a", "BackSpace"])
            desktop.run(["xdotool", "type", "--delay", "30", letter])
            time.sleep(0.15)
            count = outside.execute("SELECT COUNT(*) FROM notes").fetchone()[0]
            check(count >= 1, f"the outside read found {count} notes")
            outside.execute("UPDATE email_labels SET updated_at = updated_at + 1")
            locks_kept(f"after keystroke {round + 1}")
        wait_until(lambda: app.find(name=SUBJECT, role="list item"), 10, f'"{SUBJECT}" among the results')
        locks_kept("after the search")
        check(outside.execute("PRAGMA integrity_check").fetchall() == [("ok",)], "integrity_check is not ok")
    finally:
        outside.close()
    desktop.screenshot("realapp-database-locks")
    desktop.run(["xdotool", "key", "Escape"])

    # Another program holds the write lock longer than a save waits for it: the save is
    # refused, and once the lock goes the draft is saved with no key pressed.
    refused = ("Your note couldn't be saved yet, but your draft is still here. Vantel saves it by itself as "
               "soon as it can.")
    outside = sqlite3.connect(desktop.database, timeout=10, isolation_level=None)
    try:
        outside.execute("BEGIN IMMEDIATE")
        app.click_into(editor_of(app))
        desktop.run(["xdotool", "key", "ctrl+End"])
        app.type(" locked")
        app.wait_text(refused, timeout=20)
        outside.execute("ROLLBACK")
    finally:
        outside.close()
    wait_until(lambda: desktop.note_for(MESSAGE_ID) == TYPED + " locked", 15,
               f'"{TYPED} locked" saved after the lock went, with no key pressed')
    wait_until(lambda: not any(refused in t for t in app.texts()), 10, "the refusal gone after the save")
    status, _ = app.terminate()
    check(status == 0, f"vantel exited with {status}")


def road_large_paste(desktop):
    """Ten megabytes of text pasted into the note: refused with the limit's sentence before any
    of it is laid out, while vantel answers within 200 ms throughout; the note on screen and
    the stored one stay as they were."""
    app = app_with_a_note(desktop)
    pasted = os.path.join(desktop.root, "paste.txt")
    with open(pasted, "w", encoding="ascii") as file:
        file.write("pasted text " * 900_000)
    desktop.spawn("xclip", ["xclip", "-quiet", "-selection", "clipboard", "-i", pasted])
    wait_until(lambda: len(desktop.run(["xclip", "-selection", "clipboard", "-o"], check=False).stdout) > 10_000_000,
               20, "the text on the clipboard")
    app.click_into(editor_of(app))
    probe = AnswerProbe(desktop)
    desktop.run(["xdotool", "key", "ctrl+v"])
    app.wait_text("This note is too long (the limit is 100", timeout=20)
    time.sleep(1)
    longest = probe.stop()
    check(probe.answers > 20 and longest <= loaded(0.2),
          f"vantel stopped answering for {longest * 1000:.0f} ms during the paste ({probe.answers} answers)")
    check(editor_of(app).queryText().getText(0, -1) == TYPED, "the paste reached the note on screen")
    check(desktop.note_for(MESSAGE_ID) == TYPED, "the stored note changed")
    status, _ = app.terminate()
    check(status == 0, f"vantel exited with {status}")


def road_unsavable_draft_at_sigterm(desktop):
    """SIGTERM while the draft can't be saved, as a logout sends it: with another program
    holding the write lock, and with a draft past the 100,000-character limit, vantel asks
    nothing and ends within 5 s; the next launch shows the kept draft on its email and says
    so, and saves it once it can."""
    kept_notice = "Vantel couldn't save these changes before it quit, so it kept them."

    # Another program holds the write lock: the save is refused and tried again by itself.
    app = app_with_a_note(desktop)
    refused = "Your note couldn't be saved"
    outside = sqlite3.connect(desktop.database, timeout=10, isolation_level=None)
    try:
        outside.execute("BEGIN IMMEDIATE")
        app.click_into(editor_of(app))
        desktop.run(["xdotool", "key", "ctrl+End"])
        app.type(" locked")
        app.wait_text(refused, timeout=20)
        status, took = app.terminate(timeout=5)
        check(status == 0, f"vantel exited with {status} under the lock")
        print(f"  unsavable draft: ended {took:.1f} s after SIGTERM under another program's lock")
        outside.execute("ROLLBACK")
    finally:
        outside.close()
    check(desktop.note_for(MESSAGE_ID) == TYPED, "the draft was stored under the lock")
    app = desktop.start_app()
    # The window may open on the email at once, its kept draft marking it as changed.
    app.wait_window("Vantel", modified=True)
    desktop.mailsim("select", ROW_ID)
    app.wait_text(kept_notice, timeout=25)
    check(editor_of(app).queryText().getText(0, -1) == TYPED + " locked", "the kept draft is not on screen")
    wait_until(lambda: desktop.note_for(MESSAGE_ID) == TYPED + " locked", 15,
               "the kept draft saved once the lock went, with no key pressed")
    wait_until(lambda: not any(kept_notice in t for t in app.texts()), 10, "the notice gone after the save")

    # A draft past the limit: a paste up to the limit, then typing past it.
    stored = TYPED + " locked"
    pasted = os.path.join(desktop.root, "limit.txt")
    with open(pasted, "w", encoding="ascii") as file:
        file.write("y" * (100_000 - len(stored)))
    desktop.spawn("xclip", ["xclip", "-quiet", "-selection", "clipboard", "-i", pasted])
    wait_until(lambda: len(desktop.run(["xclip", "-selection", "clipboard", "-o"], check=False).stdout)
               == 100_000 - len(stored), 20, "the text on the clipboard")
    app.click_into(editor_of(app))
    desktop.run(["xdotool", "key", "ctrl+End"])
    desktop.run(["xdotool", "key", "ctrl+v"])
    wait_until(lambda: len(desktop.note_for(MESSAGE_ID) or "") == 100_000, 20, "the note saved at the limit")
    app.type(" past")
    app.wait_text("This note is too long (the limit is 100", timeout=20)
    status, took = app.terminate(timeout=5)
    check(status == 0, f"vantel exited with {status} with a draft past the limit")
    print(f"  unsavable draft: ended {took:.1f} s after SIGTERM with a draft past the limit")
    app = desktop.start_app()
    # The window may open on the email at once, its kept draft marking it as changed.
    app.wait_window("Vantel", modified=True)
    desktop.mailsim("select", ROW_ID)
    # The save of the kept draft is refused again: that notice comes first, the kept one next.
    app.wait_text("This note is too long (the limit is 100", timeout=25)
    click_named(app, "Notice 1 of 2. Show the next one")
    app.wait_text(kept_notice, timeout=10)
    shown = editor_of(app).queryText().getText(0, -1)
    check(len(shown) == 100_005 and shown.endswith("y past"), f"the kept draft is not on screen: {shown[-40:]!r}")
    status, _ = app.terminate(timeout=5)
    check(status == 0, f"vantel exited with {status}")


def road_typing_kill(desktop):
    """Steady typing at 20 keys a second, never pausing, and vantel killed with SIGKILL at a
    random moment: every time, the stored note holds all but the last few seconds of what
    the note showed just before the kill. CI kills twice; VANTEL_TYPING_KILLS=30
    VANTEL_TYPING_SECONDS=30 is the full run."""
    kills = int(os.environ.get("VANTEL_TYPING_KILLS", "2"))
    longest = float(os.environ.get("VANTEL_TYPING_SECONDS", "12"))
    # The seconds of keys a kill may cost: autosave's three after the first unsaved key, and
    # the time of the save before (its text is taken when it starts) and of this one.
    margin = 6.0
    seed = int(os.environ.get("VANTEL_TYPING_SEED", str(time.time_ns() % 1_000_000)))
    chance = random.Random(seed)
    print(f"  typing kills: seed {seed}")
    words = ["steady", "typing", "keeps", "going", "without", "a", "pause", "while", "the", "draft", "grows"]
    stored = ""
    worst = 0.0
    for round in range(kills):
        app = desktop.start_app()
        app.wait_window("Vantel")
        desktop.mailsim("select", ROW_ID)
        app.wait_text(SUBJECT, timeout=25)
        wait_until(lambda: (desktop.note_for(MESSAGE_ID) or "") == stored, 10, "the note as the last kill left it")
        wait_until(lambda: editor_of(app).queryText().getText(0, -1) == stored, 15,
                   "the note window showing the note as the last kill left it")
        # From the second launch on the pointer is where the last round left it.
        click_without_sync(desktop, editor_of(app))

        def caret_at_the_end():
            desktop.run(["xdotool", "key", "ctrl+End"])
            return editor_of(app).queryText().caretOffset == len(stored)

        wait_until(caret_at_the_end, 10, "the caret at the end of the note", interval=0.5)
        text = f" round{round} " + " ".join(chance.choice(words) for _ in range(int(longest * 20 / 5) + 40))
        typed = []  # (monotonic time the chunk was sent, keys sent by then)
        stop = threading.Event()

        def typing():
            sent = 0
            while sent < len(text) and not stop.is_set():
                chunk = text[sent:sent + 10]
                # Into what has the keyboard, as a user types: the note, clicked into above.
                desktop.run(["xdotool", "type", "--delay", "50", chunk], check=False)
                sent += len(chunk)
                typed.append((time.monotonic(), sent))

        typist = threading.Thread(target=typing, daemon=True)
        began = time.monotonic()
        typist.start()
        time.sleep(chance.uniform(min(longest / 2, 6.0), longest))
        # What the app had taken in, read just before the kill: under load keys reach it late.
        shown = editor_of(app).queryText().getText(0, -1)
        killed = time.monotonic()
        app.process.send_signal(signal.SIGKILL)
        app.process.wait(10)
        stop.set()
        typist.join(15)
        note = desktop.note_for(MESSAGE_ID) or ""
        check(note.startswith(stored), f"round {round}: the earlier text is kept: {note[:80]!r}")
        kept = note[len(stored):]
        check(text.startswith(kept), f"round {round}: the stored text is what was typed: {kept[-60:]!r}")
        taken = len(shown) - len(stored)
        check(taken - len(kept) <= margin * 20,
              f"round {round}: killed {killed - began:.1f} s into typing, {len(kept)} of the {taken} keys the "
              f"note showed are stored; shown {shown[-80:]!r}, stored {note[-80:]!r}")
        sent = max([count for at, count in typed if at <= killed] or [0])
        worst = max(worst, (sent - len(kept)) / 20)
        stored = note
    print(f"  typing kills: {kills} of {kills} kept all but the last {worst:.1f} s of the keys sent at most")


def road_bridge_flood(desktop):
    """Thousands of distinct Gmail posts from several local senders at once: past its limit
    the bridge answers 429, vantel's memory stays bounded, and SIGTERM ends it within 2 s
    though posts are still in hand."""
    app = start_with_bridge(desktop)

    def resident_mb():
        with open(f"/proc/{app.process.pid}/status") as status:
            for line in status:
                if line.startswith("VmRSS:"):
                    return int(line.split()[1]) / 1024
        return 0.0

    before = resident_mb()
    statuses = {}
    lock = threading.Lock()
    count = int(os.environ.get("VANTEL_FLOOD_POSTS", "4000"))

    def sender(first):
        for n in range(first, count, 8):
            message = {"messageId": f"<flood-{n}@mail.gmail.com>", "subject": f"Your application {n}",
                       "from": "Careers <jobs@corp.example>", "date": "Thu, 03 Dec 2026 10:00:00 +0000",
                       "account": "sam.okafor@gmail.com", "count": 1, "body": "Thank you for applying. " * 200}
            try:
                status = post_gmail("/gmail/scanned", message)
            except urllib.error.HTTPError as error:
                status = error.code
            except OSError:
                status = "no answer"
            with lock:
                statuses[status] = statuses.get(status, 0) + 1

    senders = [threading.Thread(target=sender, args=(first,), daemon=True) for first in range(8)]
    for thread in senders:
        thread.start()
    peak = before
    while any(thread.is_alive() for thread in senders):
        peak = max(peak, resident_mb())
        time.sleep(0.05)
    print(f"  bridge flood: {count} posts answered {statuses}; memory {before:.0f} MB before, {peak:.0f} MB at most")
    check(statuses.get(429, 0) > 0, f"no post was refused with 429: {statuses}")
    check(peak - before < 150, f"memory grew from {before:.0f} to {peak:.0f} MB")
    # Posts are still in hand: quitting does not wait for them.
    for n in range(40):
        try:
            post_gmail("/gmail/scanned", {"messageId": f"<late-{n}@mail.gmail.com>", "subject": "Your application",
                                          "from": "Careers <jobs@corp.example>", "account": "sam.okafor@gmail.com",
                                          "count": 1, "body": "Thank you for applying."})
        except (urllib.error.HTTPError, OSError):
            pass
    status, took = app.terminate(timeout=10)
    print(f"  bridge flood: SIGTERM ended vantel in {took:.2f} s")
    check(status == 0, f"vantel exited with {status}")
    check(took < 2.0, f"SIGTERM took {took:.2f} s to end vantel")


def cpu_seconds(pid):
    """User and system CPU time of the process so far, from /proc."""
    with open(f"/proc/{pid}/stat") as stat:
        fields = stat.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def road_idle(desktop):
    """Left alone with no email selected, vantel rests: once the waiting state's few pulses
    are over, it uses next to no CPU time."""
    app = desktop.start_app()
    app.wait_window("Vantel")
    app.wait_text("No message selected", timeout=25)
    time.sleep(8)  # the pulses of the waiting state, and the launch's own work
    pid = app.process.pid
    started, used = time.monotonic(), cpu_seconds(pid)
    time.sleep(10)
    share = (cpu_seconds(pid) - used) / (time.monotonic() - started)
    print(f"  idle: {100 * share:.2f} % of a CPU")
    check(share < 0.02, f"the idle application used {100 * share:.1f} % of a CPU")
    status, _ = app.terminate()
    check(status == 0, f"vantel exited with {status}")


def road_vantel_link(desktop):
    """A vantel:// link opened the way a browser opens one, through the installed desktop
    entry: forwarded to the running copy, or starting Vantel when none runs. Either way
    it reaches the question whether to connect (asked while Outlook runs)."""
    desktop.seed_defaults({**SETUP_DONE, "OutlookTestOrigin": {"type": "bool", "value": True}})
    entry = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "share", "applications",
                         "vantel.desktop")
    desktop.install_desktop_entry(entry)
    # Outlook, as the process list shows it: an executable of Outlook's name.
    programs = os.path.join(desktop.root, "bin")
    outlook = os.path.join(programs, "outlook-for-linux")
    shutil.copy("/bin/sleep", outlook)
    desktop.spawn("outlook", [outlook, "600"])
    first_token = "A" * 40
    second_token = "b-_9" * 10

    app = desktop.start_app()
    app.wait_window("Vantel")
    launcher = desktop.open_link(f"vantel://connect?app=outlook&token={first_token}")
    try:
        launcher.wait(20)
    except subprocess.TimeoutExpired:
        raise Failure("xdg-open kept running: the link was not forwarded to the running copy")
    check(launcher.returncode == 0, f"xdg-open exited with {launcher.returncode}")
    # The copy the link started hands it over and quits; on a busy machine that takes a moment.
    wait_until(lambda: desktop.vantel_pids() == [app.process.pid], 15,
               "the copy that forwarded the link to quit, leaving only the first vantel")
    app.wait_text("Let Outlook show you which email is open?")
    desktop.screenshot("realapp-connect-forwarded")
    app.press("Connect")
    wait_until(lambda: not app.find(name="Connect", role="push button"), 10, "the question to close")
    time.sleep(0.5)
    check(not any("couldn't save" in text for text in app.texts()), "the connection was not saved")
    status, _ = app.terminate()
    check(status == 0, f"vantel exited with {status}")

    # None runs now: the link starts Vantel, which finds the pane connected before.
    started = desktop.app_from_link(f"vantel://connect?app=outlook&token={second_token}")
    started.wait_text("A new Outlook pane wants to connect. Let it show you which email is open?")
    started.wait_text("It replaces the Outlook pane connected now.")
    desktop.screenshot("realapp-connect-started")
    started.press("Not Now")
    status, _ = started.terminate(timeout=10)
    check(status == 0, f"the vantel the link started exited with {status}")


def road_updates(desktop):
    """Update checks against a local HTTPS server (its certificate trusted only through the
    test authority variable, for a loopback feed): each launch checks the feed set in the
    defaults file. "Download Update" leaves the verified file in Downloads and the ready
    alert; a feed without a checksum offers "Download…"; a wrong checksum, an oversized file
    and a missing file each end in their own alert and leave no file behind. Check Now on the
    Account page checks when the launch did not."""
    import hashlib
    import json

    from update_server import UpdateServer, make_certificate

    certificate, key = make_certificate(desktop.root)
    server = UpdateServer(certificate, key)
    downloads = os.path.join(desktop.root, "Downloads-test")
    os.makedirs(downloads)
    with open(os.path.join(desktop.env["XDG_CONFIG_HOME"], "user-dirs.dirs"), "w", encoding="utf-8") as file:
        file.write(f'XDG_DOWNLOAD_DIR="{downloads}"\n')
    desktop.env["VANTEL_TEST_UPDATE_CA_FILE"] = certificate
    archive = b"a release archive, never opened or unpacked\n" * 2000

    def release(version, sha256=None, size=None):
        entry = {"version": version, "date": "2026-12-01", "notes": ["Faster start", "Clearer errors"],
                 "important": ["Back up your notes first."]}
        if sha256 is not None:
            entry["sha256"] = sha256
        if size is not None:
            entry["size"] = size
        return entry

    def launch(version, feed, answer, result=None, screenshot=None):
        server.replies["/releases.json"] = (200, json.dumps({"releases": feed}).encode())
        values = dict(SETUP_DONE)
        values["tobrenz.updates.feedURL"] = {"type": "string", "value": server.url("/releases.json")}
        desktop.seed_defaults(values)  # no last check: the launch check is due
        app = desktop.start_app()
        try:
            app.wait_text(f"Vantel {version} is available", timeout=30)
            app.wait_text("Back up your notes first.")
            time.sleep(0.5)
            desktop.screenshot(f"realapp-updates-{screenshot or version}-available")
            app.press(answer)
            if result:
                app.wait_text(result, timeout=30)
                time.sleep(0.5)
                desktop.screenshot(f"realapp-updates-{screenshot or version}-result")
                app.press("OK" if result.endswith("is downloaded") else "Close")
        except Failure:
            desktop.screenshot(f"realapp-updates-{screenshot or version}-failed")
            raise
        finally:
            status, _ = app.terminate()
        check(status == 0, f"vantel exited with {status}")

    try:
        digest = hashlib.sha256(archive).hexdigest()
        server.replies["/download/Vantel-1.5.0.tar.gz"] = (200, archive)
        launch("1.5.0", [release("1.5.0", digest.upper(), len(archive)), release("1.4.0")], "Download Update",
               "Vantel 1.5.0 is downloaded")
        saved = os.path.join(downloads, "Vantel-1.5.0.tar.gz")
        check(os.path.isfile(saved), f"no verified file in Downloads: {os.listdir(downloads)}")
        with open(saved, "rb") as file:
            check(file.read() == archive, "the file in Downloads differs from the served one")
        check(os.listdir(downloads) == ["Vantel-1.5.0.tar.gz"], f"Downloads holds {os.listdir(downloads)}")

        launch("1.6.0", [release("1.6.0")], "Later", screenshot="no-checksum")
        check(not any(path.startswith("/download/Vantel-1.6.0") for path in server.requests),
              "a release without a checksum was downloaded")

        server.replies["/download/Vantel-1.7.0.tar.gz"] = (200, archive)
        launch("1.7.0", [release("1.7.0", "0" * 64)], "Download Update", "The download didn't match")
        server.replies["/download/Vantel-1.8.0.tar.gz"] = (200, archive)
        launch("1.8.0", [release("1.8.0", digest, 1000)], "Download Update", "Vantel 1.8.0 wasn't downloaded",
               screenshot="1.8.0-too-large")
        launch("1.9.0", [release("1.9.0", digest)], "Download Update", "Vantel 1.9.0 wasn't downloaded",
               screenshot="1.9.0-missing")
        check(os.listdir(downloads) == ["Vantel-1.5.0.tar.gz"],
              f"a failed download left files behind: {os.listdir(downloads)}")

        # Checked a minute ago, so the launch stays quiet; Check Now on the Account page asks.
        server.replies["/releases.json"] = (200, json.dumps({"releases": [release("2.0.0")]}).encode())
        values = dict(SETUP_DONE)
        values["tobrenz.updates.feedURL"] = {"type": "string", "value": server.url("/releases.json")}
        values["tobrenz.pref.updates.lastCheck"] = {"type": "date", "value": int(time.time() * 1000) - 60000}
        desktop.seed_defaults(values)
        app = desktop.start_app()
        try:
            wait_until(lambda: app.tray_icon(), 20, "Vantel's icon in the tray")
            second = desktop.start_app()
            second.process.wait(15)
            app.wait_window("Vantel", timeout=10)
            note = wait_until(lambda: desktop.run(["xdotool", "search", "--all", "--onlyvisible", "--pid", str(app.process.pid),
                                                   "--name", "^Vantel$"], check=False).stdout.split(),
                              10, "the note window")[0]
            desktop.run(["xdotool", "windowactivate", note], check=False)
            time.sleep(0.5)
            desktop.press_keys(note, "ctrl+comma")
            app.wait_window("Settings")
            wait_until(lambda: [n for n in app.find(name="Account") if n.queryAction().nActions > 0], 10,
                       "the Account page in the sidebar")[0].queryAction().doAction(0)
            app.wait_text("Vantel checks 127.0.0.1 about once a day.")
            check(server.requests.count("/releases.json") == 5, "the launch checked although it was not due")
            app.press("Check Now")
            app.wait_text("Vantel 2.0.0 is available", timeout=30)
            app.press("Later")
            app.wait_text("Vantel 2.0.0 is available on the download page.")
            time.sleep(0.5)
            desktop.screenshot("realapp-updates-settings-card")
        finally:
            status, _ = app.terminate()
        check(status == 0, f"vantel exited with {status}")
    finally:
        server.close()


def click_named(app, name, role=None, timeout=10):
    """Clicks the first showing node of that name (and role) with the pointer. A node that
    went away between finding and clicking (its view was rebuilt) is looked up again."""
    on_fresh_node(lambda: (app.find(name=name, role=role) or [None])[0], app.click_into, timeout,
                  f'"{name}" on screen')
    time.sleep(0.5)


def database_rows(desktop, sql, values=()):
    connection = sqlite3.connect(f"file:{desktop.database}?mode=ro", uri=True, timeout=5)
    try:
        return connection.execute(sql, values).fetchall()
    finally:
        connection.close()


def write_as_another_program(desktop, sql, values=()):
    """One statement committed on a connection of the test's own, as another program writes."""
    connection = sqlite3.connect(desktop.database, timeout=10)
    try:
        connection.execute(sql, values)
        connection.commit()
    finally:
        connection.close()


def road_templates(desktop):
    """Format > Insert Template > Edit Templates... opens Settings on Writing; a template
    added there as "Standup" is stored, and Insert Template > Standup puts its text into
    the note at the caret."""
    app = app_with_a_note(desktop)

    click_named(app, "Format")
    click_named(app, "Insert Template")
    desktop.screenshot("realapp-insert-template-empty")
    click_named(app, "Edit Templates…")
    app.wait_window("Settings")
    page_heading(app, "Writing")
    wait_until(lambda: app.find(name="No templates", role="label"), 10, '"No templates"')
    desktop.screenshot("realapp-templates-empty")

    app.press("New template")
    field = wait_until(lambda: (app.find(name="Name", role="text") or [None])[0], 10, 'the field "Name"')
    app.click_into(field)
    desktop.run(["xdotool", "key", "ctrl+a"])
    desktop.run(["xdotool", "type", "--delay", "30", "Standup"], timeout=30)
    body = wait_until(lambda: (app.find(name="Template text", role="text") or [None])[0], 10, "the template text")
    app.click_into(body)
    desktop.run(["xdotool", "key", "ctrl+a"])
    desktop.run(["xdotool", "type", "--delay", "30", " - done yesterday"], timeout=30)
    app.press("Save")
    wait_until(lambda: database_rows(desktop, "SELECT name, body FROM note_templates") ==
               [("Standup", " - done yesterday")], 10, 'the template "Standup" stored')
    desktop.screenshot("realapp-templates-standup")
    click_named(app, "Snippets")
    wait_until(lambda: app.find(name="Follow-up after applying"), 10, "the starter snippets")
    desktop.screenshot("realapp-templates-snippets")

    note = desktop.run(["xdotool", "search", "--all", "--onlyvisible", "--pid", str(app.process.pid), "--name", "^Vantel$"],
                       check=False).stdout.split()[0]
    desktop.run(["xdotool", "windowactivate", "--sync", note], check=False)
    time.sleep(0.5)
    app.click_into(editor_of(app))
    desktop.run(["xdotool", "key", "ctrl+End"])
    click_named(app, "Format")
    click_named(app, "Insert Template")
    click_named(app, "Standup")
    wait_until(lambda: desktop.note_for(MESSAGE_ID) == TYPED + " - done yesterday", 10,
               "the template inserted at the caret and saved")
    desktop.screenshot("realapp-template-inserted")
    status, _ = app.terminate()
    check(status == 0, f"vantel exited with {status}")


def road_rules(desktop):
    """Settings > Rules > New Rule...: mail from northwind.example gets the tag Recruiting
    and a pin the first time its note is shown, and showing it again changes nothing."""
    import json
    import uuid

    def stored():
        path = os.path.join(desktop.env["XDG_CONFIG_HOME"], "Vantel", "defaults.json")
        try:
            with open(path, encoding="utf-8") as file:
                return {key: value["value"] for key, value in json.load(file)["values"].items()}
        except (OSError, ValueError, KeyError):
            return {}

    def node(app, name, role=None):
        return wait_until(lambda: (app.find(name=name, role=role) or [None])[0], 10, f'a {role or "control"} "{name}"')

    def query(sql):
        connection = sqlite3.connect(f"file:{desktop.database}?mode=ro", uri=True, timeout=5)
        try:
            return connection.execute(sql, (MESSAGE_ID, f"<{MESSAGE_ID}>")).fetchall()
        finally:
            connection.close()

    desktop.seed_defaults({**SETUP_DONE, "tobrenz.pref.advancedOrganising": {"type": "bool", "value": True}})
    app = desktop.start_app()
    app.wait_window("Vantel")
    # A tag the user already has, which the rule editor offers.
    wait_until(lambda: os.path.exists(desktop.database), 15, "the notes database")
    connection = sqlite3.connect(desktop.database, timeout=5)
    with connection:
        connection.execute("INSERT INTO tags (id, name, name_key, color, created_at, updated_at)"
                           " VALUES (?, 'Recruiting', 'recruiting', NULL, 0, 0)", (str(uuid.uuid4()).upper(),))
    connection.close()

    note = app.x_window()
    desktop.run(["xdotool", "windowactivate", note], check=False)
    time.sleep(0.5)
    desktop.press_keys(note, "ctrl+comma")
    app.wait_window("Settings")
    for candidate in app.find(name="Rules"):
        try:
            if candidate.queryAction().nActions > 0:
                candidate.queryAction().doAction(0)
                break
        except Exception:
            continue
    wait_until(lambda: app.find(name="No rules yet", role="label"), 10, '"No rules yet" on the Rules page')
    desktop.screenshot("realapp-rules-empty")

    app.press("New Rule…")
    app.wait_window("Rule", timeout=10)
    time.sleep(0.5)
    wait_until(lambda: app.find(name="A rule needs a domain or subject words, and something to do.", role="label"),
               10, "the notice of an incomplete rule")
    desktop.screenshot("realapp-rules-editor-fresh")
    domain = node(app, "Is from the domain", "text")
    app.click_into(domain)
    # On a busy machine the click can land after typing would start: type once the field has the keyboard.
    import pyatspi
    wait_until(lambda: domain.getState().contains(pyatspi.STATE_FOCUSED), 10, "the domain field focused")
    desktop.run(["xdotool", "type", "--delay", "30", "ann@northwind.example"], timeout=30)
    try:
        wait_until(lambda: app.find(name="Type the domain on its own, such as example.com, without an @ or spaces.",
                                    role="label"), 20, "the domain notice")
    except Failure:
        desktop.screenshot("realapp-rules-no-domain-notice")
        raise Failure(f"no domain notice; the field holds {domain.queryText().getText(0, -1)!r}")
    desktop.screenshot("realapp-rules-editor-domain-notice")
    desktop.run(["xdotool", "key", "ctrl+a"])
    desktop.run(["xdotool", "type", "--delay", "30", "northwind.example"], timeout=30)
    # From the domain field: the subdomains switch, the subject words, then "Tag it", where
    # typing the name picks it among the premade tags.
    desktop.run(["xdotool", "key", "Tab", "Tab", "Tab"])
    desktop.run(["xdotool", "type", "--delay", "30", "Recruiting"], timeout=30)
    app.click_into(node(app, "Pin it", "check box"))
    wait_until(lambda: app.find(name="Save", role="push button") and
               node(app, "Save", "push button").getState().contains(__import__("pyatspi").STATE_ENABLED),
               10, "Save to be enabled")
    desktop.screenshot("realapp-rules-editor")
    app.press("Save")
    wait_until(lambda: "tobrenz.rules.email" in stored(), 10, "the rule stored")
    wait_until(lambda: app.find(name="From northwind.example \u2192 tag Recruiting, pin", role="label"), 10,
               "the rule's summary on the page")
    desktop.screenshot("realapp-rules-full")

    email = "(e.message_id = ? OR e.message_id = ?)"
    tagged = ("SELECT t.name FROM email_tags et JOIN tags t ON t.id = et.tag_id"
              " JOIN email_references e ON e.id = et.email_reference_id WHERE " + email)
    pinned = ("SELECT p.pinned_at FROM email_pins p JOIN email_references e ON e.id = p.email_reference_id"
              " WHERE " + email)
    desktop.mailsim("select", ROW_ID)
    app.wait_text(SUBJECT, timeout=25)
    wait_until(lambda: query(tagged) == [("Recruiting",)], 15, "the email tagged Recruiting")
    wait_until(lambda: len(query(pinned)) == 1, 15, "the email pinned")
    pin_time = query(pinned)
    def marks_stored():
        return rule_marks(desktop)

    marks = wait_until(marks_stored, 10, "the rule's mark stored")
    check(len(marks) == 1, f"the marks after the first showing: {marks}")

    # Shown again after another email: nothing more is written.
    desktop.mailsim("select", OTHER_ROW_ID)
    app.wait_text(OTHER_SUBJECT, timeout=25)
    desktop.mailsim("select", ROW_ID)
    app.wait_text(SUBJECT, timeout=25)
    time.sleep(2.0)
    check(marks_stored() == marks, f"the marks changed: {marks_stored()}")
    check(query(pinned) == pin_time, "the pin was written again")
    check(query(tagged) == [("Recruiting",)], f"the tags after the second showing: {query(tagged)}")
    status, _ = app.terminate()
    check(status == 0, f"vantel exited with {status}")


def road_home(desktop):
    """The note window's Home button opens Home on Today; the Companies tile shows the
    companies; a typed word shows the search page titled "Search", and clearing the field
    returns to the companies."""
    app = desktop.start_app("-VantelDemoData", "YES")
    app.wait_window("Vantel", timeout=40)
    app.wait_text("Next steps: technical interview", timeout=40)
    click_named(app, "Home")
    app.wait_window("Today", timeout=20)
    time.sleep(1.0)
    desktop.screenshot("realapp-home-today")

    def companies_tile():
        for node in app.find():
            try:
                if node.name.startswith("Companies") and node.getRoleName() == "push button":
                    return node
            except Exception:
                continue
        return None

    tile = wait_until(companies_tile, 15, 'the "Companies" tile')
    app.click_into(tile)
    app.wait_window("Companies", timeout=10)
    desktop.screenshot("realapp-home-companies")

    field = wait_until(lambda: (app.find(name="Search emails") or [None])[0], 10, 'the field "Search emails"')
    app.click_into(field)
    desktop.run(["xdotool", "type", "--delay", "30", "Harbor"], timeout=30)
    app.wait_window("Search", timeout=10)
    desktop.screenshot("realapp-home-search")
    desktop.run(["xdotool", "key", "ctrl+a", "BackSpace"])
    app.wait_window("Companies", timeout=10)
    status, _ = app.terminate()
    check(status == 0, f"vantel exited with {status}")


def road_companies(desktop):
    """Home ▸ Companies lists the demo companies; the first opens its timeline with one row
    per email; two rows chosen in selection mode get Tag ▸ Important in the database; the
    tag filter then shows just those two; Export as Markdown… through the save panel writes
    an owner-only file holding the company's text."""
    import pyatspi

    app = desktop.start_app("-VantelDemoData", "YES")
    app.wait_window("Vantel", timeout=40)
    app.wait_text("Next steps: technical interview", timeout=40)
    click_named(app, "Home")
    app.wait_window("Today", timeout=20)
    tile = wait_until(lambda: next((n for n in app.find(role="push button") if (n.name or "").startswith("Companies")),
                                   None), 15, 'the "Companies" tile')
    app.click_into(tile)
    app.wait_window("Companies", timeout=10)
    wait_until(lambda: any(t.endswith(" companies") for t in app.texts()), 10, 'the subtitle "N companies"')
    def company_rows():
        lists = app.find(name="Companies", role="list")
        # The first row is the page's header, which scrolls with the companies.
        found = app.find(role="list item", root=lists[0]) if lists else []
        return [r for r in found if not (r.name or "").startswith("Home, Companies")] or None

    rows = wait_until(company_rows, 15, "the company rows")
    header_row = app.find(role="list item", root=app.find(name="Companies", role="list")[0])[0]
    check((header_row.name or "").startswith("Home, Companies"), f"the header is the list's first row: {header_row.name!r}")
    check(len(rows) > 1, f"the demo's companies listed: {[r.name for r in rows]}")
    first = rows[0].name.split(", ")[0]
    check(" email" in rows[0].name, f"a company row reads its count: {rows[0].name}")
    time.sleep(0.5)
    desktop.screenshot("realapp-companies")
    app.click_into(rows[0])
    app.wait_window(first, timeout=10)

    def timeline_rows():
        lists = app.find(name="Timeline", role="list")
        found = app.find(role="list item", root=lists[0]) if lists else []
        # The header's row (eyebrow, name, count) comes first and scrolls with the emails.
        return [r for r in found if not (r.name or "").startswith("Company, ")]

    emails = wait_until(lambda: timeline_rows() or None, 15, f"the timeline of {first}")
    subtitle = next((t for t in app.texts() if re.fullmatch(r"\d+ emails?( · .*)?", t)), "")
    check(subtitle.startswith(f"{len(emails)} email"), f"{len(emails)} rows under the subtitle {subtitle!r}")
    time.sleep(0.5)
    desktop.screenshot("realapp-company-timeline")

    # Selection mode: the checkboxes of the first two rows, then Tag ▸ Important.
    click_named(app, "Select Emails")
    wait_until(lambda: any(t == "0 selected" for t in app.texts()), 10, 'the bar "0 selected"')
    time.sleep(0.5)
    spots = [row.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)[:2] for row in timeline_rows()[:2]]
    for x, y in spots:
        desktop.move_pointer(x + 11, y + 17)
        desktop.run(["xdotool", "click", "1"])
        time.sleep(0.4)
    wait_until(lambda: any(t == "2 selected" for t in app.texts()), 10, 'the bar "2 selected"')
    desktop.screenshot("realapp-company-selecting")
    click_named(app, "Tag", role="push button")
    time.sleep(0.6)
    desktop.screenshot("realapp-company-tag-menu")
    # The menu lists the tags in the model's order: Follow up, Important, ...
    desktop.run(["xdotool", "key", "Down", "Down", "Return"])

    def database():
        for path in glob.glob(os.path.join(desktop.env["XDG_RUNTIME_DIR"], "**", "*.sqlite"), recursive=True):
            return path
        return None

    path = wait_until(database, 10, "the demo database")
    tagged = lambda: query(path, "SELECT COUNT(*) FROM email_tags JOIN tags ON tags.id = email_tags.tag_id"
                                 " WHERE tags.name = 'Important'")
    wait_until(lambda: tagged() and tagged()[0][0] == 2, 10, "Important on the two chosen emails")
    click_named(app, "Done Selecting")

    # The tag filter narrows the timeline to those two.
    click_named(app, "Filter by tag")
    time.sleep(0.6)
    desktop.run(["xdotool", "key", "Down", "Down", "Return"])
    wait_until(lambda: len(timeline_rows()) == 2, 10, "two rows under the filter Important")
    time.sleep(0.5)
    desktop.screenshot("realapp-company-filtered")

    # Export as Markdown… through the save panel, into a folder of the test's own.
    folder = tempfile.mkdtemp(prefix="vantel-export-")
    target = os.path.join(folder, "company.md")
    click_named(app, "Company actions")
    time.sleep(0.6)
    # Rename…, Merge into, a separator, Export as Markdown…
    desktop.run(["xdotool", "key", "Down", "Down", "Down", "Return"])
    app.wait_window("Save", timeout=10)
    time.sleep(0.8)
    desktop.screenshot("realapp-company-export-panel")
    desktop.run(["xdotool", "key", "ctrl+a"])
    desktop.run(["xdotool", "type", "--delay", "20", target], timeout=30)
    desktop.run(["xdotool", "key", "Return"])
    wait_until(lambda: os.path.exists(target), 10, "the exported file")
    mode = os.stat(target).st_mode & 0o777
    check(mode == 0o600, f"the export is owner-only: {oct(mode)}")
    with open(target, encoding="utf-8") as exported:
        text = exported.read()
    check(text.startswith(f"# {first}"), f"the export starts with the company: {text[:60]!r}")

    # A clicked row's "Email actions" button offers "Edit Tags", which opens the email's panel.
    desktop.run(["xdotool", "mousemove", "5", "5"])
    x, y = timeline_rows()[0].queryComponent().getExtents(pyatspi.DESKTOP_COORDS)[:2]
    desktop.move_pointer(x + 140, y + 12)
    desktop.run(["xdotool", "click", "1"])
    time.sleep(0.5)
    access = wait_until(lambda: (app.find(name="Email actions") or [None])[0], 10, 'the "Email actions" button')
    actions = access.queryAction()
    names = [actions.getName(i) for i in range(actions.nActions)]
    check("Edit Tags" in names and "Remove from company" in names, f"the row's actions on the button: {names}")
    actions.doAction(names.index("Edit Tags"))
    wait_until(lambda: app.find(name="New tag", role="text"), 10, "the email's panel, reached through the button")
    time.sleep(0.5)
    desktop.screenshot("realapp-company-panel")
    desktop.run(["xdotool", "key", "Escape"])
    time.sleep(0.5)

    # Lists and smart lists on in Settings; then New… ▸ New Smart List… makes a smart list
    # of the emails tagged Important, and Home opens its page.
    home_window = desktop.run(["xdotool", "search", "--onlyvisible", "--name", f"^{first}$"],
                              check=False).stdout.split()
    if home_window:
        desktop.run(["xdotool", "windowactivate", "--sync", home_window[0]], check=False)
    desktop.run(["xdotool", "key", "ctrl+comma"])
    app.wait_window("Settings", timeout=15)
    toggle = wait_until(lambda: next((n for n in app.find() if (n.name or "").startswith("Lists, smart lists and rules")
                                      and n.queryAction().nActions > 0), None), 10, 'the toggle "Lists, smart lists and rules"')
    toggle.queryAction().doAction(0)
    time.sleep(0.5)
    desktop.screenshot("realapp-companies-settings-lists")
    app.close_window("Settings")
    time.sleep(0.5)
    click_named(app, "New…")
    time.sleep(0.6)
    # New List…, New Smart List…
    desktop.run(["xdotool", "key", "Down", "Down", "Return"])
    app.wait_window("New Smart List", timeout=10)
    name = wait_until(lambda: (app.find(name="Name", role="text") or [None])[0], 10, 'the editor\'s "Name"')
    app.click_into(name)
    desktop.run(["xdotool", "type", "--delay", "30", "Important mail"], timeout=30)
    app.press("Important", role="check box")
    time.sleep(0.4)
    desktop.screenshot("realapp-saved-view-editor")
    app.press("Create")
    app.wait_window("Important mail", timeout=15)
    page_heading(app, "Important mail")
    wait_until(lambda: app.find(name="2 emails"), 15, 'the smart list\'s "2 emails"')
    stored = lambda: query(path, "SELECT name FROM saved_views")
    check(stored() == [("Important mail",)], f"the smart list stored: {stored()}")
    time.sleep(0.5)
    desktop.screenshot("realapp-saved-view-page")
    status, _ = app.terminate()
    check(status == 0, f"vantel exited with {status}")


def road_quiet_days(desktop):
    """Job emails filed as the note window shows them, each an interview: the one of 25 Jul
    2002 makes its item quiet for the days since then; the one the mail client dates at the
    start of 1970, which is how it gives a message without a date, is filed as undated and
    its item is not quiet."""
    desktop.env["PATH"] = os.path.dirname(os.path.abspath(desktop.paths.mailsim)) + os.pathsep + desktop.env["PATH"]
    old = 1027555200  # 2002-07-25 00:00 UTC

    def interview(row, domain, company, role, date):
        return {"rowID": row, "messageID": f"{row}@{domain}", "subject": f"Interview invitation: {role}",
                "sender": f"{company} Talent <talent@{domain}>", "dateReceived": date, "dateSent": date,
                "to": ["sam.okafor@northwind.example"], "cc": [],
                "content": f"Hi Sam,\n\nWe would like to invite you to an interview for the {role} role at "
                           f"{company}.\n\n{company}"}

    restart_standin(desktop, {"accounts": [{
        "id": "C1F0A7E2-5B3D-4E8A-9F61-2D7C8B4A9E10", "name": "Work", "addresses": ["sam.okafor@northwind.example"],
        "mailboxes": [{"name": "INBOX", "messages": [
            interview(8101, "careers.acme.example", "Acme", "Software Engineering Intern", old),
            interview(8103, "jobs.globex.example", "Globex", "Designer Intern", 0)]}]}]})
    desktop.seed_defaults({**SETUP_DONE,
                           "tobrenz.pref.tracker.readingConsent": {"type": "string", "value": "allowed"},
                           "tobrenz.pref.setup.mailUsage": {"type": "string", "value": "jobs"}})
    app = desktop.start_app()
    app.wait_window("Vantel")
    for row, company in (("8101", "Acme"), ("8103", "Globex")):
        desktop.mailsim("select", row)
        wait_until(lambda: query(desktop.database, "SELECT 1 FROM applications WHERE company_name = ?", (company,)),
                   20, f"the {company} email filed")
    stored = dict(query(desktop.database, "SELECT company_name, last_email_at FROM applications"))
    check(stored["Acme"] == old * 1000, f"Acme's last email is stored at {stored['Acme']}")
    check(abs(stored["Globex"] / 1000 - time.time()) < 600, f"the undated email is stored at {stored['Globex']}")
    click_named(app, "Home")
    app.wait_window("Today", timeout=20)
    click_named(app, "Applications")
    days = int((time.time() - old) // 86400)

    def row(role):
        return next((node.name for node in app.find(role="list item") if node.name.startswith(role + ",")), None)

    wait_until(lambda: row("Software Engineering Intern") and row("Designer Intern"), 15, "both items listed")
    acme = row("Software Engineering Intern")
    check(acme.endswith(f", Quiet {days} days") or acme.endswith(f", Quiet {days - 1} days"), f"Acme's row reads {acme!r}")
    check("Quiet" not in row("Designer Intern"), f"the undated item's row reads {row('Designer Intern')!r}")
    desktop.screenshot("realapp-quiet-days")
    status, _ = app.terminate()
    check(status == 0, f"vantel exited with {status}")


def road_tracker_lists(desktop):
    """The note window's tracker button starts an item from the shown email with "New Item…";
    Home's tracker page lists it under its company and opens its page; for another email the
    tray's "Add to Tracker…" panel finds that item by its name and company, and "Add to It"
    files the second email there. It starts as setup's Skip leaves it (mail used for
    everything, not job hunting): Applications shows in the sidebar once it holds an item."""
    desktop.seed_defaults({**SETUP_DONE, "tobrenz.pref.app.presence": {"type": "string", "value": "both"},
                           "tobrenz.pref.setup.mailUsage": {"type": "string", "value": "everything"}})
    app = desktop.start_app()
    app.wait_window("Vantel")
    desktop.mailsim("select", ROW_ID)
    app.wait_text(SUBJECT, timeout=25)

    def type_focused(text):
        desktop.run(["xdotool", "type", "--delay", "30", text], timeout=30)

    # The only tracker is Applications; its submenu holds only "New Item…".
    button = wait_until(lambda: (app.find(name="Add to Tracker", role="push button") or [None])[0], 15,
                        'the tracker button "Add to Tracker"')
    desktop.screenshot("realapp-tracker-button")
    app.click_into(button)
    time.sleep(0.8)
    desktop.run(["xdotool", "key", "Down", "Right"])
    time.sleep(0.6)
    desktop.screenshot("realapp-tracker-menu")
    desktop.run(["xdotool", "key", "Return"])
    app.wait_window("New Item in Applications", timeout=10)
    check_sheet(desktop, app, "New Item in Applications", owner="Vantel")
    time.sleep(0.5)
    # A company name of our own, so the panel later finds the item by the typed name.
    company = wait_until(lambda: (app.find(name="Company", role="text") or [None])[0], 10, 'the field "Company"')
    app.click_into(company)
    desktop.run(["xdotool", "key", "ctrl+a", "BackSpace"])
    type_focused(COMPANY)
    role = wait_until(lambda: (app.find(name="Role", role="text") or [None])[0], 10, 'the field "Role"')
    app.click_into(role)
    type_focused(ROLE)
    desktop.screenshot("realapp-tracker-new-item")
    desktop.run(["xdotool", "key", "Return"])
    wait_until(lambda: not any(w.name == "New Item in Applications" for w in app.showing_windows()), 10,
               "the new-item sheet to close")
    wait_until(lambda: app.find(name=ROLE, role="push button"), 15, f'the tracker button showing "{ROLE}"')
    items = database_rows(desktop, "SELECT company_name, role FROM applications")
    check(items == [(COMPANY, ROLE)], f"the items after the sheet: {items}")
    desktop.screenshot("realapp-tracker-button-filed")

    # Home ▸ Applications lists it under its company, and selecting it opens its page.
    click_named(app, "Home")
    app.wait_window("Today", timeout=20)
    click_named(app, "Applications")
    wait_until(lambda: app.find(name=COMPANY.upper()), 15, f'the group "{COMPANY.upper()}"')
    time.sleep(0.5)
    desktop.screenshot("realapp-tracker-list")
    row = wait_until(lambda: next((node for node in app.find(role="list item") if node.name.startswith(ROLE + ",")),
                                  None), 10, f'the row of "{ROLE}"')
    app.click_into(row)
    wait_until(lambda: any(SUBJECT in text for text in app.texts()), 15, "the item's page with its email")
    time.sleep(0.5)
    desktop.screenshot("realapp-tracker-item-page")

    # From Today, the palette finds the item by its name and opens its page again.
    desktop.run(["xdotool", "key", "ctrl+1"])
    app.wait_window("Today", timeout=10)
    desktop.run(["xdotool", "key", "ctrl+shift+o"])
    wait_until(lambda: has_keyboard(app, "Go to a place, company, list or action", "text"), 10, "the palette")
    type_focused("designer")
    entry = f"{COMPANY} · {ROLE}, Applications"
    wait_until(lambda: app.find(name=entry), 10, f'the palette row "{entry}"')
    desktop.screenshot("realapp-tracker-palette")
    desktop.run(["xdotool", "key", "Return"])
    wait_until(lambda: not app.find(name="Go to a place, company, list or action"), 10, "the palette to close")
    wait_until(lambda: any(SUBJECT in text for text in app.texts()) and app.find(name=ROLE), 15,
               "the item's page from the palette")
    desktop.screenshot("realapp-tracker-item-from-palette")

    # Another email, through the tray: the panel finds the item and adds the email to it.
    desktop.mailsim("select", OTHER_ROW_ID)
    app.wait_text(OTHER_SUBJECT, timeout=25)
    icon = wait_until(lambda: app.tray_icon(), 20, "Vantel's icon in the tray")
    app.open_tray_menu(icon)
    time.sleep(1.0)
    desktop.run(["xdotool", "key", "Down", "Down", "Down", "Down", "Return"])
    app.wait_window("Add to Tracker", timeout=10)
    check_sheet(desktop, app, "Add to Tracker", close_only=True, transient=False)
    time.sleep(1.0)
    desktop.screenshot("realapp-tracker-panel")
    name = wait_until(lambda: (app.find(name="Role", role="text") or [None])[0], 10, 'the panel\'s "Role" field')
    app.click_into(name)
    type_focused(ROLE)
    field = wait_until(lambda: (app.find(name="Company", role="text") or [None])[0], 10, 'the panel\'s "Company"')
    app.click_into(field)
    desktop.run(["xdotool", "key", "ctrl+a", "BackSpace"])
    type_focused(COMPANY)
    click_named(app, "Add", role="push button")
    add_to_it = wait_until(lambda: (app.find(name="Add to It", role="push button") or [None])[0], 10,
                           'the button "Add to It"')
    desktop.screenshot("realapp-tracker-panel-duplicate")
    app.click_into(add_to_it)
    wait_until(lambda: not any(w.name == "Add to Tracker" for w in app.showing_windows()), 10,
               "the panel to hide")
    counted = "SELECT COUNT(*) FROM application_emails"
    wait_until(lambda: database_rows(desktop, counted) == [(2,)], 10, "two emails in the item")
    items = database_rows(desktop, "SELECT company_name, role FROM applications")
    check(items == [(COMPANY, ROLE)], f"still one item: {items}")
    wait_until(lambda: sum(OTHER_SUBJECT in text for text in app.texts()) >= 2, 15,
               "the item's page listing the second email beside the note window's header")
    desktop.screenshot("realapp-tracker-two-emails")
    status, _ = app.terminate()
    check(status == 0, f"vantel exited with {status}")


def open_home_view_menu(app, title):
    """Clicks "View" in the menu bar of the Home window titled `title`."""
    def view_menu():
        for window in app.showing_windows():
            if window.name == title:
                found = app.find(name="View", role="menu item", root=window) or app.find(name="View", root=window)
                if found:
                    return found[0]
        return None

    menu = wait_until(view_menu, 10, f'"View" in the window "{title}"')
    # A pointer already there would never "move", and the synced click would wait for it.
    app.desktop.run(["xdotool", "mousemove", "1", "1"])
    time.sleep(0.2)
    app.click_into(menu)
    time.sleep(0.5)


def road_home_keyboard(desktop):
    """The keyboard lands on the page that opens: a tag chosen in the palette, the Waiting
    page by Ctrl+2 and a tag clicked in the sidebar each leave their list with the keyboard,
    so Down and Return open the email's panel; Tab from the page reaches the sidebar."""
    desktop.seed_defaults({**SETUP_DONE,
                           "tobrenz.pref.advancedOrganising": {"type": "bool", "value": True}})
    app = desktop.start_app()
    app.wait_window("Vantel")
    desktop.mailsim("select", ROW_ID)
    app.wait_text(SUBJECT, timeout=25)
    app.click_into(editor_of(app))
    desktop.run(["xdotool", "type", "--delay", "30", TYPED], timeout=30)
    wait_until(lambda: desktop.note_for(MESSAGE_ID) == TYPED, 10, f'"{TYPED}" saved under {MESSAGE_ID}')
    tagged = desktop.run([desktop.paths.vantel, "tag", "Keyboard"], check=False, timeout=40)
    check(tagged.returncode == 0, f"vantel tag: {tagged.returncode} {tagged.stderr.strip()}")

    def panel_opens(how):
        """Down and Return, with no click, open the email's panel; Escape closes it."""
        desktop.run(["xdotool", "key", "Down"])
        time.sleep(0.3)
        desktop.run(["xdotool", "key", "Return"])
        wait_until(lambda: app.find(name="New tag", role="text"), 10,
                   f"the email panel after {how}; the keyboard is at {focused_nodes(app)}")
        desktop.run(["xdotool", "key", "Escape"])
        wait_until(lambda: not app.find(name="New tag", role="text"), 10, f"the panel to close after {how}")

    # The palette: the tag typed and chosen with Return.
    desktop.run(["xdotool", "key", "ctrl+shift+o"])
    app.wait_window("Today", timeout=20)
    wait_until(lambda: has_keyboard(app, "Go to a place, company, list or action", "text"), 15, "the palette")
    desktop.run(["xdotool", "type", "--delay", "40", "Keyboard"], timeout=30)
    wait_until(lambda: any((node.name or "").startswith("Keyboard") and "Tag" in node.name for node in app.find()),
               10, 'the palette row "Keyboard"')
    desktop.run(["xdotool", "key", "Return"])
    app.wait_window("Keyboard", timeout=15)
    wait_until(lambda: app.find(name=SUBJECT) or any(SUBJECT in (n.name or "") for n in app.find(role="list item")),
               15, "the tagged email on the tag's page")
    panel_opens("the palette's choice")

    # Waiting, set in the panel, then Ctrl+2.
    desktop.run(["xdotool", "key", "Down", "Return"])
    segment = wait_until(lambda: (app.find(name="Waiting", role="check box") or [None])[0], 10,
                         'the panel\'s "Waiting"')
    app.click_into(segment)
    wait_until(lambda: database_rows(desktop, "SELECT s.status FROM email_status s JOIN email_references e"
                                              " ON e.id = s.email_reference_id WHERE e.message_id = ?",
                                     (MESSAGE_ID,)) == [("waiting",)], 10, "the email waiting")
    desktop.run(["xdotool", "key", "Escape"])
    wait_until(lambda: not app.find(name="New tag", role="text"), 10, "the panel to close")
    desktop.run(["xdotool", "key", "ctrl+2"])
    app.wait_window("Waiting", timeout=10)
    wait_until(lambda: any(SUBJECT in (n.name or "") for n in app.find(role="list item")), 15,
               "the email on the Waiting page")
    panel_opens("Ctrl+2")

    # A click on the tag's row in the sidebar.
    desktop.run(["xdotool", "key", "ctrl+1"])
    app.wait_window("Today", timeout=10)
    row = wait_until(lambda: next((node for role in ("tree item", "table cell") for node in app.find(role=role)
                                   if (node.name or "").startswith("Keyboard")), None), 10,
                     'the sidebar row "Keyboard"')
    app.click_into(row)
    app.wait_window("Keyboard", timeout=15)
    wait_until(lambda: any(SUBJECT in (n.name or "") for n in app.find(role="list item")), 15,
               "the email on the tag's page")
    panel_opens("a sidebar click")

    # From the page's list, Tab goes on to the sidebar.
    def in_sidebar():
        return any(role in ("tree item", "table cell", "tree", "tree table") and
                   (name or "").startswith(("Today", "Keyboard", "Waiting", "Places"))
                   for name, role in focused_nodes(app))

    for _ in range(8):
        if in_sidebar():
            break
        desktop.run(["xdotool", "key", "Tab"])
        time.sleep(0.3)
    check(in_sidebar(), f"Tab never reached the sidebar; the keyboard is at {focused_nodes(app)}")
    status, _ = app.terminate()
    check(status == 0, f"vantel exited with {status}")


def road_home_commands(desktop):
    """Ctrl+Shift+O in the note window opens Home with the palette; a typed company and
    Return open its page; Ctrl+4, pressed at once, returns to Companies; a tag row's
    Colour > Blue reaches the database, and so does its accessibility action "Colour Green";
    the sidebar's New... > New List... makes an empty list."""
    desktop.seed_defaults({**SETUP_DONE,
                           "tobrenz.pref.advancedOrganising": {"type": "bool", "value": True}})
    app = desktop.start_app()
    app.wait_window("Vantel")
    desktop.mailsim("select", ROW_ID)
    app.wait_text(SUBJECT, timeout=25)
    field = editor_of(app)
    app.click_into(field)
    desktop.run(["xdotool", "type", "--delay", "30", TYPED], timeout=30)
    wait_until(lambda: app.find(name="Northwind · 1 of 1"), 15, 'the company line "Northwind · 1 of 1"')

    desktop.run(["xdotool", "key", "ctrl+shift+o"])
    app.wait_window("Today", timeout=20)
    query = wait_until(lambda: (app.find(name="Go to a place, company, list or action") or [None])[0], 15,
                       "the palette's field")
    time.sleep(0.5)
    desktop.screenshot("realapp-home-palette")
    desktop.run(["xdotool", "type", "--delay", "40", "Northwind"], timeout=30)
    def company_row():
        for node in app.find():
            if (node.name or "").startswith("Northwind, "):
                return node
        return None

    time.sleep(0.5)
    desktop.screenshot("realapp-home-palette-typed")
    wait_until(company_row, 10, 'the palette row "Northwind"')
    desktop.run(["xdotool", "key", "Return"])
    app.wait_window("Northwind", timeout=15)
    check(not app.find(name="Go to a place, company, list or action"), "the palette closed")
    # The Home window stays active with the keyboard: Ctrl+4 at once reaches it.
    desktop.run(["xdotool", "key", "ctrl+4"])
    app.wait_window("Companies", timeout=10)
    desktop.screenshot("realapp-home-companies-again")

    # A premade tag's context menu: Colour > Blue.
    import pyatspi
    tag = wait_until(lambda: (app.find(name="Important", role="table cell")
                              or app.find(name="Important", role="list item")
                              or app.find(name="Important", role="tree item") or [None])[0], 15,
                     'the tag row "Important"')
    x, y, width, height = tag.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    desktop.move_pointer(x + width // 2, y + height // 2)
    desktop.run(["xdotool", "click", "3"])
    time.sleep(0.5)
    desktop.screenshot("realapp-home-tag-menu")
    # Menus are read off the screen by their keys: Colour, its submenu, then Blue, the sixth.
    desktop.run(["xdotool", "key", "Down", "Right"])
    time.sleep(0.4)
    desktop.run(["xdotool", "key", "Down", "Down", "Down", "Down", "Down"])
    time.sleep(0.3)
    desktop.screenshot("realapp-home-tag-colours")
    desktop.run(["xdotool", "key", "Return"])
    wait_until(lambda: database_rows(desktop, "SELECT color FROM tags WHERE name = ?", ("Important",))
               == [("#007AFF",)], 10, "the tag's colour stored as #007AFF")

    # The row's own accessibility actions are its menu's commands, flat: "Colour Green".
    def tag_row_actions():
        for node in app.find(name="Important"):
            action = node.queryAction()
            names = [action.getName(i) for i in range(action.nActions)]
            if "Colour Green" in names:
                return action, names
        return None

    action, names = wait_until(tag_row_actions, 10, 'the tag row "Important" with its actions')
    check(names[1:] == ["Colour Red", "Colour Orange", "Colour Yellow", "Colour Green", "Colour Teal", "Colour Blue",
                        "Colour Purple", "Colour Gray", "Colour None", "Rename…", "Delete"],
          f"the tag row's actions: {names}")
    action.doAction(names.index("Colour Green"))
    wait_until(lambda: database_rows(desktop, "SELECT color FROM tags WHERE name = ?", ("Important",))
               == [("#34C759",)], 10, "the tag's colour stored as #34C759 by the row's action")

    # New... > New List... asks for a name and makes an empty list.
    click_named(app, "New…")
    click_named(app, "New List…", role="menu item")
    app.wait_window("New list", timeout=10)
    time.sleep(0.5)
    desktop.screenshot("realapp-home-new-list-alert")
    desktop.run(["xdotool", "type", "--delay", "30", "Reading pile"], timeout=30)
    desktop.run(["xdotool", "key", "Return"])
    wait_until(lambda: database_rows(desktop, "SELECT name FROM chains WHERE name = ?", ("Reading pile",))
               == [("Reading pile",)], 10, "the new list stored")
    time.sleep(0.5)
    desktop.screenshot("realapp-home-new-list")

    # View > Customize Today... while Companies shows: Today, with the popover, which stores
    # the sections in their normal form.
    open_home_view_menu(app, "Companies")
    desktop.screenshot("realapp-home-view-menu")
    # Popup menus are not on the accessibility bus: counted from the menu's end, Home's
    # items are Open Quickly…, Snap Note to Mail, Edit Sidebar…, Customize Today….
    desktop.run(["xdotool", "key", "Up", "Up", "Up", "Up", "Return"])
    app.wait_window("Today", timeout=10)
    time.sleep(0.8)
    desktop.screenshot("realapp-home-customize-today")
    wait_until(lambda: stored_defaults(desktop).get("todaySections")
               == "reminders,due,deadlines,waitingLong,todos,recentlyNoted,-pinned,-recentlyViewed,-quiet", 10,
               "the Today sections stored in their normal form")
    desktop.run(["xdotool", "key", "Escape"])  # the popover is a popup, off the accessibility bus
    time.sleep(0.5)

    # View > Edit Sidebar...: switching "Noted but Not Tagged" on stores "openChecklist".
    open_home_view_menu(app, "Today")
    desktop.run(["xdotool", "key", "Up", "Up", "Up", "Return"])
    toggle = wait_until(lambda: (app.find(name="Noted but Not Tagged", role="check box") or [None])[0], 10,
                        "the Edit Sidebar sheet")
    desktop.screenshot("realapp-home-edit-sidebar")
    app.click_into(toggle)
    wait_until(lambda: stored_defaults(desktop).get("homeHiddenPlaces") == "openChecklist", 10,
               "the hidden places stored")
    app.press("Done")
    wait_until(lambda: not app.find(name="Noted but Not Tagged", role="check box"), 10, "the sheet to close")
    wait_until(lambda: app.find(name="Noted but Not Tagged"), 10, "the place shown in the sidebar")
    status, _ = app.terminate()
    check(status == 0, f"vantel exited with {status}")




# -- the keyboard alone ------------------------------------------------------------------

def focused_nodes(app):
    """(name, role) of every showing node that has the keyboard, in the active window (all
    windows when none is active); hidden subtrees are not walked, which keeps it quick."""
    import pyatspi

    windows = app.showing_windows()
    active = [w for w in windows if w.getState().contains(pyatspi.STATE_ACTIVE)]
    found = []
    stack = list(active or windows)
    while stack:
        node = stack.pop()
        try:
            count = node.childCount
        except Exception:
            continue
        for index in range(count):
            try:
                child = node.getChildAtIndex(index)
                state = child.getState()
            except Exception:
                continue
            if child is None or not state.contains(pyatspi.STATE_SHOWING):
                continue
            if state.contains(pyatspi.STATE_FOCUSED):
                found.append((child.name, child.getRoleName()))
            stack.append(child)
    return found


def has_keyboard(app, name, role="push button"):
    return (name, role) in focused_nodes(app)


def active_title(desktop):
    """The title of the window the desktop says is active, or None (xdotool: BadWindow)."""
    done = desktop.run(["xdotool", "getactivewindow", "getwindowname"], check=False)
    return done.stdout.strip() if done.returncode == 0 else None


def tab_to(desktop, app, name, key="Tab", role="push button", tries=14):
    """Presses Tab (or `key`) until the control of that name has the keyboard."""
    for _ in range(tries):
        if has_keyboard(app, name, role):
            return
        desktop.run(["xdotool", "key", key])
        time.sleep(0.1)
    check(has_keyboard(app, name, role), f'{key} never reached "{name}"; the keyboard is at {focused_nodes(app)}')


def typed_at_once(desktop, app, title, field, text, role="text"):
    """The sheet of that title shows; text typed at once, with no click, lands in its field."""
    app.wait_window(title, timeout=10)
    wait_until(lambda: active_title(desktop) == title, 10, f'"{title}" active')
    desktop.run(["xdotool", "type", "--delay", "30", text], timeout=30)

    def landed():
        for node in app.find(name=field, role=role):
            if node.queryText().getText(0, -1) == text:
                return node
        return None

    try:
        wait_until(landed, 5, f'"{text}" in the field "{field}" of "{title}"')
    except Failure:
        raise Failure(f'typed at once into "{title}", the field "{field}" holds '
                      f'{[n.queryText().getText(0, -1) for n in app.find(name=field, role=role)]}; '
                      f'the keyboard is at {focused_nodes(app)}') from None


def back_with_escape(desktop, app, title, opener, window, key="Escape", role="push button"):
    """Escape (or Ctrl+W) closes the sheet; its opener has the keyboard again in an active window."""
    desktop.run(["xdotool", "key", key])
    wait_until(lambda: not any(w.name == title for w in app.showing_windows()), 10, f'"{title}" to close')
    wait_until(lambda: active_title(desktop) == window, 10, f'"{window}" active again after "{title}"')
    wait_until(lambda: has_keyboard(app, opener, role), 10,
               f'"{opener}" with the keyboard again after "{title}" (it is at {focused_nodes(app)})')


def note_typed_at_once(desktop):
    """Vantel with advanced organising, the first message selected in the stand-in and TYPED
    typed at once: the shown note has the keyboard, so typing needs no click."""
    desktop.seed_defaults({**SETUP_DONE, "tobrenz.pref.advancedOrganising": {"type": "bool", "value": True}})
    app = desktop.start_app()
    app.wait_window("Vantel")
    desktop.mailsim("select", ROW_ID)
    app.wait_text(SUBJECT, timeout=25)
    wait_until(lambda: has_keyboard(app, "Private note", "text"), 10, "the note with the keyboard")
    desktop.run(["xdotool", "type", "--delay", "30", TYPED], timeout=30)
    wait_until(lambda: desktop.note_for(MESSAGE_ID) == TYPED, 10, f'"{TYPED}" saved under {MESSAGE_ID}')
    return app


def road_keyboard(desktop):
    """The main road by keyboard alone: a selected email's note typed at once, tagged through
    Add Tag's menu and its prompt, Home opened with Ctrl+Shift+O, the note found through the
    palette's email search, reached with Tab and opened with Return; Escape closes the panel,
    empties the search and then hands the keyboard to the page."""
    app = note_typed_at_once(desktop)

    # Tags: the four premade ones, a divider, then "New Tag…".
    tab_to(desktop, app, "Add Tag", key="shift+Tab")
    desktop.screenshot("realapp-keyboard-focus-button")
    desktop.run(["xdotool", "key", "space"])
    time.sleep(0.7)  # the menu is off the accessibility bus
    desktop.run(["xdotool", "key", *(["Down"] * 5), "Return"])
    typed_at_once(desktop, app, "New tag", "Tag name", "Urgent")
    desktop.run(["xdotool", "key", "Return"])
    wait_until(lambda: app.find(name="Remove tag Urgent", role="push button"), 10, 'the chip of "Urgent"')
    tags = database_rows(desktop, "SELECT t.name FROM email_tags et JOIN tags t ON t.id = et.tag_id"
                         " JOIN email_references e ON e.id = et.email_reference_id"
                         " WHERE e.message_id = ? OR e.message_id = ?", (MESSAGE_ID, f"<{MESSAGE_ID}>"))
    check(tags == [("Urgent",)], f"the email's tags: {tags}")
    wait_until(lambda: active_title(desktop) == "Vantel" and has_keyboard(app, "Add Tag"), 10,
               "Add Tag with the keyboard again after the prompt")

    # Home, and the palette's email search.
    desktop.run(["xdotool", "key", "ctrl+shift+o"])
    app.wait_window("Today", timeout=20)
    wait_until(lambda: has_keyboard(app, "Go to a place, company, list or action", "text"), 10,
               "the palette's field with the keyboard")
    desktop.run(["xdotool", "type", "--delay", "30", "portfolio"], timeout=30)
    wait_until(lambda: app.find(name="Search emails for “portfolio”, Emails"), 10, "the palette's email search")
    desktop.run(["xdotool", "key", "Return"])
    app.wait_window("Search", timeout=10)
    wait_until(lambda: has_keyboard(app, "Search emails", "text"), 10, "the search field with the keyboard")
    # The row reads the tag the note window put on the email.
    result = f"{SUBJECT}, {TYPED}, Tags: Urgent"
    desktop.run(["xdotool", "key", "Tab"])
    wait_until(lambda: has_keyboard(app, result, "list item"), 10, "the first result with the keyboard")
    desktop.screenshot("realapp-keyboard-focus-row")
    desktop.run(["xdotool", "key", "Return"])
    wait_until(lambda: app.find(name="Email", showing=False) and has_keyboard(app, "New tag", "text"), 10,
               "the email's panel open, its field with the keyboard")
    desktop.screenshot("realapp-keyboard-panel")

    desktop.run(["xdotool", "key", "Escape"])  # the panel
    wait_until(lambda: has_keyboard(app, result, "list item"), 10, "the result with the keyboard after the panel")
    tab_to(desktop, app, "Search emails", key="shift+Tab", role="text", tries=24)
    desktop.run(["xdotool", "key", "Escape"])
    app.wait_window("Today", timeout=10)
    field = app.find(name="Search emails", role="text")[0]
    check(field.queryText().getText(0, -1) == "", "Escape left the search field holding text")
    desktop.run(["xdotool", "key", "Escape"])
    wait_until(lambda: not has_keyboard(app, "Search emails", "text") and focused_nodes(app), 10,
               "the page with the keyboard after a second Escape")
    status, _ = app.terminate()
    check(status == 0, f"vantel exited with {status}")


def road_keyboard_sheets(desktop):
    """Sheets and prompts of the note window, Home and Settings give the keyboard to their
    field as they show, so typing at once lands there, and hand it back to their opener on
    Escape; a place chosen while a search is active shows; Escape and Ctrl+W close Settings
    and Backup & Export."""
    app = note_typed_at_once(desktop)

    # The note window: Link to Email from the note (a panel), then Add to List's "New List…"
    # (below the disabled "You have no lists yet").
    desktop.run(["xdotool", "key", "ctrl+shift+k"])
    typed_at_once(desktop, app, "Link to Email", "Search emails", "portfolio")
    back_with_escape(desktop, app, "Link to Email", "Private note", "Vantel", role="text")
    tab_to(desktop, app, "Add to List", key="shift+Tab")
    desktop.screenshot("realapp-keyboard-focus-chip")
    desktop.run(["xdotool", "key", "space"])
    time.sleep(0.7)
    desktop.run(["xdotool", "key", "Down", "Return"])
    typed_at_once(desktop, app, "New list", "List name", "Job hunt")
    desktop.screenshot("realapp-keyboard-new-list")
    back_with_escape(desktop, app, "New list", "Add to List", "Vantel")
    # Tracker status's "Due Date…" (after Open, Waiting and Done): the calendar has the
    # keyboard, and Return sets the day it stands on.
    tab_to(desktop, app, "Tracker status")
    desktop.run(["xdotool", "key", "space"])
    time.sleep(0.7)
    desktop.run(["xdotool", "key", *(["Down"] * 4), "Return"])
    app.wait_window("Due date", timeout=10)
    wait_until(lambda: active_title(desktop) == "Due date", 10, '"Due date" active')
    desktop.run(["xdotool", "key", "Return"])
    wait_until(lambda: not any(w.name == "Due date" for w in app.showing_windows()), 10, '"Due date" to close')
    due = database_rows(desktop, "SELECT s.due_on FROM email_status s"
                        " JOIN email_references e ON e.id = s.email_reference_id"
                        " WHERE e.message_id = ? OR e.message_id = ?", (MESSAGE_ID, f"<{MESSAGE_ID}>"))
    check(due == [(time.strftime("%Y-%m-%d"),)], f"the due day stored: {due}")
    wait_until(lambda: active_title(desktop) == "Vantel" and has_keyboard(app, "Tracker status"), 10,
               "the note window active, Tracker status with the keyboard after Set")

    # Home: the sidebar's New… > New Smart List…
    desktop.run(["xdotool", "key", "ctrl+shift+o"])
    app.wait_window("Today", timeout=20)
    wait_until(lambda: has_keyboard(app, "Go to a place, company, list or action", "text"), 10, "the palette")
    desktop.run(["xdotool", "key", "Escape"])
    tab_to(desktop, app, "New…")
    desktop.run(["xdotool", "key", "space"])
    time.sleep(0.7)
    desktop.run(["xdotool", "key", "Down", "Down", "Return"])
    typed_at_once(desktop, app, "New Smart List", "Name", "Deadlines")
    desktop.screenshot("realapp-keyboard-smart-list")
    back_with_escape(desktop, app, "New Smart List", "New…", "Today")
    desktop.run(["xdotool", "key", "space"])
    time.sleep(0.7)
    desktop.run(["xdotool", "key", "Down", "Down", "Down", "Return"])  # past the divider
    typed_at_once(desktop, app, "New Tracker", "Name", "Grants")
    back_with_escape(desktop, app, "New Tracker", "New…", "Today")

    # A place chosen while a search is active shows that place.
    desktop.run(["xdotool", "key", "shift+Tab"])
    tab_to(desktop, app, "Search emails", key="shift+Tab", role="text")
    desktop.run(["xdotool", "type", "--delay", "30", "portfolio"], timeout=30)
    app.wait_window("Search", timeout=10)
    tab_to(desktop, app, "Waiting", key="shift+Tab", tries=30)
    desktop.screenshot("realapp-keyboard-focus-tile")
    desktop.run(["xdotool", "key", "space"])
    app.wait_window("Waiting", timeout=10)
    check(app.find(name="Search emails", role="text")[0].queryText().getText(0, -1) == "",
          "choosing Waiting left the search in the field")

    # Settings on Rules (the palette's entry), and its New Rule… sheet.
    desktop.run(["xdotool", "key", "ctrl+shift+o"])
    wait_until(lambda: has_keyboard(app, "Go to a place, company, list or action", "text"), 10, "the palette")
    desktop.run(["xdotool", "type", "--delay", "30", "Settings: Rules"], timeout=30)
    desktop.run(["xdotool", "key", "Return"])
    app.wait_window("Settings", timeout=20)
    wait_until(lambda: active_title(desktop) == "Settings", 10, "Settings active")
    tab_to(desktop, app, "New Rule…", tries=24)
    desktop.run(["xdotool", "key", "space"])
    # Its name field holds "New Rule", selected: what is typed replaces it.
    typed_at_once(desktop, app, "Rule", "Name", "Recruiters")
    desktop.screenshot("realapp-keyboard-rule")
    back_with_escape(desktop, app, "Rule", "New Rule…", "Settings", key="ctrl+w")
    desktop.screenshot("realapp-keyboard-settings")
    desktop.run(["xdotool", "key", "Escape"])
    wait_until(lambda: not any(w.name == "Settings" for w in app.showing_windows()), 10, "Escape to close Settings")
    wait_until(lambda: active_title(desktop) == "Waiting", 10, "Home with the keyboard again once Settings closed")

    # Backup & Export: Ctrl+W closes it.
    key_press(desktop, app, ["ctrl+alt+b"], "Waiting")
    app.wait_window("Backup & Export", timeout=15)
    wait_until(lambda: active_title(desktop) == "Backup & Export", 10, "Backup & Export active")
    desktop.run(["xdotool", "key", "ctrl+w"])
    wait_until(lambda: not any(w.name == "Backup & Export" for w in app.showing_windows()), 10,
               "Ctrl+W to close Backup & Export")
    wait_until(lambda: active_title(desktop) == "Waiting", 10, "Home with the keyboard again once Backup & Export closed")
    status, _ = app.terminate()
    check(status == 0, f"vantel exited with {status}")


def road_recovery_key_copy(desktop):
    """The automatic backups' recovery key, shown once at the first launch, is one text on
    its sheet and its Copy button puts the key the keyring holds on the clipboard."""
    desktop.seed_defaults(SETUP_DONE)
    desktop.forget_recovery_key()
    app = desktop.start_app()
    app.wait_window("Vantel")
    app.wait_text("Save your recovery key", timeout=30)
    Secret, schema = keyring_schema()
    stored = wait_until(lambda: Secret.password_lookup_sync(schema, BACKUP_KEY_ATTRIBUTES, None), 15,
                        "the recovery key in the keyring")

    def symbols(text):
        return re.sub(r"[\s-]", "", text or "")

    # One text holding every group, in order.
    def key_text():
        return next((node.name for node in app.find(role="label") if len(symbols(node.name)) == 52), None)

    text = wait_until(key_text, 10, "the recovery key's text")
    check(symbols(text) == stored, f"the sheet shows {text!r}, not the stored key")
    desktop.screenshot("realapp-recovery-key-sheet")

    desktop.run(["xclip", "-selection", "clipboard", "-i", "/dev/null"], check=False)
    app.click_into(wait_until(lambda: (app.find(name="Copy", role="push button") or [None])[0], 10,
                              'the sheet\'s "Copy"'))
    copied = wait_until(lambda: desktop.run(["xclip", "-selection", "clipboard", "-o"], check=False).stdout.strip(),
                        10, "the recovery key on the clipboard")
    check(re.fullmatch(r"([0-9A-Z]{4}-){12}[0-9A-Z]{4}", copied), f"the clipboard holds {copied!r}")
    check(symbols(copied) == stored, "the copied key is not the stored one")

    # Return and keypad Enter on the focused Copy copy the key too, and the sheet stays.
    for key in ("Return", "KP_Enter"):
        desktop.run(["xclip", "-selection", "clipboard", "-i", "/dev/null"], check=False)
        tab_to(desktop, app, "Copy", key="shift+Tab", tries=10)
        desktop.run(["xdotool", "key", key])
        copied = wait_until(lambda: desktop.run(["xclip", "-selection", "clipboard", "-o"],
                                                check=False).stdout.strip(), 10, f"the key on the clipboard after {key}")
        check(symbols(copied) == stored, f"{key} on Copy put {copied!r} on the clipboard")
        check(app.find(name="Save your recovery key"), f"{key} on Copy closed the sheet")
        check(app.find(name="I Saved the Recovery Key", role="push button"), f"{key} on Copy closed the sheet")
    app.press("I Saved the Recovery Key", timeout=20)
    wait_until(lambda: not app.find(name="Save your recovery key"), 10, "the recovery key's sheet closed")
    status, _ = app.terminate()
    check(status == 0, f"vantel exited with {status}")


def road_keyboard_returns(desktop):
    """With no click, the keyboard is back where the user works after every sheet, menu and
    palette choice: the recovery key's sheet closed with Return leaves the note window
    active and the shown note takes typing, again after Quick Note; Format opened with Alt+O bolds the selected
    word; the due date sheet opens on its calendar, Right moves a day and Return stores
    that day; a list chosen in the palette opens in Home; Escape
    closes Mail Connection Diagnostics; Ctrl+W closes Home and the note window."""
    desktop.seed_defaults({**SETUP_DONE, "tobrenz.pref.advancedOrganising": {"type": "bool", "value": True}})
    desktop.forget_recovery_key()
    app = desktop.start_app()
    app.wait_window("Vantel")
    app.wait_text("Save your recovery key", timeout=30)
    wait_until(lambda: has_keyboard(app, "I Saved the Recovery Key"), 15, "the sheet's button with the keyboard")
    # A sheet of the note window: transient for it, with no minimise or maximise.
    check_sheet(desktop, app, "Save your recovery key", owner="Vantel", close_only=True)
    desktop.run(["xdotool", "key", "Return"])
    wait_until(lambda: not app.find(name="Save your recovery key"), 10, "the recovery key's sheet closed")
    wait_until(lambda: active_title(desktop) == "Vantel", 10,
               f"the note window active after the sheet (the desktop says {active_title(desktop)!r})")
    desktop.mailsim("select", ROW_ID)
    app.wait_text(SUBJECT, timeout=25)
    wait_until(lambda: has_keyboard(app, "Private note", "text"), 10,
               f"the note with the keyboard (it is at {focused_nodes(app)})")
    desktop.run(["xdotool", "type", "--delay", "30", "call Dana"], timeout=30)
    wait_until(lambda: desktop.note_for(MESSAGE_ID) == "call Dana", 10, '"call Dana" saved')

    # Format by its letter: Bold is there to choose, as with the mouse.
    desktop.run(["xdotool", "key", "ctrl+shift+Left"])
    desktop.run(["xdotool", "key", "alt+o"])
    time.sleep(0.7)  # the menu is off the accessibility bus
    desktop.screenshot("realapp-keyboard-format-menu")
    desktop.run(["xdotool", "key", "Return"])  # its first item, Bold
    wait_until(lambda: desktop.note_for(MESSAGE_ID) == "call **Dana**", 10,
               f"Bold from Alt+O (the note is {desktop.note_for(MESSAGE_ID)!r})")
    wait_until(lambda: has_keyboard(app, "Private note", "text"), 10, "the note with the keyboard after Format")

    # The due date: the calendar has the keyboard; Right is tomorrow, and Return sets it.
    tab_to(desktop, app, "Tracker status", key="shift+Tab", tries=20)
    desktop.run(["xdotool", "key", "space"])
    time.sleep(0.7)
    desktop.run(["xdotool", "key", *(["Down"] * 4), "Return"])
    app.wait_window("Due date", timeout=10)
    wait_until(lambda: active_title(desktop) == "Due date", 10, '"Due date" active')
    desktop.run(["xdotool", "key", "Right"])
    time.sleep(0.3)
    desktop.run(["xdotool", "key", "Return"])
    wait_until(lambda: not any(w.name == "Due date" for w in app.showing_windows()), 10, '"Due date" to close')
    tomorrow = time.strftime("%Y-%m-%d", time.localtime(time.time() + 86400))
    due = lambda: database_rows(desktop, "SELECT s.due_on FROM email_status s"
                                " JOIN email_references e ON e.id = s.email_reference_id"
                                " WHERE e.message_id = ? OR e.message_id = ?", (MESSAGE_ID, f"<{MESSAGE_ID}>"))
    wait_until(lambda: due() == [(tomorrow,)], 10, f"tomorrow stored as the due day (stored: {due()})")

    # A list of the email's, chosen in Home's palette: its list has the keyboard.
    tab_to(desktop, app, "Add to List", key="shift+Tab", tries=20)
    desktop.run(["xdotool", "key", "space"])
    time.sleep(0.7)
    desktop.run(["xdotool", "key", "Down", "Return"])
    typed_at_once(desktop, app, "New list", "List name", "Deals")
    desktop.run(["xdotool", "key", "Return"])
    wait_until(lambda: database_rows(desktop, "SELECT name FROM chains WHERE name = 'Deals'") == [("Deals",)], 10,
               "the list stored")
    wait_until(lambda: active_title(desktop) == "Vantel" and has_keyboard(app, "In 1 list"), 10,
               f"the list chip with the keyboard after the prompt (it is at {focused_nodes(app)})")
    desktop.run(["xdotool", "key", "ctrl+shift+o"])
    app.wait_window("Today", timeout=20)
    wait_until(lambda: has_keyboard(app, "Go to a place, company, list or action", "text"), 10, "the palette")
    desktop.run(["xdotool", "type", "--delay", "30", "Deals"], timeout=30)
    time.sleep(0.5)
    desktop.run(["xdotool", "key", "Return"])
    app.wait_window("Deals", timeout=10)
    wait_until(lambda: active_title(desktop) == "Deals", 10, "Home on the list, active")
    desktop.screenshot("realapp-keyboard-palette-list")

    # Mail Connection Diagnostics from the palette; Escape closes it.
    palette_choose(desktop, app, "Mail Connection Diagnostics")
    app.wait_window("Mail Connection Diagnostics", timeout=15)
    wait_until(lambda: active_title(desktop) == "Mail Connection Diagnostics", 10, "the diagnostics active")
    desktop.run(["xdotool", "key", "Escape"])
    wait_until(lambda: not app.x_windows("Mail Connection Diagnostics"), 10,
               "Escape to close Mail Connection Diagnostics")

    # Ctrl+W closes Home, then the note window.
    wait_until(lambda: active_title(desktop) == "Deals", 10, "Home active again")
    desktop.run(["xdotool", "key", "ctrl+w"])
    wait_until(lambda: not app.x_windows("Deals"), 10, "Ctrl+W to close Home")
    wait_until(lambda: active_title(desktop) == "Vantel", 10, "the note window active once Home closed")
    # Quick Note (Ctrl+Alt+A) takes typing at once; once it closes, the note has the keyboard again.
    tab_to(desktop, app, "Private note", role="text", tries=20)
    desktop.run(["xdotool", "key", "ctrl+alt+a"])
    typed_at_once(desktop, app, "Quick Note", "Add a line to its note", "ask about salary")
    desktop.run(["xdotool", "key", "Return"])
    wait_until(lambda: "ask about salary" in (desktop.note_for(MESSAGE_ID) or ""), 10, "the quick line saved")
    if active_title(desktop) == "Quick Note":
        desktop.run(["xdotool", "key", "Escape"])
    wait_until(lambda: active_title(desktop) == "Vantel", 10,
               f"the note window active after Quick Note (the desktop says {active_title(desktop)!r})")
    wait_until(lambda: has_keyboard(app, "Private note", "text"), 10,
               f"the note with the keyboard after Quick Note (it is at {focused_nodes(app)})")
    before = desktop.note_for(MESSAGE_ID)
    # The note window shows the quick line once it has read it back: Ctrl+End before that
    # lands at the end of the text it had, and " ok" on the first line.
    wait_until(lambda: "ask about salary" in editor_of(app).queryText().getText(0, -1), 10,
               "the quick line in the note window")
    desktop.run(["xdotool", "key", "ctrl+End"])
    desktop.run(["xdotool", "type", "--delay", "30", " ok"], timeout=30)
    wait_until(lambda: desktop.note_for(MESSAGE_ID) == before + " ok", 10,
               f'" ok" typed into the note after Quick Note (it is {desktop.note_for(MESSAGE_ID)!r})')
    desktop.run(["xdotool", "key", "ctrl+w"])
    wait_until(lambda: not app.x_windows("Vantel"), 10, "Ctrl+W to close the note window")
    status, _ = app.terminate()
    check(status == 0, f"vantel exited with {status}")


def demo_database(desktop):
    """The demo's database once its 35 tracker items are seeded."""
    for path in glob.glob(os.path.join(desktop.env["XDG_RUNTIME_DIR"], "**", "*.sqlite"), recursive=True):
        if len(tracker_items(path)) == 35:
            return path
    return None


def drag(desktop, app, node, target):
    """Drags from the middle of one node onto the middle of another with the pointer."""
    import pyatspi

    x, y, width, height = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    tx, ty, twidth, theight = target.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    start = (x + width // 2, y + min(height // 2, 20))
    end = (tx + twidth // 2, ty + min(theight // 2, 120))
    desktop.move_pointer(*start)
    desktop.run(["xdotool", "mousedown", "1"])
    for step in range(1, 11):
        time.sleep(0.05)
        desktop.move_pointer(start[0] + (end[0] - start[0]) * step // 10, start[1] + (end[1] - start[1]) * step // 10)
    time.sleep(0.3)
    desktop.run(["xdotool", "mouseup", "1"])
    time.sleep(0.5)


def palette_choose(desktop, app, text):
    """Ctrl+Shift+O, the text typed into the palette and its first row chosen with Return."""
    desktop.run(["xdotool", "key", "ctrl+shift+o"])
    wait_until(lambda: has_keyboard(app, "Go to a place, company, list or action", "text"), 15, "the palette")
    desktop.run(["xdotool", "type", "--delay", "30", text], timeout=30)
    time.sleep(0.5)
    desktop.run(["xdotool", "key", "Return"])


def road_home_keys(desktop):
    """Home by keyboard alone: Ctrl+F, the key Edit ▸ Find… shows, puts the keyboard in
    Search emails from the page; on Applications, Tab reaches the layout picker, whose Board
    opens the board, and Tab goes on to a card, which Return opens."""
    app = desktop.start_app("-VantelDemoData", "YES")
    app.wait_window("Vantel", timeout=40)
    app.wait_text("Next steps: technical interview", timeout=40)
    desktop.run(["xdotool", "key", "ctrl+shift+o"])
    app.wait_window("Today", timeout=20)
    wait_until(lambda: has_keyboard(app, "Go to a place, company, list or action", "text"), 15, "the palette")
    desktop.run(["xdotool", "key", "Escape"])
    wait_until(lambda: focused_nodes(app) and not has_keyboard(app, "Go to a place, company, list or action", "text"),
               10, "the page with the keyboard after the palette")
    for _ in range(3):
        desktop.run(["xdotool", "key", "ctrl+f"])
        wait_until(lambda: has_keyboard(app, "Search emails", "text"), 10,
                   f"Search emails with the keyboard after Ctrl+F; it is at {focused_nodes(app)}")
        desktop.run(["xdotool", "key", "Tab"])
        wait_until(lambda: not has_keyboard(app, "Search emails", "text"), 10, "the page with the keyboard after Tab")

    # The tracker, through the palette; then its board and an item by Tab, Space and Return.
    palette_choose(desktop, app, "Applications")
    app.wait_window("Applications", timeout=15)
    tab_to(desktop, app, "Board", role="check box", tries=40)
    desktop.run(["xdotool", "key", "space"])
    wait_until(lambda: next((n for n in app.find() if n.name.startswith("Applied, ")), None), 15,
               'the board\'s column "Applied"')
    desktop.screenshot("realapp-home-keys-board")

    def on_cards():
        # Applied holds cards in the demo (Saved may have none).
        return next((name for name, role in focused_nodes(app) if role == "list" and name.startswith("Applied")),
                    None)

    for _ in range(30):
        if on_cards():
            break
        desktop.run(["xdotool", "key", "Tab"])
        time.sleep(0.1)
    check(on_cards(), f"Tab never reached the cards of Applied; the keyboard is at {focused_nodes(app)}")
    desktop.run(["xdotool", "key", "Return"])
    wait_until(lambda: next((n for n in app.find() if n.name.startswith("Stage: ")), None), 15,
               f"the item opened by Return; the keyboard is at {focused_nodes(app)}")
    desktop.screenshot("realapp-home-keys-item")
    status, _ = app.terminate()
    check(status == 0, f"vantel exited with {status}")


def road_tracker_board(desktop):
    """Home ▸ Applications as a board: a column per stage, rejected folded; a card dragged
    onto another column moves its item (the stage and its history event stored), and so does
    a card's "Move to" action. From the item's stage menu, "Edit Stages…" adds a stage and
    renames it; an item moved into it goes to the fallback stage when the stage is deleted from
    the sidebar's "Edit Stages…". The chart's element reads its summary."""
    app = desktop.start_app("-VantelDemoData", "YES")
    app.wait_window("Vantel", timeout=40)
    app.wait_text("Next steps: technical interview", timeout=40)
    path = wait_until(lambda: demo_database(desktop), 30, "the demo's seeded database")

    def rows(sql, values=()):
        return query(path, sql, values) or []

    click_named(app, "Home")
    app.wait_window("Today", timeout=20)
    click_named(app, "Applications")
    click_named(app, "Board")
    applied = wait_until(lambda: next((n for n in app.find() if n.name.startswith("Applied, ")), None), 15,
                         'the column "Applied"')
    wait_until(lambda: next((n for n in app.find() if n.name.startswith("Rejected, ")
                             and n.name.endswith(", folded")), None), 10, "the folded rejected column")
    time.sleep(0.8)
    desktop.screenshot("realapp-tracker-board")

    # Drag the first card of Applied onto OA, the next column.
    interview = wait_until(lambda: next((n for n in app.find() if n.name.startswith("OA, ")), None), 10,
                           'the column "OA"')
    card = wait_until(lambda: next((n for n in app.find(role="list item", root=applied)), None), 10,
                      "a card in Applied")
    card_name = card.name  # the node goes when the board redraws
    role, company = card_name.split(", ", 1)
    item = rows("SELECT id FROM applications WHERE role = ? AND company_name = ?", (role, company))[0][0]
    drag(desktop, app, card, interview)
    wait_until(lambda: rows("SELECT stage FROM applications WHERE id = ?", (item,)) == [("assessment",)], 15,
               f'"{card_name}" at OA in the store')
    events = rows("SELECT old, new FROM item_events WHERE application_id = ? AND kind = 'stage'", (item,))
    check(("applied", "assessment") in events, f"the stage event of the move: {events}")
    time.sleep(0.8)
    desktop.screenshot("realapp-tracker-board-moved")

    # Another card through its accessibility action "Move to Interview".
    def applied_card():
        column = next((n for n in app.find() if n.name.startswith("Applied, ")), None)
        return column and next((n for n in app.find(role="list item", root=column)), None)

    other = wait_until(applied_card, 10, "a card left in Applied")
    other_name = other.name
    other_id = rows("SELECT id FROM applications WHERE role = ? AND company_name = ?",
                    tuple(other_name.split(", ", 1)))[0][0]
    action = other.queryAction()
    names = [action.getName(i) for i in range(action.nActions)]
    check("Move to Applied" not in names and "Move to Interview" in names, f"the card's actions: {names}")
    action.doAction(names.index("Move to Interview"))
    wait_until(lambda: rows("SELECT stage FROM applications WHERE id = ?", (other_id,)) == [("interview",)], 10,
               f'"{other_name}" at interview through its action')

    # Open the item; its stage menu leads to the stage editor.
    def moved_card():
        column = next((n for n in app.find() if n.name.startswith("OA, ")), None)
        return column and next((n for n in app.find(role="list item", root=column) if n.name == card_name), None)

    moved = wait_until(moved_card, 10, "the moved card in OA")
    app.click_into(moved)
    menu = wait_until(lambda: next((n for n in app.find() if n.name.startswith("Stage: ")), None), 15,
                      "the item's stage menu")

    def edit_stages():
        app.click_into(menu)
        time.sleep(0.8)
        # From the bottom of the menu: Edit Fields…, then Edit Stages….
        desktop.run(["xdotool", "key", "Up", "Up", "Return"])
        app.wait_window("Stages", timeout=10)
        time.sleep(0.5)

    edit_stages()
    check_sheet(desktop, app, "Stages")
    def type_focused(text):
        desktop.run(["xdotool", "type", "--delay", "30", text], timeout=30)

    click_named(app, "New stage", role="text")
    type_focused("Follow-up")
    desktop.run(["xdotool", "key", "Return"])
    time.sleep(0.5)
    desktop.screenshot("realapp-tracker-stage-added")
    box = wait_until(lambda: (app.find(name="Stage name, Follow-up", role="text") or [None])[0], 10,
                     'the new stage\'s name field')
    custom = "SELECT id, name FROM custom_stages WHERE builtin IS NULL"
    check([name for _, name in rows(custom)] == ["Follow-up"], f"the added stage: {rows(custom)}")
    app.click_into(box)
    desktop.run(["xdotool", "key", "ctrl+a", "BackSpace"])
    type_focused("Second round")
    desktop.run(["xdotool", "key", "Return"])
    wait_until(lambda: [name for _, name in rows(custom)] == ["Second round"], 10, "the renamed stage")
    desktop.screenshot("realapp-tracker-stage-editor")
    click_named(app, "Done", role="push button")
    wait_until(lambda: not any(w.name == "Stages" for w in app.showing_windows()), 10, "the editor to close")

    # Move the item into the new stage, then delete that stage: the item goes to the fallback.
    stage_id = rows(custom)[0][0]
    app.click_into(menu)
    time.sleep(0.8)
    # The seventh stage: six built-in ones, then Second round.
    desktop.run(["xdotool", "key"] + ["Down"] * 7 + ["Return"])
    wait_until(lambda: rows("SELECT stage FROM applications WHERE id = ?", (item,)) == [("custom:" + stage_id,)], 10,
               "the item at the new stage")
    wait_until(lambda: next((n for n in app.find() if n.name.startswith("Stage: Second round")), None), 10,
               "the stage menu showing the new stage")
    # This time from the tracker's menu in the sidebar.
    import pyatspi

    def sidebar_row():
        # The leftmost node of that name: the sidebar's row, not the page's title.
        found = [n.queryComponent().getExtents(pyatspi.DESKTOP_COORDS) for n in app.find(name="Applications")]
        return min(found, key=lambda extents: extents[0]) if found else None

    x, y, width, height = wait_until(sidebar_row, 10, 'the sidebar row "Applications"')
    desktop.move_pointer(x + width // 2, y + height // 2)
    desktop.run(["xdotool", "click", "3"])
    time.sleep(0.8)
    desktop.screenshot("realapp-tracker-sidebar-menu")
    desktop.run(["xdotool", "key", "Up", "Up", "Return"])
    app.wait_window("Stages", timeout=10)
    time.sleep(0.5)
    click_named(app, "Delete Second round", role="push button")
    app.wait_text("1 item moves to “Applied”. Their notes and emails stay.", timeout=10)
    desktop.screenshot("realapp-tracker-delete-stage")
    click_named(app, "Delete Stage", role="push button")
    wait_until(lambda: rows("SELECT stage FROM applications WHERE id = ?", (item,)) == [("applied",)], 10,
               "the item moved to the fallback stage")
    check(rows(custom) == [], f"the stage deleted: {rows(custom)}")
    click_named(app, "Done", role="push button")
    wait_until(lambda: not any(w.name == "Stages" for w in app.showing_windows()), 10, "the editor to close")

    # Back to the tracker, as a chart: one element whose text is the summary.
    click_named(app, "Applications")
    click_named(app, "Chart")
    chart = wait_until(lambda: (app.find(name="Flow of applications") or [None])[0], 15, "the flow chart")
    text = chart.queryText()
    summary = text.getText(0, text.characterCount)
    check(summary.startswith("Applied "), f"the chart's summary: {summary}")
    check(chart.description == "The list and board show the same items.", f"the chart's hint: {chart.description}")
    time.sleep(0.5)
    desktop.screenshot("realapp-tracker-chart")
    status, _ = app.terminate()
    check(status == 0, f"vantel exited with {status}")


COMPANY = "Northwind Studio"
ROLE = "Product Designer"


# -- Home email lists ---------------------------------------------------------------


def road_home_after_another_writer(desktop):
    """Home opened again after another program changed the store: the waiting email's row
    reads the note text the other program wrote, and once it takes the email's status away
    the email leaves the Waiting page, with no other action in between."""
    desktop.seed_defaults(SETUP_DONE)
    app = desktop.start_app()
    app.wait_window("Vantel")
    desktop.mailsim("select", ROW_ID)
    app.wait_text(SUBJECT, timeout=25)
    field = editor_of(app)
    app.click_into(field)
    app.type(TYPED)
    wait_until(lambda: desktop.note_for(MESSAGE_ID) == TYPED, 10, f'"{TYPED}" saved under {MESSAGE_ID}')
    ids = (MESSAGE_ID, f"<{MESSAGE_ID}>")
    reference = wait_until(lambda: (database_rows(desktop, "SELECT id FROM email_references WHERE message_id IN (?, ?)",
                                                  ids) or [None])[0], 10, "the email's reference")[0]

    def other_program(sql):
        write_as_another_program(desktop, sql, (reference,))

    def row(containing):
        for node in app.find(role="list item"):
            try:
                if node.name.startswith(SUBJECT) and containing in node.name:
                    return node
            except Exception:
                continue
        return None

    def waiting_page():
        # Home opens on Today the first time, and again on the page it was closed on.
        click_named(app, "Home")
        shown = wait_until(lambda: next((w.name for w in app.showing_windows() if w.name in ("Today", "Waiting")),
                                        None), 20, "Home on Today or Waiting")
        if shown == "Today":
            app.click_into(wait_until(lambda: next((n for n in app.find(role="push button")
                                                    if n.name == "Waiting" or (n.name or "").startswith("Waiting, ")),
                                                   None), 15, 'the "Waiting" tile'))
        app.wait_window("Waiting", timeout=10)

    other_program("INSERT INTO email_status (email_reference_id, status, due_on, since, updated_at)"
                  " VALUES (?, 'waiting', NULL, 0, 0)")
    waiting_page()
    wait_until(lambda: row(TYPED), 15, f'the waiting email\'s row with "{TYPED}"')
    app.close_window("Waiting")
    wait_until(lambda: not any(w.name == "Waiting" for w in app.showing_windows()), 10, "Home closed")

    rewritten = "Rewritten by another program"
    other_program(f"UPDATE notes SET content = '{rewritten}', updated_at = updated_at + 1"
                  " WHERE email_reference_id = ?")
    waiting_page()
    wait_until(lambda: row(rewritten), 15, f'the row reading "{rewritten}"')
    desktop.screenshot("realapp-home-after-another-writer")
    app.close_window("Waiting")
    wait_until(lambda: not any(w.name == "Waiting" for w in app.showing_windows()), 10, "Home closed")

    other_program("DELETE FROM email_status WHERE email_reference_id = ?")
    waiting_page()
    # The page reads "1 email" until the lists are read again: both the count and the row go.
    wait_until(lambda: "1 email" not in app.texts() and row(SUBJECT) is None, 15,
               'the email gone from the Waiting page, and its count with it')


def road_tracker_after_another_writer(desktop):
    """The tracker page opened again after another program changed the store: an item that
    program added shows under its company, its new name shows once the program renames it,
    Home opened again with nothing written since shows it as it was, the item moved by
    the program to another company shows under that company alone, and after the program
    added 1,500 items the page opened in the next launch counts them all and heads with the
    newest."""
    desktop.seed_defaults({**SETUP_DONE, "tobrenz.pref.setup.mailUsage": {"type": "string", "value": "jobs"}})
    app = desktop.start_app()
    app.wait_window("Vantel")

    def row(role):
        return next((n for n in app.find(role="list item") if (n.name or "").startswith(role + ",")), None)

    def tracker_page():
        # Home opens on Today the first time, and again on the page it was closed on.
        click_named(app, "Home")
        shown = wait_until(lambda: next((w.name for w in app.showing_windows() if w.name in ("Today", "Applications")),
                                        None), 20, "Home on Today or Applications")
        if shown == "Today":
            click_named(app, "Applications")
        app.wait_window("Applications", timeout=10)

    def close_home():
        app.close_window("Applications")
        wait_until(lambda: not any(w.name == "Applications" for w in app.showing_windows()), 10, "Home closed")

    wait_until(lambda: os.path.exists(desktop.database) and database_rows(
        desktop, "SELECT name FROM sqlite_schema WHERE name = 'applications'"), 20, "the store")
    write_as_another_program(
        desktop, "INSERT INTO applications (id, company_key, company_name, role, role_key, stage, created_at,"
        " updated_at, last_email_at) VALUES ('2F7E3C1A-5B6D-4E8F-9A0B-1C2D3E4F5A6B', 'wombatlabs.example',"
        " 'Wombat Labs', 'Burrow Designer', 'burrow designer', 'applied', 0, 0, 1700000000000)")
    tracker_page()
    wait_until(lambda: app.find(name="WOMBAT LABS"), 15, 'the group "WOMBAT LABS"')
    wait_until(lambda: row("Burrow Designer"), 15, 'the row "Burrow Designer"')
    close_home()

    write_as_another_program(desktop, "UPDATE applications SET role = 'Tunnel Engineer',"
                             " role_key = 'tunnel engineer', updated_at = 1")
    tracker_page()
    wait_until(lambda: row("Tunnel Engineer") and not row("Burrow Designer"), 15,
               'the row renamed "Tunnel Engineer" by the other program')
    desktop.screenshot("realapp-tracker-after-another-writer")
    close_home()

    tracker_page()
    wait_until(lambda: row("Tunnel Engineer"), 15, 'the row "Tunnel Engineer" on the page opened again')
    # The opening's own read lands after the page shows; the row must outlast it.
    time.sleep(1)
    check(row("Tunnel Engineer") is not None, 'Home opened again lost the row "Tunnel Engineer"')
    close_home()

    # Moved to another company: it leaves the old group and heads a group of its own.
    write_as_another_program(desktop, "UPDATE applications SET company_key = 'numbat.example',"
                             " company_name = 'Numbat Works', updated_at = 2")
    tracker_page()
    wait_until(lambda: app.find(name="NUMBAT WORKS") and not app.find(name="WOMBAT LABS") and row("Tunnel Engineer"),
               15, 'the row "Tunnel Engineer" under "NUMBAT WORKS" alone')
    desktop.screenshot("realapp-tracker-moved-by-another-writer")
    status, _ = app.terminate(timeout=10)
    check(status == 0, f"vantel exited with {status}")

    # A large tracker opened first in a launch shows its first rows before the rest: the
    # counts are of every item from the start, and the whole list follows.
    write_as_another_program(
        desktop, "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1500)"
        " INSERT INTO applications (id, company_key, company_name, role, role_key, stage, created_at, updated_at,"
        " last_email_at) SELECT printf('%08X-0000-4000-8000-%012X', i, i), printf('company%04d.example', i),"
        " printf('Company %04d', i), 'Analyst', 'analyst', 'applied', 0, 0, 1600000000000 - i * 60000 FROM n")
    app = desktop.start_app()
    app.wait_window("Vantel")
    tracker_page()
    wait_until(lambda: app.find(name="All, 1501 items") and app.find(name="1501 items"), 20,
               'the tab "All, 1501 items" and the header "1501 items"')
    wait_until(lambda: app.find(name="NUMBAT WORKS") and app.find(name="COMPANY 0001") and row("Tunnel Engineer"),
               15, 'the newest groups "NUMBAT WORKS" and "COMPANY 0001"')
    time.sleep(1)
    check(app.find(name="All, 1501 items") and app.find(name="1501 items"),
          "the counts changed once the whole list was read")
    desktop.screenshot("realapp-tracker-large-first-opening")
    status, _ = app.terminate(timeout=10)
    check(status == 0, f"vantel exited with {status}")


def road_smart_list_first_screen(desktop):
    """No Reply in 7 Days over 300 emails another program filed under 12 companies, every other
    one waiting, all mailed long ago: opened from Home's sidebar it lists all 150 waiting ones,
    the newest first, and its count stays at 150 once the whole list is read after the first
    screen."""
    desktop.seed_defaults(SETUP_DONE)
    app = desktop.start_app()
    app.wait_window("Vantel")
    companies = "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 11) "
    emails = "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 299) "
    email = "printf('%08X-0000-4000-8000-000000000002', i)"
    for sql in (
            companies + "INSERT INTO threads (id, name, company_key, domain, created_at, updated_at) SELECT"
            " printf('%08X-0000-4000-8000-000000000001', i), printf('Quiet Co %02d', i),"
            " printf('quiet%02d.example', i), printf('quiet%02d.example', i), 0, 0 FROM n",
            emails + "INSERT INTO email_references (id, account_key, message_id, identity_method, created_at,"
            f" updated_at) SELECT {email}, 'acct', printf('quiet-%03d@example.com', i), 'rfc_message_id', 0, 0 FROM n",
            emails + f"INSERT INTO email_labels (email_reference_id, title, mail_date, updated_at) SELECT {email},"
            " printf('Quiet round %03d', i), 1600000000000 - i * 3600000, 0 FROM n",
            emails + f"INSERT INTO thread_items (email_reference_id, thread_id, source, added_at) SELECT {email},"
            " printf('%08X-0000-4000-8000-000000000001', i % 12), 'auto', 0 FROM n",
            emails + f"INSERT INTO email_status (email_reference_id, status, since, updated_at) SELECT {email},"
            " 'waiting', 0, 0 FROM n WHERE i % 2 = 0"):
        write_as_another_program(desktop, sql)

    list_page_stands(desktop, app, "No Reply in 7 Days", "150 emails", "Quiet round", "Quiet round 000,",
                     "realapp-smart-list-first-screen")


def list_page_stands(desktop, app, page, count, rows_start, first, shot):
    """Home's sidebar row `page` opened from Today: the page's count reads `count` and the
    first of its rows starting `rows_start` starts `first`; the count still stands a second
    after (the whole list read after a first screen), and the app quits cleanly."""
    click_named(app, "Home")
    app.wait_window("Today", timeout=20)

    def counted():
        return any((n.name or "").lower() == count for n in app.find(role="label"))

    def first_row():
        # The list's first row is its heading; the emails follow it.
        rows = [n.name for n in app.find(role="list item") if (n.name or "").startswith(rows_start)]
        return bool(rows) and rows[0].startswith(first)

    click_named(app, page)
    app.wait_window(page, timeout=20)
    wait_until(lambda: counted() and first_row(), 30, f'the list of "{count}", "{first}" first')
    time.sleep(1)
    check(counted(), "the count changed after the whole list was read")
    desktop.screenshot(shot)
    status, _ = app.terminate(timeout=10)
    check(status == 0, f"vantel exited with {status}")


def road_saved_view_first_screen(desktop):
    """A saved view "Hot rounds" (the tag Hot and the word "round") over 300 emails another
    program filed, every third tagged Hot: opened from Home's sidebar it lists all 100 tagged
    ones, the oldest first, and its count stays at 100 once the whole list is read after the
    first screen."""
    desktop.seed_defaults(SETUP_DONE)
    app = desktop.start_app()
    app.wait_window("Vantel")
    emails = "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 299) "
    email = "printf('%08X-0000-4000-8000-000000000003', i)"
    tag = "00000001-0000-4000-8000-000000000004"
    definition = json.dumps({"due": "any", "statuses": [], "tagMatch": "any", "tags": [tag], "text": "round",
                             "version": 1}, sort_keys=True, separators=(",", ":"))
    for sql, values in (
            (emails + "INSERT INTO email_references (id, account_key, message_id, identity_method, created_at,"
             f" updated_at) SELECT {email}, 'acct', printf('hot-%03d@example.com', i), 'rfc_message_id', 0, 0 FROM n",
             ()),
            (emails + f"INSERT INTO email_labels (email_reference_id, title, mail_date, updated_at) SELECT {email},"
             " printf('Hot round %03d', i), 1600000000000 - i * 3600000, 0 FROM n", ()),
            ("INSERT INTO tags (id, name, name_key, created_at, updated_at) VALUES (?, 'Hot', 'hot', 0, 0)", (tag,)),
            (emails + f"INSERT INTO email_tags (email_reference_id, tag_id, added_at) SELECT {email}, ?, 0 FROM n"
             " WHERE i % 3 = 0", (tag,)),
            ("INSERT INTO saved_views (id, name, name_key, definition, sort_key, created_at, updated_at) VALUES"
             " ('00000001-0000-4000-8000-000000000005', 'Hot rounds', 'hot rounds', ?, 0, 0, 0)", (definition,))):
        write_as_another_program(desktop, sql, values)
    list_page_stands(desktop, app, "Hot rounds", "100 emails", "Hot round", "Hot round 297,",
                     "realapp-saved-view-first-screen")


def road_tag_page_order(desktop):
    """A tag "Hot" on 100 of 300 emails another program filed, four of them undated: from
    Home's sidebar its page says "100 emails" and lists them as they sort, the undated ones
    first by when they were tagged and by id ("Hot round 000", "Hot round 075", ...), then
    the oldest dated, "Hot round 297". When the other program dates those four, Home opened
    again on the page lists the oldest dated email first."""
    desktop.seed_defaults(SETUP_DONE)
    app = desktop.start_app()
    app.wait_window("Vantel")
    emails = "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 299) "
    email = "printf('%08X-0000-4000-8000-000000000006', i)"
    tag = "00000001-0000-4000-8000-000000000007"
    for sql, values in (
            (emails + "INSERT INTO email_references (id, account_key, message_id, identity_method, created_at,"
             f" updated_at) SELECT {email}, 'acct', printf('tagged-%03d@example.com', i), 'rfc_message_id', 0, 0"
             " FROM n", ()),
            (emails + f"INSERT INTO email_labels (email_reference_id, title, mail_date, updated_at) SELECT {email},"
             " printf('Hot round %03d', i), CASE WHEN i % 75 = 0 THEN NULL ELSE 1600000000000 - i * 3600000 END,"
             " 0 FROM n", ()),
            ("INSERT INTO tags (id, name, name_key, created_at, updated_at) VALUES (?, 'Hot', 'hot', 0, 0)", (tag,)),
            (emails + f"INSERT INTO email_tags (email_reference_id, tag_id, added_at) SELECT {email}, ?, 0 FROM n"
             " WHERE i % 3 = 0", (tag,))):
        write_as_another_program(desktop, sql, values)
    click_named(app, "Home")
    app.wait_window("Today", timeout=20)

    def rows():
        # A row's name gives its date and subject; only the subject is checked, of the rows on screen.
        return [m.group(0) for m in (re.search(r"Hot round \d{3}", n.name or "") for n in app.find(role="list item"))
                if m]

    def counted():
        return any((n.name or "").lower() == "100 emails" for n in app.find(role="label"))

    undated_first = [f"Hot round {i:03d}" for i in range(0, 300, 75)] + ["Hot round 297", "Hot round 294"]

    def starts(expected):
        shown = rows()
        return shown[:len(expected)] == expected

    def listed(expected, what):
        try:
            wait_until(lambda: counted() and starts(expected), 30, what)
        except Failure as failure:
            labels = [n.name for n in app.find(role="label") if "email" in (n.name or "")]
            raise Failure(f"{failure}; rows shown: {rows()[:len(expected)]}, counts: {labels}") from None

    click_named(app, "Hot")
    app.wait_window("Hot", timeout=20)
    listed(undated_first, f"the tag's page counting 100 emails, {undated_first} first")
    # Home reads another program's writes when it opens again, on the page it was closed on.
    app.close_window("Hot")
    wait_until(lambda: not any(w.name == "Hot" for w in app.showing_windows()), 10, "Home closed")
    write_as_another_program(
        desktop, "UPDATE email_labels SET mail_date = 1600000000000 WHERE mail_date IS NULL")
    click_named(app, "Home")
    app.wait_window("Hot", timeout=20)
    listed(["Hot round 297", "Hot round 294", "Hot round 291"],
           'the page listing "Hot round 297" first once the undated emails are dated')
    desktop.screenshot("realapp-tag-page-order")
    status, _ = app.terminate(timeout=10)
    check(status == 0, f"vantel exited with {status}")


def road_email_lists(desktop):
    """An email with a note, marked waiting in the database behind the app's back, shows
    on Home's Waiting page; its menu's "Due ▸ Today" stores status open with
    today and the row's badge reads "Open · due …"; Return opens its panel, whose new tag
    "  Follow   up " is stored as "Follow up" on the email; "Add to List ▸ New List…"
    makes a list holding it; "Remind Me ▸ Pick Date and Time…" stores the sheet's time;
    a search shows "1 email", then the no-match lines."""
    desktop.seed_defaults({**SETUP_DONE, "tobrenz.pref.advancedOrganising": {"type": "bool", "value": True}})
    app = desktop.start_app()
    app.wait_window("Vantel")
    desktop.mailsim("select", ROW_ID)
    app.wait_text(SUBJECT, timeout=25)
    field = editor_of(app)
    app.click_into(field)
    app.type(TYPED)
    wait_until(lambda: desktop.note_for(MESSAGE_ID) == TYPED, 10, f'"{TYPED}" saved under {MESSAGE_ID}')
    ids = (MESSAGE_ID, f"<{MESSAGE_ID}>")
    reference = wait_until(lambda: (database_rows(desktop, "SELECT id FROM email_references WHERE message_id IN (?, ?)",
                                                  ids) or [None])[0], 10, "the email's reference")[0]
    connection = sqlite3.connect(desktop.database, timeout=10)
    try:
        connection.execute("INSERT INTO email_status (email_reference_id, status, due_on, since, updated_at)"
                           " VALUES (?, 'waiting', NULL, 0, 0)", (reference,))
        connection.commit()
    finally:
        connection.close()

    click_named(app, "Home")
    app.wait_window("Today", timeout=20)

    def tile(prefix):
        # The sidebar's tile reads its title, then its count; Today's rows may start alike.
        for node in app.find(role="push button"):
            try:
                if node.name == prefix or node.name.startswith(prefix + ", "):
                    return node
            except Exception:
                continue
        return None

    app.click_into(wait_until(lambda: tile("Waiting"), 15, 'the "Waiting" tile'))
    app.wait_window("Waiting", timeout=10)

    def row(containing=""):
        for node in app.find(role="list item"):
            try:
                if node.name.startswith(SUBJECT) and containing in node.name:
                    return node
            except Exception:
                continue
        return None

    first = wait_until(row, 15, "the waiting email's row")
    check("Waiting" in first.name, f"the row reads its status: {first.name!r}")
    desktop.screenshot("realapp-email-lists-waiting")

    def menu(*keys):
        """The selected row's context menu, walked with the keyboard."""
        # A pointer already over the spot would make the synced move wait for ever.
        desktop.run(["xdotool", "mousemove", "5", "5"])
        app.click_into(wait_until(row, 10, "the row"))
        time.sleep(0.3)
        desktop.run(["xdotool", "key", "Menu"])
        time.sleep(0.7)
        desktop.run(["xdotool", "key", "--delay", "120", *keys])
        time.sleep(0.5)

    def status():
        return database_rows(desktop, "SELECT status, due_on FROM email_status WHERE email_reference_id = ?",
                             (reference,))

    # Edit…, Status, Due ▸ Today: the due day joins the status the email has.
    menu("Down", "Down", "Down", "Right", "Return")
    today = datetime.date.today().isoformat()
    wait_until(lambda: status() == [("waiting", today)], 10, f"status waiting due {today}")
    wait_until(lambda: row("Waiting \u00b7 due "), 10, 'the badge "Waiting · due …"')
    desktop.screenshot("realapp-email-lists-due-today")

    # Return on the selected row opens its panel; the new tag is cleaned by the model.
    desktop.run(["xdotool", "key", "Return"])
    new_tag = wait_until(lambda: (app.find(name="New tag", role="text") or [None])[0], 10, 'the panel\'s "New tag"')
    app.click_into(new_tag)
    desktop.run(["xdotool", "type", "--delay", "40", "  Follow   up "])
    desktop.run(["xdotool", "key", "Return"])
    tags = lambda: database_rows(desktop, "SELECT t.name FROM tags t JOIN email_tags et ON et.tag_id = t.id"
                                          " WHERE et.email_reference_id = ?", (reference,))
    wait_until(lambda: ("Follow up",) in tags(), 10, 'the tag "Follow up" on the email')
    wait_until(lambda: row("Tags: Follow up"), 10, 'the chip "Follow up" on the row')
    desktop.screenshot("realapp-email-lists-panel")
    desktop.run(["xdotool", "key", "Escape"])
    time.sleep(0.5)

    # Edit…, Status, Due, Remind Me, Pin to Top, Add to List ▸ New List….
    menu("Down", "Down", "Down", "Down", "Down", "Down", "Right", "Return")
    app.wait_text("The email goes in it.", timeout=10)
    desktop.run(["xdotool", "type", "--delay", "40", "Later"])
    desktop.run(["xdotool", "key", "Return"])
    lists = lambda: database_rows(desktop, "SELECT c.name FROM chains c JOIN chain_items i ON i.chain_id = c.id"
                                           " WHERE i.email_reference_id = ?", (reference,))
    wait_until(lambda: lists() == [("Later",)], 10, 'the list "Later" holding the email')

    # Remind Me ▸ Pick Date and Time…: the sheet opens on the same clock time tomorrow.
    asked = time.time()
    menu("Down", "Down", "Down", "Down", "Right", "Down", "Down", "Down", "Return")
    app.wait_text("Remind me about \u201c" + SUBJECT + "\u201d", timeout=10)
    check_sheet(desktop, app, "Reminder")
    desktop.screenshot("realapp-email-lists-reminder-sheet")
    app.press("Remind")
    reminder = lambda: database_rows(desktop, "SELECT remind_at FROM email_reminders WHERE email_reference_id = ?",
                                     (reference,))
    stored = wait_until(reminder, 10, "the picked reminder stored")[0][0]
    check(abs(stored - (asked + 86400)) < 180, f"the reminder is tomorrow at this time: {stored} vs {asked}")

    field = wait_until(lambda: (app.find(name="Search emails") or [None])[0], 10, 'the field "Search emails"')
    app.click_into(field)
    desktop.run(["xdotool", "type", "--delay", "30", "Interview schedule"])
    wait_until(lambda: app.find(name="1 email", role="list"), 10, 'the results titled "1 email"')
    # Edit…, Status ▸ Open (Open, Waiting, Done): the email stays found, its badge follows.
    menu("Down", "Down", "Right", "Return")
    wait_until(lambda: status() == [("open", today)], 10, f"status open due {today}")
    wait_until(lambda: row("Open \u00b7 due "), 10, 'the badge "Open · due …"')
    desktop.screenshot("realapp-email-lists-search")
    app.click_into(field)
    desktop.run(["xdotool", "key", "End"])
    desktop.run(["xdotool", "type", "--delay", "30", " zzqx"])
    app.wait_text("No emails match \u201cInterview schedule zzqx\u201d.", timeout=10)
    desktop.screenshot("realapp-email-lists-search-none")
    status_code, _ = app.terminate()
    check(status_code == 0, f"vantel exited with {status_code}")


def road_page_commands_end_a_search(desktop):
    """With search results on screen, Ctrl+2 and Ctrl+3 open Waiting and Pinned as a click on
    their tiles does: the search ends and the page shows."""
    desktop.seed_defaults(SETUP_DONE)
    app = desktop.start_app()
    app.wait_window("Vantel")
    click_named(app, "Home")
    app.wait_window("Today", timeout=20)
    field = wait_until(lambda: (app.find(name="Search emails", role="text") or [None])[0], 10,
                       'the field "Search emails"')
    for key, page in (("ctrl+2", "Waiting"), ("ctrl+3", "Pinned")):
        app.click_into(field)
        desktop.run(["xdotool", "type", "--delay", "30", "zzqx"])
        app.wait_text("No emails match \u201czzqx\u201d.", timeout=10)
        desktop.run(["xdotool", "key", key])
        app.wait_window(page, timeout=10)
        wait_until(lambda: not any("zzqx" in text for text in app.texts()), 10, f"the search to end at {key}")
        check(field.queryText().getText(0, -1) == "", f"the search field still holds a search after {key}")
    desktop.screenshot("realapp-page-commands-end-a-search")
    status, _ = app.terminate()
    check(status == 0, f"vantel exited with {status}")


def road_keys_at_a_switch(desktop):
    """Typing on while the email selected in the mail client changes, ten times: every
    key lands on one of the two notes, none is lost. The keys typed before the next note is
    on screen stay with the note that was, and the rest go to the next one."""
    desktop.seed_defaults(SETUP_DONE)
    app = desktop.start_app()
    app.wait_window("Vantel")
    notes = {ROW_ID: MESSAGE_ID, OTHER_ROW_ID: OTHER_MESSAGE_ID}
    subjects = {ROW_ID: SUBJECT, OTHER_ROW_ID: OTHER_SUBJECT}
    shown = ROW_ID
    desktop.mailsim("select", shown)
    app.wait_text(SUBJECT, timeout=25)
    app.click_into(editor_of(app))
    lost = 0
    for round_ in range(10):
        before = {row: desktop.note_for(message) or "" for row, message in notes.items()}
        keys = "abcdefghijklmnopqrst"
        typing = threading.Thread(target=lambda: desktop.run(["xdotool", "type", "--delay", "30", keys], timeout=30))
        typing.start()
        time.sleep(0.25)
        shown = OTHER_ROW_ID if shown == ROW_ID else ROW_ID
        desktop.mailsim("select", shown)
        typing.join()
        app.wait_text(subjects[shown].split(" — ")[0], timeout=25)

        def inserted(old, new):
            """The text of the run `new` holds beyond `old`, wherever the cursor put it (where
            the run meets equal letters, a rotation of it); None when `new` is not `old`
            with one run put in."""
            start = 0
            while start < len(old) and start < len(new) and old[start] == new[start]:
                start += 1
            end = 0
            while end < len(old) - start and old[len(old) - 1 - end] == new[len(new) - 1 - end]:
                end += 1
            return new[start:len(new) - end] if len(new) - len(old) >= 0 and \
                old[:start] + new[start:len(new) - end] + old[len(old) - end:] == new else None

        def added():
            return {row: inserted(before[row], desktop.note_for(message) or "") for row, message in notes.items()}

        def whole():
            parts = added()
            left = parts[shown]
            right = next(parts[row] for row in notes if row != shown)
            # The keys are all different: the two runs hold each once, and nothing else.
            return right is not None and left is not None and sorted(right + left) == sorted(keys)

        try:
            wait_until(whole, 15, f"round {round_ + 1}: every key on one of the two notes")
        except Failure:
            lost += 1
            print(f"  round {round_ + 1}: {added()} before {before}, now "
                  f"{ {row: desktop.note_for(message) for row, message in notes.items()} }")
    print(f"  keys at a switch: {10 - lost} of 10 switches kept every key")
    check(lost == 0, f"{lost} of 10 switches lost or split keys")
    status, _ = app.terminate()
    check(status == 0, f"vantel exited with {status}")


def road_one_set_of_tags(desktop):
    """An email has one set of tags and one status, whichever window sets them. A rule's tag
    and, with no note saved, Waiting and a new tag set in the note window show on Home's
    Waiting page, the tag's page and in Home's search for is:waiting and the tag's word, with
    nothing reopened; Done and another tag set in Home's email panel show on the note
    window's bar at once, and so does a tag from `vantel tag`."""
    import base64
    import pyatspi

    rule = [{"id": "0D8C52A4-1C4B-4E38-9C55-6B2F3E1A7D01", "name": "Northwind", "enabled": True,
             "includeSubdomains": False, "pin": False, "senderDomain": "northwind.example",
             "tagName": "Recruiting"}]
    desktop.seed_defaults({**SETUP_DONE, "tobrenz.pref.advancedOrganising": {"type": "bool", "value": True},
                           "tobrenz.rules.email": {"type": "data",
                                                   "value": base64.b64encode(json.dumps(rule).encode()).decode()}})
    app = desktop.start_app()
    app.wait_window("Vantel")
    note_window = app.x_window()
    desktop.run(["xdotool", "windowsize", "--sync", note_window, "640", "680"], check=False)
    desktop.mailsim("select", ROW_ID)
    app.wait_text(SUBJECT, timeout=25)
    ids = (MESSAGE_ID, f"<{MESSAGE_ID}>")

    def tags():
        return sorted(name for (name,) in database_rows(
            desktop, "SELECT t.name FROM email_tags et JOIN tags t ON t.id = et.tag_id JOIN email_references e"
                     " ON e.id = et.email_reference_id WHERE e.message_id IN (?, ?)", ids))

    def status():
        return database_rows(desktop, "SELECT s.status FROM email_status s JOIN email_references e"
                                      " ON e.id = s.email_reference_id WHERE e.message_id IN (?, ?)", ids)

    def chip(name):
        return app.find(name="Remove tag " + name, role="push button")

    def tracked(text):
        for node in app.find(name="Tracker status", role="push button"):
            try:
                if node.description == text:
                    return node
            except Exception:
                continue
        return None

    # The rule tags the email the first time it is shown; the note window's bar shows it.
    wait_until(lambda: tags() == ["Recruiting"], 15, "the rule's tag on the email")
    wait_until(lambda: chip("Recruiting"), 10, 'the chip "Recruiting" in the note window')
    check(desktop.note_for(MESSAGE_ID) is None, "no note saved yet")

    def open_menu(name, downs):
        button = wait_until(lambda: (app.find(name=name, role="push button") or [None])[0], 10, f'a button "{name}"')
        app.click_into(button)
        time.sleep(0.7)
        desktop.run(["xdotool", "key", *(["Down"] * downs), "Return"])

    # Tracker status: Open, Waiting, Done.
    open_menu("Tracker status", 2)
    wait_until(lambda: status() == [("waiting",)], 10, "the email waiting")
    wait_until(lambda: tracked("Waiting"), 10, 'the note window tracking "Waiting"')
    # Add Tag: the four premade tags (the rule's is on the email already), then New Tag….
    open_menu("Add Tag", 5)
    app.wait_window("New tag", timeout=10)
    wait_until(lambda: active_title(desktop) == "New tag", 10, '"New tag" active')
    desktop.run(["xdotool", "type", "--delay", "30", "Contract"], timeout=30)
    desktop.run(["xdotool", "key", "Return"])
    wait_until(lambda: chip("Contract"), 10, 'the chip "Contract" in the note window')
    wait_until(lambda: tags() == ["Contract", "Recruiting"], 10, 'the tag "Contract" on the email')
    desktop.screenshot("realapp-one-set-note-window-waiting")

    click_named(app, "Home")
    app.wait_window("Today", timeout=20)

    def home_window():
        for window in app.showing_windows():
            if window.name != "Vantel":
                return window
        return None

    def tile(prefix):
        for node in app.find(role="push button", root=home_window()):
            try:
                if node.name == prefix or node.name.startswith(prefix + ", "):
                    return node
            except Exception:
                continue
        return None

    def row(containing=""):
        # An email's row reads its subject (after its date on a tag's page), status and tags.
        for node in app.find(role="list item", root=home_window()):
            try:
                if SUBJECT in node.name and containing in node.name:
                    return node
            except Exception:
                continue
        return None

    app.click_into(wait_until(lambda: tile("Waiting"), 15, 'the "Waiting" tile'))
    app.wait_window("Waiting", timeout=10)
    first = wait_until(lambda: row("Waiting"), 15, "the email on Home's Waiting page")
    check("Contract" in first.name, f"the row shows the note window's tag: {first.name!r}")
    desktop.screenshot("realapp-one-set-home-waiting")

    def sidebar_tag(name):
        for role in ("table cell", "list item", "tree item"):
            for node in app.find(name=name, role=role, root=home_window()):
                return node
        return None

    app.click_into(wait_until(lambda: sidebar_tag("Contract"), 15, 'the tag "Contract" in the sidebar'))
    app.wait_window("Contract", timeout=10)
    wait_until(row, 15, "the email on the tag's page")
    desktop.screenshot("realapp-one-set-home-tag")

    field = wait_until(lambda: (app.find(name="Search emails", root=home_window()) or [None])[0], 10,
                       'the field "Search emails"')
    for query in ("is:waiting", "contract"):
        # A pointer already over the field would make the synced move wait for ever.
        desktop.run(["xdotool", "mousemove", "5", "5"])
        app.click_into(field)
        desktop.run(["xdotool", "key", "ctrl+a", "BackSpace"])
        desktop.run(["xdotool", "type", "--delay", "30", query], timeout=30)
        app.wait_window("Search", timeout=10)
        wait_until(lambda: app.find(name="1 email", role="list"), 10, f'"{query}" finding one email')
        wait_until(row, 10, f'the email found by "{query}"')
    desktop.screenshot("realapp-one-set-home-search")

    # Home's email panel: Done and a tag of its own; the note window shows both at once.
    app.click_into(wait_until(row, 10, "the found row"))
    time.sleep(0.3)
    desktop.run(["xdotool", "key", "Return"])
    new_tag = wait_until(lambda: (app.find(name="New tag", role="text") or [None])[0], 10, 'the panel\'s "New tag"')
    # The panel's status segments are checkable buttons, read as check boxes.
    segment = wait_until(lambda: (app.find(name="Done", role="check box") or [None])[0], 10, 'the panel\'s "Done"')
    app.click_into(segment)
    wait_until(lambda: status() == [("done",)], 10, "the email done")
    app.click_into(new_tag)
    desktop.run(["xdotool", "type", "--delay", "40", "Offer"], timeout=30)
    desktop.run(["xdotool", "key", "Return"])
    wait_until(lambda: tags() == ["Contract", "Offer", "Recruiting"], 10, 'the tag "Offer" on the email')
    wait_until(lambda: tracked("Done"), 10, 'the note window tracking "Done"')
    wait_until(lambda: chip("Offer"), 10, 'the chip "Offer" in the note window')
    desktop.screenshot("realapp-one-set-home-panel-done")
    desktop.run(["xdotool", "key", "Escape"])

    tagged = desktop.run([desktop.paths.vantel, "tag", "CLItag"], check=False, timeout=40)
    check(tagged.returncode == 0, f"vantel tag: {tagged.returncode} {tagged.stderr.strip()}")
    wait_until(lambda: "CLItag" in tags(), 10, 'the tag "CLItag" on the email')
    wait_until(lambda: chip("CLItag"), 10, 'the chip "CLItag" in the note window')
    desktop.run(["xdotool", "windowactivate", "--sync", note_window], check=False)
    time.sleep(0.5)
    desktop.screenshot("realapp-one-set-note-window-done")
    status_code, _ = app.terminate()
    check(status_code == 0, f"vantel exited with {status_code}")


# -- automatic backups --------------------------------------------------------------

BACKUP_PREFIX = "Vantel-Auto-Backup-"


def automatic_backups(folder):
    return sorted(glob.glob(os.path.join(folder, BACKUP_PREFIX + "*.tobrenzbackup")))


def keyring_backup_key():
    """The recovery key as the session's keyring holds it, or None."""
    import gi
    gi.require_version("Secret", "1")
    from gi.repository import Secret
    schema = Secret.Schema.new("app.vantel.Keychain", Secret.SchemaFlags.NONE,
                               {"service": Secret.SchemaAttributeType.STRING,
                                "account": Secret.SchemaAttributeType.STRING})
    attributes = {"service": "tobrenz.automatic-backup.v1", "account": "backup-key"}
    items = Secret.password_search_sync(schema, attributes, Secret.SearchFlags.ALL | Secret.SearchFlags.LOAD_SECRETS,
                                        None)
    if not items:
        return None
    return items[0].retrieve_secret_sync(None).get().decode("ascii"), items[0].get_label()


def open_envelope(data, passphrase):
    """The envelope opened by its published steps, apart from the app's own code."""
    import hashlib
    import hmac
    import struct
    from cryptography.hazmat.primitives import hashes
    from cryptography.hazmat.primitives.ciphers.aead import AESGCM
    from cryptography.hazmat.primitives.kdf.hkdf import HKDF
    check(data[:8] == b"TBRZSENC", "the backup starts with the envelope's magic")
    header, prefix = data[:91], data[:59]
    iterations = struct.unpack(">I", data[15:19])[0]
    master = hashlib.pbkdf2_hmac("sha256", passphrase.encode(), data[19:51], iterations, 32)
    salt = hashlib.sha256(prefix).digest()
    content = HKDF(hashes.SHA256(), 32, salt, b"vantel.backup.envelope.v1.content").derive(master)
    keycheck = HKDF(hashes.SHA256(), 32, salt, b"vantel.backup.envelope.v1.keycheck").derive(master)
    check(hmac.compare_digest(hmac.new(keycheck, prefix, "sha256").digest(), data[59:91]),
          "the keyring's key passes the backup's key check")
    size = (1 << data[52]) + 16
    body = data[91:]
    chunks = [body[i:i + size] for i in range(0, len(body), size)]
    out = b""
    gcm = AESGCM(content)
    for index, chunk in enumerate(chunks):
        nonce = data[53:57] + struct.pack(">Q", index)
        out += gcm.decrypt(nonce, chunk, header + (b"\x01" if index == len(chunks) - 1 else b"\x00"))
    return json.loads(out)


def road_automatic_backup(desktop):
    """Every launch seals a backup into its own private folder with the keyring's key, unless
    nothing changed since the newest; a demo run never touches the keyring."""
    folder = os.path.join(desktop.env["XDG_DATA_HOME"], "Vantel", "Backups")
    desktop.forget_recovery_key()

    demo = desktop.start_app("-VantelDemoData", "YES")
    demo.wait_window("Vantel")
    wait_until(lambda: glob.glob(os.path.join(desktop.env["XDG_RUNTIME_DIR"], "**", BACKUP_PREFIX + "*"),
                                 recursive=True), 60, "the demo's automatic backup beside its database")
    status, _ = demo.terminate(timeout=10)
    check(status == 0, f"the demo exited with {status}")
    check(keyring_backup_key() is None, "the demo left the keyring alone")
    check(not os.path.exists(folder), "the demo wrote nothing into the user's backup folder")

    started = time.monotonic()
    app = desktop.start_app()
    app.wait_window("Vantel")
    first = wait_until(lambda: automatic_backups(folder), 60, "the first automatic backup")
    took = time.monotonic() - started
    # The new key is shown over the note window until the user says it was saved.
    app.press("I Saved the Recovery Key", timeout=20)
    wait_until(lambda: not app.find(name="Save your recovery key"), 10, "the recovery key's sheet closed")
    desktop.mailsim("select", ROW_ID)
    app.wait_text(SUBJECT, timeout=25)
    field = editor_of(app)
    app.click_into(field)
    app.type(TYPED)
    wait_until(lambda: desktop.note_for(MESSAGE_ID) == TYPED, 10, f'"{TYPED}" saved')
    status, _ = app.terminate(timeout=10)
    check(status == 0, f"vantel exited with {status}")

    # The next launch sees the new note and makes a second backup that holds it.
    app = desktop.start_app()
    app.wait_window("Vantel")
    backups = wait_until(lambda: automatic_backups(folder) if len(automatic_backups(folder)) == 2 else None, 60,
                         "a second backup after the notes changed")
    status, _ = app.terminate(timeout=10)
    check(status == 0, f"vantel exited with {status}")
    check(backups[0] == first[0], "the first backup is kept")
    check(os.stat(folder).st_mode & 0o777 == 0o700, f"the folder is {oct(os.stat(folder).st_mode & 0o777)}")
    for path in backups:
        mode = os.stat(path).st_mode & 0o777
        check(mode == 0o600, f"{os.path.basename(path)} is {oct(mode)}")
        check(len(os.path.basename(path)) == 90, f"{os.path.basename(path)} has the 90-character name")
    check(not [n for n in os.listdir(folder) if n.startswith(".tobrenz-write-")], "no temporary file is left")
    stored = keyring_backup_key()
    check(stored is not None, "the recovery key is in the keyring")
    key, label = stored
    check(label == "Vantel backup key", f"the keyring item is labelled {label!r}")
    check(len(key) == 52, "the key is the 52-symbol canonical text")
    with open(backups[-1], "rb") as file:
        document = open_envelope(file.read(), key)
    notes = [n["content"] for n in document["data"]["notes"]]
    check(TYPED in notes, f"the second backup holds the typed note (it holds {notes!r})")

    # Nothing changed since: the next launch writes nothing, in three times as long as the
    # first backup took.
    app = desktop.start_app()
    app.wait_window("Vantel")
    time.sleep(max(6.0, 3 * took))
    status, _ = app.terminate(timeout=10)
    check(status == 0, f"vantel exited with {status}")
    check(len(automatic_backups(folder)) == 2, f"an unchanged launch wrote {len(automatic_backups(folder)) - 2} more")


def start_notification_server(desktop):
    """A notification server on the session bus that logs every call; its log's path."""
    log = os.path.join(desktop.root, "notifications.log")
    desktop.spawn("notifications", ["/usr/bin/python3", "-m", "dbusmock", "--template", "notification_daemon",
                                    "-l", log, "-p", '{"capabilities": "actions body"}'])

    def owned():
        reply = desktop.run(["gdbus", "call", "--session", "--dest", "org.freedesktop.DBus", "--object-path",
                             "/org/freedesktop/DBus", "--method", "org.freedesktop.DBus.NameHasOwner",
                             "org.freedesktop.Notifications"], check=False)
        return "true" in reply.stdout

    wait_until(owned, 15, "the notification server on the session bus")
    return log


def make_reminder_due(desktop, message_id):
    """The email's reminder moved a minute into the past, behind the app's back."""
    connection = sqlite3.connect(desktop.database, timeout=10)
    try:
        with connection:
            connection.execute("UPDATE email_reminders SET remind_at = ? WHERE email_reference_id ="
                               " (SELECT id FROM email_references WHERE message_id = ? OR message_id = ?)",
                               (int(time.time()) - 60, message_id, f"<{message_id}>"))
    finally:
        connection.close()


def notify_calls(log):
    """The Notify calls the server logged so far, or None before the first."""
    if not os.path.exists(log):
        return None
    with open(log, encoding="utf-8", errors="replace") as file:
        lines = [line for line in file if " Notify " in line]
    return lines or None


def press_notification_button(desktop, number, action):
    """The user presses a button of the server's notification `number` (the first is 1)."""
    desktop.run(["gdbus", "call", "--session", "--dest", "org.freedesktop.Notifications", "--object-path",
                 "/org/freedesktop/Notifications", "--method", "org.freedesktop.DBus.Mock.EmitSignal",
                 "org.freedesktop.Notifications", "ActionInvoked", "us", f"[<uint32 {number}>, <'{action}'>]"])


def road_live_views(desktop):
    """With Home and the note window open, what other windows and commands write shows at
    once, without reopening or reselecting anything: a reminder set by `vantel remind` shows
    on the note window's chip and a tag set by `vantel tag` on Home; the reminder, due,
    marked done from its notification leaves the chip; the to-do of a deleted note leaves
    Today."""
    import pyatspi

    log = start_notification_server(desktop)
    app = start_serving_selection(desktop, SETUP_DONE)
    window = app.x_window()
    desktop.run(["xdotool", "windowsize", "--sync", window, "640", "560"], check=False)

    def verb(*arguments):
        done = desktop.run([desktop.paths.vantel, *arguments], check=False, timeout=40)
        check(done.returncode == 0, f"vantel {' '.join(arguments)}: {done.returncode} {done.stderr.strip()}")

    def type_filler(text):
        # Long filler into what has the keyboard, faster than a person types.
        desktop.run(["xdotool", "type", "--delay", "4", text], timeout=30)

    def chip(prefix):
        return next((n for n in app.find(role="push button") if (n.name or "").startswith(prefix)), None)

    app.click_into(editor_of(app))
    app.type("* [ ] Call Acme back")
    wait_until(lambda: "[ ] Call Acme back" in (desktop.note_for(MESSAGE_ID) or ""), 10, "the to-do saved")
    click_named(app, "Home")
    app.wait_window("Today", timeout=20)
    app.wait_text("Call Acme back", timeout=20)

    # A due date set on the item's page: the tray menu lists it at once.
    check(not app.find(name="Today, 1", role="push button"), "nothing counted on Today's badge yet")
    verb("add-to-tracker", "Applications", "Design Lead", "Northwind")
    # At an interview, so that the year-old email does not make it a "no reply".
    connection = sqlite3.connect(desktop.database, timeout=10)
    try:
        with connection:
            connection.execute("UPDATE applications SET stage = 'interview'")
    finally:
        connection.close()
    click_named(app, "Applications")
    row = wait_until(lambda: next((n for n in app.find(role="list item") if n.name.startswith("Design Lead,")),
                                  None), 15, 'the row of "Design Lead"')
    app.click_into(row)
    click_named(app, "Set Due Date\u2026", role="push button")
    desktop.run(["xdotool", "key", "Return"])
    wait_until(lambda: database_rows(desktop, "SELECT deadline FROM applications WHERE deadline IS NOT NULL"), 10,
               "the due date stored")
    # A role the rules refuse says why, not "try again".
    click_named(app, "Rename role", role="push button")
    app.click_into(wait_until(lambda: (app.find(name="Role", role="text") or [None])[0], 10, 'the field "Role"'))
    desktop.run(["xdotool", "key", "ctrl+a"])
    app.type("lead@northwind.example")
    desktop.run(["xdotool", "key", "Return"])
    app.wait_text('A role can\'t contain "@".', timeout=5)
    desktop.screenshot("realapp-live-views-refused-role")
    app.click_into(wait_until(lambda: (app.find(name="Add a step", role="text") or [None])[0], 10,
                              'the field "Add a step"'))
    type_filler("s" * 201)
    desktop.run(["xdotool", "key", "Return"])
    app.wait_text("Use a step of up to 200 characters.", timeout=5)
    desktop.screenshot("realapp-live-views-refused-step")
    # Today's badge counts it at once; the tray menu's "Due This Week", built from the same
    # reload, lists it (its popup is not in the accessibility tree: see the screenshot).
    wait_until(lambda: app.find(name="Today, 1", role="push button"), 5, "the deadline counted on Today's badge")
    icon = wait_until(lambda: app.tray_icon(), 20, "Vantel's icon in the tray")
    app.open_tray_menu(icon)
    time.sleep(0.5)
    desktop.screenshot("realapp-live-views-tray")
    desktop.run(["xdotool", "key", "Escape"])
    click_named(app, "Today, 1", role="push button")

    verb("remind", "tomorrow")
    wait_until(lambda: chip("Remind Me, "), 5, "the reminder set by the command on the note window's chip")
    verb("tag", "Fairground")
    # The command tags the email, which Home's rows and the note window's bar show.
    wait_until(lambda: app.find(name="Fairground"), 5, "the tag set by the command on Home")
    desktop.screenshot("realapp-live-views-chips")

    # Due a minute ago; the next write anywhere wakes the delivery.
    make_reminder_due(desktop, MESSAGE_ID)
    verb("tag", "Followed")
    wait_until(lambda: notify_calls(log), 10, "the due reminder posted")
    press_notification_button(desktop, 1, "done")
    wait_until(lambda: chip("Remind Me") and not chip("Remind Me, "), 5,
               "the chip cleared once the notification marked the reminder done")

    # The email's panel on Today: a tag name over the limit is refused in a line the panel fits.
    def noted_row():
        lists = app.find(name="Recently Noted", role="list")
        return next((n for n in (app.find(role="list item", root=lists[0]) if lists else [])
                     if (n.name or "").startswith(SUBJECT)), None)

    app.click_into(wait_until(noted_row, 10, "the noted email in Recently Noted"))
    desktop.run(["xdotool", "key", "Return"])
    app.click_into(wait_until(lambda: (app.find(name="New tag", role="text") or [None])[0], 10, "the email's panel"))
    type_filler("x" * 81)
    desktop.run(["xdotool", "key", "Return"])
    app.wait_text("Use a shorter name.", timeout=5)
    time.sleep(0.3)
    desktop.screenshot("realapp-live-views-refused-tag")
    desktop.run(["xdotool", "key", "Escape"])
    wait_until(lambda: not app.find(name="New tag", role="text"), 10, "the panel closed")

    # Deleted from the note window: its to-do leaves Today.
    click_named(app, "More", role="push button")
    click_named(app, "Delete", role="menu item")
    wait_until(lambda: desktop.note_for(MESSAGE_ID) is None, 20, "the note deleted")
    wait_until(lambda: not app.find(name="Call Acme back"), 5, "the deleted note's to-do off Today")
    desktop.screenshot("realapp-live-views-today")
    status, _ = app.terminate()
    check(status == 0, f"vantel exited with {status}")


def road_reminders(desktop):
    """Remind Me ▸ Tomorrow Morning on the shown email shows in the chip; once the test
    moves it into the past, a reminder set on a second email wakes the delivery, the first
    is posted to the session's notification server, and its "Snooze 1 Hour" button moves
    it an hour on. "Add Line to Calendar…" on "Interview Tuesday 3pm" hands an .ics file to
    the desktop's opener."""
    desktop.seed_defaults(SETUP_DONE)
    log = start_notification_server(desktop)
    # The desktop's opener: records what it is handed.
    programs = os.path.join(desktop.root, "bin")
    os.makedirs(programs, exist_ok=True)
    opened = os.path.join(desktop.root, "opened.log")
    with open(os.path.join(programs, "xdg-open"), "w", encoding="utf-8") as script:
        script.write(f'#!/bin/sh\nprintf "%s\\n" "$1" >> "{opened}"\n')
    os.chmod(os.path.join(programs, "xdg-open"), 0o755)
    desktop.env["PATH"] = programs + os.pathsep + desktop.env.get("PATH", "/usr/bin:/bin")
    for name in ("XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "KDE_FULL_SESSION", "GNOME_DESKTOP_SESSION_ID"):
        desktop.env.pop(name, None)

    app = desktop.start_app()
    app.wait_window("Vantel")
    window = app.x_window()
    desktop.run(["xdotool", "windowsize", "--sync", window, "640", "560"], check=False)

    def reminder_of(message_id):
        rows = query(desktop.database, "SELECT r.remind_at, r.snoozed_until FROM email_reminders r"
                                       " JOIN email_references e ON e.id = r.email_reference_id"
                                       " WHERE e.message_id = ? OR e.message_id = ?",
                     (message_id, f"<{message_id}>"))
        return rows[0] if rows else None

    def remind_tomorrow(row, subject, message_id, text):
        desktop.mailsim("select", row)
        app.wait_text(subject, timeout=25)
        field = editor_of(app)
        app.click_into(field)
        app.type(text)
        wait_until(lambda: desktop.note_for(message_id) == text, 10, f'"{text}" saved under {message_id}')
        # The saved note makes the email known, and the chip becomes available.
        chip = wait_until(lambda: next((n for n in app.find(name="Remind Me", role="push button")
                                        if n.getState().contains(__import__("pyatspi").STATE_ENABLED)), None),
                          15, 'the "Remind Me" chip enabled')
        desktop.screenshot("realapp-reminders-chip-unset") if row == ROW_ID else None
        app.click_into(chip)
        time.sleep(0.7)
        desktop.run(["xdotool", "key", "Down", "Return"])  # the first item, "Tomorrow Morning"
        wait_until(lambda: reminder_of(message_id), 10, f"a reminder stored for {message_id}")
        wait_until(lambda: any(n.name.startswith("Remind Me, ") for n in app.find(role="push button")), 10,
                   "the chip to show the reminder time")

    remind_tomorrow(ROW_ID, SUBJECT, MESSAGE_ID, TYPED)
    desktop.screenshot("realapp-reminders-chip-set")
    remind_at, _ = reminder_of(MESSAGE_ID)
    tomorrow_nine = time.localtime(remind_at)
    check(tomorrow_nine.tm_hour == 9 and tomorrow_nine.tm_min == 0, f"the reminder is at {time.ctime(remind_at)}")

    # Due a minute ago: the delivery sleeps until a change wakes it.
    make_reminder_due(desktop, MESSAGE_ID)
    remind_tomorrow(OTHER_ROW_ID, OTHER_SUBJECT, OTHER_MESSAGE_ID, "Reply by Friday")

    notify = wait_until(lambda: notify_calls(log), 20, "a Notify call on the notification server")
    check(len(notify) == 1, f"one notification posted: {notify}")
    for part in ('"Vantel"', '"Follow-up due"', f'"A follow-up is due on “{SUBJECT}”."', '"snooze.hour"',
                 '"Snooze 1 Hour"',
                 '"snooze.tomorrow"', '"Tomorrow Morning"', '"done"', '"Mark as Done"', '"default"', '"Open"'):
        check(part in notify[0], f"{part} in the Notify call: {notify[0]}")

    # The server's first notification has id 1; its button press comes back as a signal.
    press_notification_button(desktop, 1, "snooze.hour")
    snoozed = wait_until(lambda: (reminder_of(MESSAGE_ID) or (0, None))[1], 10, "the reminder snoozed")
    check(abs(snoozed - (time.time() + 3600)) < 120, f"snoozed until {time.ctime(snoozed)}")

    # A line with a date goes to the calendar: the context menu's first command.
    app.click_into(editor_of(app))
    desktop.run(["xdotool", "key", "ctrl+End", "Return"])
    app.type("Interview Tuesday 3pm")
    wait_until(lambda: (desktop.note_for(OTHER_MESSAGE_ID) or "").endswith("Interview Tuesday 3pm"), 10,
               "the line saved")
    check(desktop.note_for(OTHER_MESSAGE_ID) == "Reply by Friday\nInterview Tuesday 3pm",
          f"the note: {desktop.note_for(OTHER_MESSAGE_ID)!r}")
    # From the line's start, so that no spelling suggestion comes before the command.
    desktop.run(["xdotool", "key", "Home", "Menu"])
    time.sleep(0.7)
    desktop.screenshot("realapp-reminders-context-menu")
    desktop.run(["xdotool", "key", "Down", "Return"])
    app.wait_text("Add \u201cInterview\u201d to Calendar?", timeout=10)
    check_sheet(desktop, app, None)
    desktop.screenshot("realapp-reminders-calendar-alert")
    app.press("Open in Calendar")
    handed = wait_until(lambda: open(opened, encoding="utf-8").read().split() if os.path.exists(opened) else None,
                        10, "the opener to be handed a file")
    check(len(handed) == 1, f"one file handed over: {handed}")
    path = urllib.parse.unquote(urllib.parse.urlparse(handed[0]).path) if handed[0].startswith("file:") else handed[0]
    check(path.endswith(".ics") and "Vantel Events" in path, f"the handed file: {path}")
    check(os.stat(path).st_mode & 0o777 == 0o600, f"the file's mode: {oct(os.stat(path).st_mode)}")
    with open(path, "rb") as file:
        ics = file.read().decode()
    for line in ("BEGIN:VCALENDAR", "SUMMARY:Interview", "END:VCALENDAR"):
        check(line + "\r\n" in ics, f"{line} in the file: {ics!r}")
    status, _ = app.terminate()
    check(status == 0, f"vantel exited with {status}")


SCAN_MAILBOX = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "Fixtures", "Mail",
                            "scan-mailbox.json")


def open_settings(desktop, app):
    """Settings by Ctrl+, from the note window."""
    note = app.x_window()
    for attempt in range(3):  # the first keys may reach a window that is not ready yet
        desktop.run(["xdotool", "windowactivate", "--sync", note], check=False)
        desktop.press_keys(note, "ctrl+comma")
        try:
            app.wait_window("Settings", timeout=7)
            break
        except Failure:
            if attempt == 2:
                raise


def open_scan_card(desktop, app, launch):
    """Settings ▸ Data & Privacy, scrolled down to the Inbox scan card."""
    # A loaded machine may take a while to show the window; an ended copy fails at once.
    try:
        wait_until(lambda: any(w.name == "Vantel" for w in app.showing_windows()) or not app.running(), 40,
                   f"the note window at the {launch}")
    except Failure:
        desktop.screenshot(f"realapp-scan-no-window-{launch.replace(' ', '-')}")
        windows = desktop.run(["xdotool", "search", "--all", "--pid", str(app.process.pid), "--name", "."],
                              check=False).stdout.split()
        names = [desktop.run(["xdotool", "getwindowname", w], check=False).stdout.strip() for w in windows]
        print(f"  windows of vantel {app.process.pid}: {names}; showing: "
              f"{[w.name for w in app.showing_windows()]}")
        raise
    check(app.running(), f"vantel ended at launch with {app.process.poll()}: {app.log_text()[-1000:]}")
    app.wait_window("Vantel")
    open_settings(desktop, app)
    settings = wait_until(lambda: desktop.run(["xdotool", "search", "--all", "--onlyvisible", "--pid", str(app.process.pid),
                                               "--name", "^Settings$"], check=False).stdout.split(),
                          10, "the Settings window")[0]
    desktop.run(["xdotool", "windowsize", "--sync", settings, "760", "800"], check=False)
    desktop.run(["xdotool", "windowmove", "--sync", settings, "0", "0"], check=False)
    press_named(app, "Data & Privacy")
    app.wait_text("Inbox scan", timeout=10)
    # The card sits at the page's end.
    time.sleep(0.5)
    desktop.run(["xdotool", "mousemove", "450", "500", "sleep", "0.2", "click", "--repeat", "5", "5"],
                check=False)


def road_scan(desktop):
    """Settings ▸ Data & Privacy ▸ Inbox scan over a 300-message inbox with real pauses:
    All, Scan Inbox, progress, Pause and Resume; a quit mid-scan keeps the resume point,
    the relaunched app shows the scan paused, and Resume files the rest, none twice."""
    desktop.seed_defaults({**SETUP_DONE,
                           "tobrenz.pref.tracker.readingConsent": {"type": "string", "value": "allowed"}})
    # The stand-in answers the scan's scripts, as the filer's road has it.
    desktop.env["PATH"] = os.path.dirname(os.path.abspath(desktop.paths.mailsim)) + os.pathsep + desktop.env["PATH"]

    def filed():
        rows = query(desktop.database, "SELECT COUNT(*), COUNT(DISTINCT email_reference_id) FROM application_emails")
        return rows[0] if rows else (0, 0)

    app = desktop.start_app()
    open_scan_card(desktop, app, "first launch")
    press_named(app, "All")
    wait_until(lambda: not any("Counting" in t for t in app.texts()), 20, "the count of the whole inbox")
    desktop.screenshot("realapp-scan-prompt")
    press_named(app, "Scan Inbox")
    time.sleep(1.5)
    desktop.screenshot("realapp-scan-getting-ready")
    app.wait_text("Scanning your mail", timeout=40)
    wait_until(lambda: filed()[0] >= 2, 40, "two job emails filed")
    desktop.screenshot("realapp-scan-scanning")
    press_named(app, "Pause")
    app.wait_text("Paused", timeout=20)
    wait_until(lambda: app.find(name="Resume", role="push button"), 10, "the Resume button")
    desktop.screenshot("realapp-scan-paused")
    paused_at = filed()[0]
    time.sleep(2.5)
    check(filed()[0] == paused_at, f"filing went on while paused: {paused_at} then {filed()[0]}")
    press_named(app, "Resume")
    app.wait_text("Scanning your mail", timeout=20)
    wait_until(lambda: filed()[0] > paused_at, 30, "filing to go on after Resume")

    # Quit mid-scan: the resume point survives and the next launch starts paused.
    status, _ = app.terminate(timeout=10)
    check(status == 0, f"vantel exited with {status} mid-scan")
    before = filed()[0]
    app = desktop.start_app()
    open_scan_card(desktop, app, "relaunch")
    app.wait_text("Paused", timeout=10)
    desktop.screenshot("realapp-scan-relaunched")
    press_named(app, "Resume")
    app.wait_text("Done · ", timeout=90)
    desktop.screenshot("realapp-scan-done")
    total, distinct = filed()
    check(total > before and total == distinct, f"filed {total} ({distinct} distinct) after {before}")
    status, _ = app.terminate()
    check(status == 0, f"vantel exited with {status}")


road_scan.mailbox = SCAN_MAILBOX


MODEL_MAILBOX = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "Fixtures", "Mail",
                             "model-mailbox.json")
MODEL_ANSWERS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "Fixtures", "Model", "answers.json")
REQUESTS_ROW = "7101"
REQUESTS_ID = "20261207091500.5E6F@mail.northwind.example"
REQUESTS_SUBJECT = "Before Monday's offsite"
MODEL_TODOS = ["- [ ] Send the slides by Friday", "- [ ] Book the meeting room", "- [ ] Confirm your dietary needs"]
BLUEFIN_ROW = "7102"
BLUEFIN_ID = "20261207101500.9A8B@careers.bluefin.example"
BLUEFIN_SUBJECT = "Your application to Bluefin Labs"
BLUEFIN_TODOS = ["- [ ] Complete the coding challenge by Friday", "- [ ] Reply with your interview availability"]


def start_modelsim(desktop, *arguments):
    """The local model stand-in on its usual port (11434), answering from the fixture."""
    modelsim = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(desktop.paths.mailsim))), "modelsim",
                            "vantel-modelsim")
    check(os.path.exists(modelsim), f"the model server stand-in is not built: {modelsim}")
    log = os.path.join(desktop.root, "modelsim.log")
    server = desktop.spawn("vantel-modelsim", [modelsim, "serve", "--fixture", MODEL_ANSWERS, "--log", log,
                                               *arguments], stdout=subprocess.PIPE)
    port = server.stdout.readline().decode().strip()
    check(port == "11434", f"the stand-in listens on 11434, not {port!r} (exit {server.poll()})")
    return server, log


def open_privacy_page(desktop, app):
    """Settings (Ctrl+, from the note window) on Data & Privacy."""
    open_settings(desktop, app)
    press_named(app, "Data & Privacy")
    app.wait_text("Emails without notes", timeout=10)


def model_diagnosis(desktop, app, line):
    """Help > Mail Connection Diagnostics... says `line` of the local model; the window closes again."""
    click_named(app, "Help")
    click_named(app, "Mail Connection Diagnostics…", role="menu item")
    app.wait_window("Mail Connection Diagnostics")
    app.wait_text(line, timeout=15)
    desktop.screenshot("realapp-local-model-diagnostics")
    app.close_window("Mail Connection Diagnostics")
    wait_until(lambda: not app.find(name="Poll", role="check box"), 10, "the diagnostics window to close")


def set_default(desktop, key, value):
    """Stores a string setting while Vantel is not running, as a user editing it would."""
    path = os.path.join(desktop.env["XDG_CONFIG_HOME"], "Vantel", "defaults.json")
    with open(path, encoding="utf-8") as file:
        stored = json.load(file)
    stored["values"][key] = {"type": "string", "value": value}
    with open(path, "w", encoding="utf-8") as file:
        json.dump(stored, file)


def button_enabled(app, name):
    buttons = app.find(name=name, role="push button")
    return bool(buttons) and buttons[0].getState().contains(__import__("pyatspi").STATE_ENABLED)


def road_local_model(desktop):
    """The local model stand-in running and answering as real servers do (a reasoning block,
    a fenced list with a lead-in and a sign-off, bold keys, CRLF; an embedding model listed
    first, tagged names): the Data & Privacy switch "Use the local model" shows and turns on;
    diagnostics name the chat model, never the embedding one; "Suggest To-dos" on an email
    with requests adds the answer's to-dos, and nothing of the reasoning, the fence or the
    lead-in, to the stored note as "- [ ] " lines, and pressing it again says "No new to-dos
    found."; the inbox scan files a job email whose role the rules leave open with the
    answer's role, never the reasoning's. Served one question at a time at 12 s an answer,
    "Suggest To-dos" pressed 1 s after a job email shows (its reading already asked) still
    adds its to-dos, and the set name "llama3.2" is the served "llama3.2:latest". A set name
    the server lacks gives no button, and diagnostics say what it serves. With the stand-in
    stopped before launch, diagnostics say what to do and the switch and the button are
    absent."""
    desktop.seed_defaults({**SETUP_DONE,
                           "tobrenz.pref.tracker.readingConsent": {"type": "string", "value": "allowed"}})
    # The stand-in mail client on the path reads the bodies.
    desktop.env["PATH"] = os.path.dirname(os.path.abspath(desktop.paths.mailsim)) + os.pathsep + desktop.env["PATH"]
    # Answers take a moment, as a model's do, so the run can be seen.
    server, log = start_modelsim(desktop, "--answer-delay", "4", "--models", "nomic-embed-text:latest,llama3.2:3b",
                                 "--shapes", "reasoning,fence-language,preamble,bold-keys,crlf")
    app = desktop.start_app()
    app.wait_window("Vantel")
    open_privacy_page(desktop, app)
    switch = wait_until(lambda: control_named(app, "Use the local model"), 20, 'the switch "Use the local model"')
    check(any("The model runs on this computer." in t for t in app.texts()), f"the row's detail: {app.texts()}")
    desktop.screenshot("realapp-local-model-privacy-row")
    switch.queryAction().doAction(0)
    defaults_file = os.path.join(desktop.env["XDG_CONFIG_HOME"], "Vantel", "defaults.json")
    wait_until(lambda: json.load(open(defaults_file))["values"].get("tobrenz.pref.tracker.useAppleModel", {})
               .get("value") is True, 10, "the switch stored on")
    desktop.screenshot("realapp-local-model-privacy-on")
    app.close_window("Settings")
    model_diagnosis(desktop, app, "Local model: found at http://127.0.0.1:11434/v1, model llama3.2:3b")

    desktop.mailsim("select", REQUESTS_ROW)
    app.wait_text(REQUESTS_SUBJECT, timeout=25)
    wait_until(lambda: app.find(name="Suggest To-dos", role="push button"), 15, 'the footer\'s "Suggest To-dos"')
    desktop.screenshot("realapp-local-model-footer")
    app.press("Suggest To-dos")
    wait_until(lambda: any(not b.getState().contains(__import__("pyatspi").STATE_ENABLED)
                           for b in app.find(name="Suggest To-dos", role="push button")), 10,
               "the button disabled while the model answers")
    desktop.screenshot("realapp-local-model-running")
    expected = "\n".join(MODEL_TODOS)
    try:
        wait_until(lambda: desktop.note_for(REQUESTS_ID) == expected, 30, f"the to-dos saved as the note: {MODEL_TODOS}")
    except Failure:
        print(f"  the note: {desktop.note_for(REQUESTS_ID)!r}")
        raise
    desktop.screenshot("realapp-local-model-added")
    questions = [json.loads(line) for line in open(log)]
    check(len(questions) == 1 and sorted(questions[0]) == ["messages", "model", "stream"] and
          questions[0]["model"] == "llama3.2:3b" and questions[0]["stream"] is False,
          f"one question, no sampling options: {questions}")
    check(questions[0]["messages"][1]["content"].startswith("Subject: " + REQUESTS_SUBJECT + "\nFrom: Ana Lima"),
          f"the question holds the email: {questions[0]['messages'][1]['content']!r}")
    wait_until(lambda: button_enabled(app, "Suggest To-dos"), 10, "the button enabled again")
    app.press("Suggest To-dos")
    app.wait_text("No new to-dos found.", timeout=30)
    desktop.screenshot("realapp-local-model-nothing-new")
    check(desktop.note_for(REQUESTS_ID) == expected, "the note unchanged by the second run")

    # The inbox scan: the rules leave the role open, the answer names it after reasoning
    # that names another.
    open_scan_card(desktop, app, "scan")
    press_named(app, "All")
    wait_until(lambda: not any("Counting" in t for t in app.texts()), 20, "the count of the whole inbox")
    press_named(app, "Scan Inbox")
    app.wait_text("Done · ", timeout=60)
    try:
        wait_until(lambda: ("Bluefin", "Data Platform Intern", 1) in
                   [tuple(r) for r in tracker_items(desktop.database)], 20, "the job email filed with the model's role")
    except Failure:
        print(f"  filed: {tracker_items(desktop.database)}; asked: {[json.loads(q) for q in open(log)]}")
        raise
    check(not any("not given" in (r[1] or "") for r in tracker_items(desktop.database)),
          f"a role from the reasoning: {tracker_items(desktop.database)}")
    status, _ = app.terminate()
    check(status == 0, f"vantel exited with {status}")
    os.killpg(server.pid, signal.SIGTERM)
    server.wait(timeout=10)

    # One question at a time, 12 s each: the user's question goes before the job email's
    # reading, which showing the email asked first. "llama3.2" is served as "llama3.2:latest".
    set_default(desktop, "tobrenz.localModel.model", "llama3.2")
    server, log = start_modelsim(desktop, "--one-at-a-time", "--answer-delay", "12", "--models",
                                 "nomic-embed-text:latest,llama3.2:latest", "--shapes", "reasoning,preamble")
    asked_before = len(open(log).readlines())
    app = desktop.start_app()
    app.wait_window("Vantel")

    def readings_asked():
        return [q for q in map(json.loads, open(log).readlines()[asked_before:])
                if q["messages"][0]["content"].startswith("You read one email about a job")]

    desktop.mailsim("select", BLUEFIN_ROW)
    app.wait_text(BLUEFIN_SUBJECT, timeout=25)
    shown_at = time.monotonic()
    wait_until(readings_asked, 10, "the shown job email's reading asked")
    wait_until(lambda: button_enabled(app, "Suggest To-dos"), 15, 'the footer\'s "Suggest To-dos"')
    time.sleep(max(0.0, 1.0 - (time.monotonic() - shown_at)))
    app.press("Suggest To-dos")
    pressed_at = time.monotonic()
    expected = "\n".join(BLUEFIN_TODOS)
    try:
        wait_until(lambda: desktop.note_for(BLUEFIN_ID) == expected, 40, f"the to-dos saved as the note: {BLUEFIN_TODOS}")
    except Failure:
        print(f"  the note: {desktop.note_for(BLUEFIN_ID)!r}; "
              f"on screen: {[t for t in app.texts() if 'to-do' in t.lower()]}")
        raise
    print(f"  to-dos stored {time.monotonic() - pressed_at:.1f} s after the press")
    model_diagnosis(desktop, app, "Local model: found at http://127.0.0.1:11434/v1, model llama3.2:latest")
    status, _ = app.terminate()
    check(status == 0, f"vantel exited with {status}")
    os.killpg(server.pid, signal.SIGTERM)
    server.wait(timeout=10)

    # The set name is not served: no model this run, and diagnostics say what is.
    server, log = start_modelsim(desktop, "--models", "llama3.2:3b,nomic-embed-text:latest")
    app = desktop.start_app()
    app.wait_window("Vantel")
    desktop.mailsim("select", REQUESTS_ROW)
    app.wait_text(REQUESTS_SUBJECT, timeout=25)
    model_diagnosis(desktop, app, "Local model: a server at http://127.0.0.1:11434/v1 answered, but model llama3.2 "
                                  "isn't served there (it serves: llama3.2:3b, nomic-embed-text:latest)")
    check(not app.find(name="Suggest To-dos"), "no Suggest To-dos for a model the server lacks")
    status, _ = app.terminate()
    check(status == 0, f"vantel exited with {status}")

    # The server stopped before launch: no model this run.
    os.killpg(server.pid, signal.SIGTERM)
    server.wait(timeout=10)
    app = desktop.start_app()
    app.wait_window("Vantel")
    desktop.mailsim("select", REQUESTS_ROW)
    app.wait_text(REQUESTS_SUBJECT, timeout=25)
    model_diagnosis(desktop, app, "Local model: none found when Vantel started: start your model server, then quit "
                                  "and reopen Vantel (looked at http://127.0.0.1:11434/v1)")
    check(not app.find(name="Suggest To-dos"), "no Suggest To-dos without a server")
    open_privacy_page(desktop, app)
    check(not app.find(name="Use the local model"), "no model switch without a server")
    desktop.screenshot("realapp-local-model-none")
    status, _ = app.terminate()
    check(status == 0, f"vantel exited with {status}")


road_local_model.mailbox = MODEL_MAILBOX


MODEL_SHAPES_MAILBOX = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "Fixtures", "Mail",
                                    "model-shapes-mailbox.json")
NOTICE_ROW = "7103"
NOTICE_ID = "20261208080000.1C2D@mail.northwind.example"
NOTICE_SUBJECT = "Office closed on Friday"
WORKSHOP_ROW = "7104"
WORKSHOP_ID = "20261208093000.3E4F@mail.northwind.example"
WORKSHOP_SUBJECT = "Setting up for the workshop"
WORKSHOP_TODOS = ["- [ ] Read the setup guide", "- [ ] Install the build tool: `npm install -g thing`",
                  "- [ ] Bring your laptop to the workshop", "- [ ] No deadline: tell Ana which laptop you will bring"]


def suggest_todos(desktop, app, row, subject):
    """Shows the email in the mail client and presses "Suggest To-dos" once it can be pressed."""
    desktop.mailsim("select", row)
    app.wait_text(subject, timeout=25)
    wait_until(lambda: button_enabled(app, "Suggest To-dos"), 20, f'"Suggest To-dos" for {subject!r}')
    app.press("Suggest To-dos")


def wait_for_note(desktop, message_id, lines):
    """Waits for the note of `message_id` to be stored as exactly `lines`."""
    expected = "\n".join(lines)
    try:
        wait_until(lambda: desktop.note_for(message_id) == expected, 30, f"the to-dos saved as the note: {lines}")
    except Failure:
        print(f"  the note: {desktop.note_for(message_id)!r}")
        raise


def road_local_model_answers(desktop):
    """A local server that lists a model it forwards to a remote service first
    ("gpt-oss:120b-cloud", with Ollama's remote_host in /api/tags) and a model that answers
    with Mistral-style [THINK] reasoning first: Vantel takes the model on this computer, and
    no question ever reaches the remote one; "Suggest To-dos" stores the answer's to-dos only,
    none of the reasoning; "None." stores nothing and says "No new to-dos found."; a fenced
    command inside a numbered list stays with its item and the other items stay too, one
    saying it has no deadline among them; the
    analysis and final channel markup adds nothing of the analysis. With the
    remote model set by name, diagnostics and Data & Privacy say it isn't used and nothing is
    asked."""
    desktop.seed_defaults({**SETUP_DONE,
                           "tobrenz.pref.tracker.readingConsent": {"type": "string", "value": "allowed"},
                           "tobrenz.pref.tracker.useAppleModel": {"type": "bool", "value": True}})
    desktop.env["PATH"] = os.path.dirname(os.path.abspath(desktop.paths.mailsim)) + os.pathsep + desktop.env["PATH"]
    server, log = start_modelsim(desktop, "--models", "gpt-oss:120b-cloud,llama3.2:3b", "--shapes", "think-brackets")
    app = desktop.start_app()
    app.wait_window("Vantel")
    model_diagnosis(desktop, app, "Local model: found at http://127.0.0.1:11434/v1, model llama3.2:3b")

    suggest_todos(desktop, app, REQUESTS_ROW, REQUESTS_SUBJECT)
    wait_for_note(desktop, REQUESTS_ID, MODEL_TODOS)
    desktop.screenshot("realapp-local-model-think-brackets")

    suggest_todos(desktop, app, NOTICE_ROW, NOTICE_SUBJECT)
    app.wait_text("No new to-dos found.", timeout=30)
    check(not desktop.note_for(NOTICE_ID), f"nothing stored for None.: {desktop.note_for(NOTICE_ID)!r}")
    desktop.screenshot("realapp-local-model-none")

    suggest_todos(desktop, app, WORKSHOP_ROW, WORKSHOP_SUBJECT)
    wait_for_note(desktop, WORKSHOP_ID, WORKSHOP_TODOS)
    desktop.screenshot("realapp-local-model-fence-in-list")
    questions = [json.loads(line) for line in open(log)]
    check(len(questions) >= 3 and all(q["model"] == "llama3.2:3b" for q in questions),
          f"every question to the model on this computer: {[q['model'] for q in questions]}")
    status, _ = app.terminate()
    check(status == 0, f"vantel exited with {status}")
    os.killpg(server.pid, signal.SIGTERM)
    server.wait(timeout=10)

    # The analysis and final channels passed on as they are: the reasoning's lines are no
    # to-dos, so nothing is new.
    server, log = start_modelsim(desktop, "--models", "gpt-oss:120b-cloud,llama3.2:3b", "--shapes", "channels")
    app = desktop.start_app()
    app.wait_window("Vantel")
    suggest_todos(desktop, app, REQUESTS_ROW, REQUESTS_SUBJECT)
    app.wait_text("No new to-dos found.", timeout=30)
    check(desktop.note_for(REQUESTS_ID) == "\n".join(MODEL_TODOS), f"the note: {desktop.note_for(REQUESTS_ID)!r}")
    status, _ = app.terminate()
    check(status == 0, f"vantel exited with {status}")

    # The remote model named in the settings: refused, said, and never asked.
    set_default(desktop, "tobrenz.localModel.model", "gpt-oss:120b-cloud")
    asked_before = len(open(log).readlines())
    app = desktop.start_app()
    app.wait_window("Vantel")
    desktop.mailsim("select", REQUESTS_ROW)
    app.wait_text(REQUESTS_SUBJECT, timeout=25)
    refused = ("The model gpt-oss:120b-cloud runs on a remote service, not on this computer, so Vantel sends it no "
               "email. Set a model that runs here, then quit and reopen Vantel.")
    model_diagnosis(desktop, app, "Local model: not used: " + refused)
    check(not app.find(name="Suggest To-dos"), "no Suggest To-dos for a remote model")
    open_privacy_page(desktop, app)
    wait_until(lambda: any(refused in t for t in app.texts()), 10, "the refusal in Data & Privacy")
    desktop.screenshot("realapp-local-model-remote-refused")
    app.close_window("Settings")
    check(len(open(log).readlines()) == asked_before, "no question to the remote model")
    status, _ = app.terminate()
    check(status == 0, f"vantel exited with {status}")
    os.killpg(server.pid, signal.SIGTERM)
    server.wait(timeout=10)


road_local_model_answers.mailbox = MODEL_SHAPES_MAILBOX


class WedgedListener:
    """Something on the model's port that takes every connection and never answers."""

    def __init__(self, port=11434):
        self.socket = __import__("socket").create_server(("127.0.0.1", port), backlog=64)
        self.held = []
        self.thread = threading.Thread(target=self.hold, daemon=True)
        self.thread.start()

    def hold(self):
        while True:
            try:
                connection, _ = self.socket.accept()
            except OSError:
                return
            self.held.append(connection)

    def close(self):
        self.socket.close()
        for connection in self.held:
            connection.close()


def road_local_model_quit(desktop):
    """A listener on the model's port that accepts and never answers (a wedged server): quit
    1 s after launch ends within 1 s, with the default address and with one without "/v1",
    and Vantel started again at once shows its window. Prints each run's exit time."""
    desktop.seed_defaults(SETUP_DONE)
    wedged = WedgedListener()
    took = []
    try:
        for run, base in enumerate([None, None, None, "http://127.0.0.1:11434", "http://127.0.0.1:11434"]):
            if base:
                set_default(desktop, "tobrenz.localModel.baseURL", base)
            connections = len(wedged.held)
            started = time.monotonic()
            app = desktop.start_app()
            wait_until(lambda: len(wedged.held) > connections, 20, "the launch's look-up at the model's port")
            time.sleep(max(0.0, 1.0 - (time.monotonic() - started)))
            status, seconds = app.terminate()
            took.append(seconds)
            print(f"  run {run + 1} ({base or 'default address'}): exit {seconds:.2f} s after SIGTERM")
            check(status == 0, f"vantel exited with {status}")
            check(seconds < 1.0, f"quit took {seconds:.2f} s with the look-up hanging")
        # Started again at once: its window shows, the old copy being gone.
        app = desktop.start_app()
        app.wait_window("Vantel", timeout=loaded(20))
        status, seconds = app.terminate()
        check(status == 0, f"vantel exited with {status}")
        print(f"  {sum(1 for t in took if t < 1.0)} of {len(took)} quits within 1 s; longest {max(took):.2f} s")
    finally:
        wedged.close()


def road_history(desktop):
    """More > History... lists the note's earlier version; Restore puts it back, and the text
    saved since then is kept among the versions instead of being lost."""
    app = app_with_a_note(desktop)
    desktop.run(["xdotool", "key", "ctrl+End"])
    app.type(" and the slides")
    later = TYPED + " and the slides"
    wait_until(lambda: desktop.note_for(MESSAGE_ID) == later, 10, "the longer text saved")

    # The More button opens its menu on a pointer press; the menu's items exist for
    # accessibility only while it is open.
    click_named(app, "More")
    click_named(app, "History…", role="menu item")
    restore = wait_until(lambda: (app.find(name="Restore", role="push button") or [None])[0], 10,
                         'the history sheet\'s "Restore"')
    check(any(TYPED == t for t in app.texts()), f"the earlier version's text in the sheet: {app.texts()}")
    desktop.screenshot("realapp-history-full")
    app.click_into(restore)
    wait_until(lambda: desktop.note_for(MESSAGE_ID) == TYPED, 10, "the earlier version restored and saved")
    versions = [row[0] for row in database_rows(
        desktop, "SELECT v.content FROM note_versions v JOIN email_references e ON e.id = v.email_reference_id"
                 " WHERE e.message_id IN (?, ?)", (MESSAGE_ID, f"<{MESSAGE_ID}>"))]
    check(later in versions, f"the text saved before the restore is kept as a version: {versions}")
    desktop.screenshot("realapp-history-restored")
    status, _ = app.terminate()
    check(status == 0, f"vantel exited with {status}")


def road_attachments(desktop):
    """A file pasted into the note becomes a chip under it; the chip opens a private copy
    through xdg-open; Remove hides it with an undo, and Undo brings it back."""
    programs = os.path.join(desktop.root, "bin")
    os.makedirs(programs, exist_ok=True)
    opened_log = os.path.join(desktop.root, "opened.txt")
    opener = os.path.join(programs, "xdg-open")
    with open(opener, "w", encoding="utf-8") as script:
        script.write(f'#!/bin/sh\nprintf "%s\\n" "$1" >> "{opened_log}"\n')
    os.chmod(opener, 0o755)
    desktop.env["PATH"] = programs + os.pathsep + desktop.env.get("PATH", "/usr/bin:/bin")
    # A copy left by an earlier run is gone after the start.
    stale = os.path.join(desktop.env["XDG_RUNTIME_DIR"], "vantel-tmp", "Vantel Attachments", "OLD")
    os.makedirs(stale, mode=0o700)

    app = desktop.start_app()
    app.wait_window("Vantel")
    wait_until(lambda: not os.path.exists(stale), 10, "the copies of the last run cleared")
    desktop.mailsim("select", ROW_ID)
    app.wait_text(SUBJECT, timeout=25)
    app.click_into(editor_of(app))
    app.type(TYPED)
    wait_until(lambda: desktop.note_for(MESSAGE_ID) == TYPED, 10, f'"{TYPED}" saved')

    agenda = os.path.join(desktop.root, "agenda.txt")
    with open(agenda, "w", encoding="utf-8") as file:
        file.write("1. Portfolio\n2. Questions\n")
    uris = os.path.join(desktop.root, "uris.txt")
    with open(uris, "w", encoding="utf-8") as file:
        file.write("file://" + urllib.request.pathname2url(agenda) + "\r\n")
    desktop.spawn("xclip", ["xclip", "-quiet", "-selection", "clipboard", "-t", "text/uri-list", "-i", uris])
    time.sleep(0.5)
    app.click_into(editor_of(app))
    desktop.run(["xdotool", "key", "ctrl+v"])
    stored = "SELECT a.name FROM note_attachments a JOIN email_references e ON e.id = a.email_reference_id" \
             " WHERE e.message_id IN (?, ?)"
    wait_until(lambda: database_rows(desktop, stored, (MESSAGE_ID, f"<{MESSAGE_ID}>")) == [("agenda.txt",)], 10,
               "agenda.txt kept beside the note")
    check(desktop.note_for(MESSAGE_ID) == TYPED, "the paste went into the text")

    def chip():
        return next((n for n in app.find(role="push button") if n.name.startswith("agenda.txt, ")), None)

    app.click_into(wait_until(chip, 10, "the chip of agenda.txt"))
    desktop.screenshot("realapp-attachment-chip")
    path = wait_until(lambda: open(opened_log, encoding="utf-8").read().strip() if os.path.exists(opened_log)
                      else None, 10, "xdg-open called")
    path = urllib.parse.unquote(path.replace("file://", "")) if path.startswith("file://") else path
    copies = os.path.join(desktop.env["XDG_RUNTIME_DIR"], "vantel-tmp", "Vantel Attachments")
    check(path.startswith(copies + "/") and path.endswith("/agenda.txt"), f"the opened copy's place: {path}")
    check(open(path, encoding="utf-8").read() == "1. Portfolio\n2. Questions\n", "the copy's content")
    check(os.stat(path).st_mode & 0o777 == 0o600, f"the copy's mode: {oct(os.stat(path).st_mode)}")
    check(os.stat(os.path.dirname(path)).st_mode & 0o777 == 0o700, "the copy's folder is private")

    node = wait_until(chip, 10, "the chip of agenda.txt")
    component = node.queryComponent()
    import pyatspi
    x, y, width, height = component.getExtents(pyatspi.DESKTOP_COORDS)
    # The pointer may already be there (the chip was clicked): no --sync, which would wait for a move.
    desktop.run(["xdotool", "mousemove", str(x + width // 3), str(y + height // 2), "click", "3"])
    click_named(app, "Remove", role="menu item")
    wait_until(lambda: chip() is None, 10, "the chip hidden")
    wait_until(lambda: app.find(name="Attachment removed. Older backups may still have it"), 10, "the undo notice")
    desktop.screenshot("realapp-attachment-removed")
    click_named(app, "Undo", role="push button")
    wait_until(chip, 10, "the chip back after Undo")
    check(database_rows(desktop, stored, (MESSAGE_ID, f"<{MESSAGE_ID}>")) == [("agenda.txt",)], "still stored")

    # The Details popover holds the sender card and the files with "Attach File…".
    click_named(app, "Details", role="push button")
    time.sleep(1)
    desktop.screenshot("realapp-details-extras")
    wait_until(lambda: app.find(name="No note about this sender"), 10, "the sender card in Details")
    wait_until(lambda: app.find(name="Attach File…"), 10, '"Attach File…" in Details')
    desktop.screenshot("realapp-details-extras")
    click_named(app, "Add…", role="push button")
    wait_until(lambda: app.find(name="Note about this sender"), 10, "the card editor")
    desktop.screenshot("realapp-card-editor")
    desktop.run(["xdotool", "type", "--delay", "30", "Recruiter, answers fast"], timeout=30)
    click_named(app, "Save", role="push button")
    wait_until(lambda: database_rows(desktop, "SELECT content FROM person_cards") == [("Recruiter, answers fast",)],
               10, "the card stored")

    # Profile… shows everything about the sender, the card among it. Saving may have closed
    # the Details popover with the editor.
    time.sleep(1)
    if not app.find(name="Profile…", role="push button"):
        click_named(app, "Details", role="push button")
    wait_until(lambda: app.find(name="Recruiter, answers fast"), 10, "the card shown in the bar")
    app.press("Profile…")
    wait_until(lambda: app.find(name="Done", role="push button"), 10, "the sender profile")
    time.sleep(0.5)
    desktop.screenshot("realapp-sender-profile")
    desktop.screenshot("realapp-sender-profile")
    app.press("Done")
    wait_until(lambda: not app.find(name="Done", role="push button"), 10, "the profile closed")
    status, _ = app.terminate()
    check(status == 0, f"vantel exited with {status}")


class AnswerProbe:
    """Asks vantel over the session bus, from a thread of its own, again as soon as it has
    answered; `longest` is the longest wait for an answer (seconds). Introspection is answered
    by the application's main thread, so a blocked GUI thread shows as a long wait."""

    def __init__(self, desktop):
        import threading
        from gi.repository import Gio

        address = desktop.env.get("DBUS_SESSION_BUS_ADDRESS") or os.environ["DBUS_SESSION_BUS_ADDRESS"]
        self.bus = Gio.DBusConnection.new_for_address_sync(
            address, Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION,
            None, None)
        self.longest = 0.0
        self.answers = 0
        self.failure = None
        self.stopping = threading.Event()
        self.ask()  # answers before the probe starts counting
        self.thread = threading.Thread(target=self.run, daemon=True)
        self.thread.start()

    def ask(self):
        from gi.repository import Gio

        self.bus.call_sync(BUS_NAME, BUS_PATH, "org.freedesktop.DBus.Introspectable", "Introspect", None, None,
                           Gio.DBusCallFlags.NONE, 30000, None)

    def run(self):
        while not self.stopping.is_set():
            asked = time.monotonic()
            try:
                self.ask()
            except Exception as error:  # noqa: BLE001 - reported by stop()
                self.failure = str(error)
                return
            self.longest = max(self.longest, time.monotonic() - asked)
            self.answers += 1
            time.sleep(0.01)

    def stop(self):
        self.stopping.set()
        self.thread.join(timeout=35)
        check(self.failure is None, f"vantel did not answer on the session bus: {self.failure}")
        return self.longest


def road_diagnostics(desktop):
    """Help > Report a Problem... hands an owner-only report without addresses to xdg-email,
    which here never exits (a mail program that keeps its compose window open): the app
    answers within 100 ms throughout;
    Help > Mail Connection Diagnostics... shows the stand-in's selection as digests and its
    Safety Copies... lists the copy the launch's upgrade took; Settings > Data & Privacy >
    See All... deletes every tag and Home shows none."""
    import hashlib

    programs = os.path.join(desktop.root, "bin")
    os.makedirs(programs, exist_ok=True)
    mailed = os.path.join(desktop.root, "xdg-email.txt")
    with open(os.path.join(programs, "xdg-email"), "w", encoding="utf-8") as script:
        script.write(f'#!/bin/sh\nfor a in "$@"; do printf "%s\\n" "$a" >> "{mailed}"; done\nexec sleep 3600\n')
    os.chmod(os.path.join(programs, "xdg-email"), 0o755)
    desktop.env["PATH"] = programs + os.pathsep + desktop.env.get("PATH", "/usr/bin:/bin")

    # A database of the first schema version: the launch upgrades it, after a safety copy.
    os.makedirs(os.path.dirname(desktop.database), exist_ok=True)
    old = sqlite3.connect(desktop.database)
    old.executescript(
        "CREATE TABLE email_references (id TEXT PRIMARY KEY NOT NULL, account_key TEXT, message_id TEXT,"
        " fallback_fingerprint TEXT, identity_method TEXT NOT NULL CHECK (identity_method IN ('rfc_message_id',"
        " 'composite_fingerprint')), created_at INTEGER NOT NULL, updated_at INTEGER NOT NULL,"
        " CHECK ((identity_method = 'rfc_message_id' AND message_id IS NOT NULL AND length(message_id) > 0)"
        " OR (identity_method = 'composite_fingerprint' AND message_id IS NULL"
        " AND fallback_fingerprint IS NOT NULL AND account_key IS NOT NULL)));"
        "CREATE UNIQUE INDEX ux_email_references_rfc ON email_references"
        " (COALESCE(account_key, ''), message_id) WHERE message_id IS NOT NULL;"
        "CREATE UNIQUE INDEX ux_email_references_fingerprint ON email_references"
        " (COALESCE(account_key, ''), fallback_fingerprint) WHERE fallback_fingerprint IS NOT NULL;"
        "CREATE TABLE notes (id TEXT PRIMARY KEY NOT NULL, email_reference_id TEXT NOT NULL UNIQUE"
        " REFERENCES email_references (id) ON DELETE CASCADE, content TEXT NOT NULL CHECK (length(content) > 0),"
        " created_at INTEGER NOT NULL, updated_at INTEGER NOT NULL);"
        "PRAGMA user_version = 1;")
    old.close()

    desktop.seed_defaults(SETUP_DONE)
    app = desktop.start_app()
    app.wait_window("Vantel", timeout=30)
    desktop.mailsim("select", ROW_ID)
    app.wait_text(SUBJECT, timeout=25)
    backups = os.path.join(os.path.dirname(desktop.database), "Backups")
    copies = [n for n in os.listdir(backups) if n.startswith("pre-migration-v1-")] if os.path.isdir(backups) else []
    check(copies, f"the upgrade kept a safety copy: {os.listdir(os.path.dirname(desktop.database))}")

    click_named(app, "Help")
    probe = AnswerProbe(desktop)
    click_named(app, "Report a Problem…", role="menu item")
    wait_until(lambda: os.path.exists(mailed) and "--attach" in open(mailed, encoding="utf-8").read(), 20,
               "xdg-email called with the report")
    # A while later: a wait for xdg-email on the GUI thread would still be blocking it.
    time.sleep(3)
    longest = probe.stop()
    check(probe.answers > 20 and longest <= loaded(0.1),
          f"vantel stopped answering for {longest * 1000:.0f} ms during Report a Problem ({probe.answers} answers)")
    arguments = open(mailed, encoding="utf-8").read().splitlines()
    check(arguments[:2] == ["--subject", "Vantel problem report (0.1.0)"], f"xdg-email got {arguments}")
    report = arguments[arguments.index("--attach") + 1]
    day = time.strftime("%Y-%m-%d", time.gmtime())
    check(os.path.basename(report) == f"Vantel-report-{day}.txt", f"the report file is {report}")
    check(report.startswith(os.path.join(desktop.env["XDG_RUNTIME_DIR"], "vantel-tmp")),
          f"the report lies outside the private temporary folder: {report}")
    check(os.stat(report).st_mode & 0o077 == 0, f"the report is readable by others: {oct(os.stat(report).st_mode)}")
    text = open(report, encoding="utf-8").read()
    check(text.startswith("Vantel problem report\n") and text.endswith("if you choose.\n"), text[:200])
    check(MESSAGE_ID not in text and SUBJECT not in text and "@" not in text.replace("[address removed]", ""),
          "the report holds the email's identity")
    check("Mail Stand-in connection: Message selected, Message-ID digest " in text, text[:600])
    check(", Mail Stand-in (vantel-mailsim), polling " in text, f"the report names no mail client: {text[:600]}")

    click_named(app, "Help")
    click_named(app, "Mail Connection Diagnostics…", role="menu item")
    app.wait_window("Mail Connection Diagnostics")
    app.wait_text("Mail Stand-in (vantel-mailsim)", timeout=10)
    digests = {hashlib.sha256(m.encode()).hexdigest()[:8] for m in (MESSAGE_ID, f"<{MESSAGE_ID}>")}
    wait_until(lambda: any(any(("Message-ID digest " + d) in t for d in digests) for t in app.texts()), 15,
               "the selection as its digest")
    check(not any(SUBJECT in t for t in app.texts() if t != SUBJECT and "Diagnostics" in t), "the subject in clear")
    desktop.screenshot("realapp-diagnostics")
    app.press("Safety Copies…", window="Mail Connection Diagnostics")
    app.wait_window("Safety Copies")
    app.wait_text("Before a database upgrade")
    app.wait_text("database version 1 · newest pre-upgrade copy")
    desktop.screenshot("realapp-safety-copies")

    tags = lambda: database_rows(desktop, "SELECT COUNT(*) FROM tags")[0][0]
    wait_until(lambda: tags() > 0, 15, "the premade tags")
    app.press("Home", window="Vantel")
    app.wait_window("Today", timeout=20)
    app.wait_text("Important")
    note = desktop.run(["xdotool", "search", "--all", "--onlyvisible", "--pid", str(app.process.pid), "--name", "^Vantel$"],
                       check=False).stdout.split()[0]
    desktop.run(["xdotool", "windowactivate", "--sync", note], check=False)
    time.sleep(0.5)
    desktop.press_keys(note, "ctrl+comma")
    app.wait_window("Settings")
    click_named(app, "Data & Privacy")
    page_heading(app, "Data & Privacy")
    app.press("See All…")
    app.wait_text("What Vantel Stores")
    desktop.screenshot("realapp-stored-data")
    app.press("Delete Tags…")
    app.wait_text("Delete all tags?")
    app.press("Delete")
    wait_until(lambda: tags() == 0, 15, "every tag deleted")
    desktop.screenshot("realapp-stored-data-deleted")
    app.press("Done")
    wait_until(lambda: not any("Important" in t for t in app.texts()), 15, "Home reloaded without the tags")
# -- automation ------------------------------------------------------------------------

BUS_NAME = "app.vantel.Vantel"
BUS_PATH = "/app/vantel/Vantel"

# Holds Ctrl+Alt+K on the root window for as long as it runs, as another program's
# global shortcut would (a passive grab through Xlib).
KEY_HOLDER = r"""
import ctypes, sys, time
x = ctypes.cdll.LoadLibrary("libX11.so.6")
x.XOpenDisplay.restype = ctypes.c_void_p
x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
x.XDefaultRootWindow.restype = ctypes.c_ulong
x.XGrabKey.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_uint, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                       ctypes.c_int]
x.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
display = x.XOpenDisplay(None)
x.XGrabKey(display, 45, 0x0C, x.XDefaultRootWindow(display), 1, 1, 1)
x.XSync(display, 0)
print("held", flush=True)
time.sleep(3600)
"""


def start_serving_selection(desktop, defaults):
    """Vantel started with those defaults, showing the selected message and answering on
    the session bus."""
    desktop.seed_defaults(defaults)
    app = desktop.start_app()
    app.wait_window("Vantel", timeout=20)
    desktop.mailsim("select", ROW_ID)
    app.wait_text(SUBJECT, timeout=25)
    wait_until(lambda: desktop.run(["gdbus", "introspect", "--session", "--dest", BUS_NAME, "--object-path",
                                    BUS_PATH], check=False).returncode == 0, 15, f"{BUS_NAME} on the session bus")
    return app


def road_automation(desktop):
    """Other programs act on the selected email without a window: gdbus AddNote reaches
    the note the note window shows; the `vantel` verbs add a line, tag the email and list
    deadlines; two selected messages are refused with the sentence; Ctrl+Alt+H opens Home
    from anywhere; the Keyboard Shortcuts section shows a key another program holds, a
    recording and a refused letter; with Vantel gone the verbs say it isn't running."""
    import base64

    def verb(*arguments):
        return desktop.run([desktop.paths.vantel, *arguments], check=False, timeout=40)

    def gdbus(method, *arguments):
        return desktop.run(["gdbus", "call", "--session", "--dest", BUS_NAME, "--object-path", BUS_PATH,
                            "--method", f"{BUS_NAME}.{method}", *arguments], check=False, timeout=40)

    holder = desktop.spawn("key holder", ["/usr/bin/python3", "-c", KEY_HOLDER], stdout=subprocess.PIPE, text=True)
    wait_until(lambda: holder.stdout.readline().strip() == "held", 10, "another program to hold Ctrl+Alt+K")

    letters = base64.b64encode(json.dumps({"capture": "K"}).encode()).decode()
    app = start_serving_selection(desktop, {**SETUP_DONE, "tobrenz.pref.shortcuts.letters":
                                            {"type": "data", "value": letters}})

    added = gdbus("AddNote", "from gdbus")
    check(added.returncode == 0, f"gdbus AddNote failed: {added.stderr.strip()}")
    wait_until(lambda: desktop.note_for(MESSAGE_ID) == "from gdbus", 10, 'the line "from gdbus" saved')
    app.wait_text("from gdbus", timeout=10)  # through the note window, which shows that note

    line = verb("add-note", "from the verb")
    check(line.returncode == 0, f"vantel add-note: {line.returncode} {line.stderr.strip()}")
    wait_until(lambda: desktop.note_for(MESSAGE_ID) == "from gdbus\nfrom the verb", 10, "the verb's line saved")
    tagged = verb("tag", "Recruiting")
    check(tagged.returncode == 0, f"vantel tag: {tagged.returncode} {tagged.stderr.strip()}")

    def tags():
        connection = sqlite3.connect(f"file:{desktop.database}?mode=ro", uri=True, timeout=5)
        try:
            return connection.execute(
                "SELECT t.name FROM tags t JOIN email_tags et ON et.tag_id = t.id"
                " JOIN email_references e ON e.id = et.email_reference_id WHERE e.message_id IN (?, ?)",
                (MESSAGE_ID, f"<{MESSAGE_ID}>")).fetchall()
        finally:
            connection.close()

    check(tags() == [("Recruiting",)], f"the email's tags: {tags()}")

    # The Services: the selected text as a line, and a job from a selected link.
    select_on_desktop(desktop, "  picked from a page ")
    picked = verb("add-selection")
    check(picked.returncode == 0, f"vantel add-selection: {picked.returncode} {picked.stderr.strip()}")
    wait_until(lambda: desktop.note_for(MESSAGE_ID) == "from gdbus\nfrom the verb\npicked from a page", 10,
               "the selected text added as a line")
    select_on_desktop(desktop, "https://jobs.example/analyst")
    job = verb("save-job")
    check(job.returncode == 0, f"vantel save-job: {job.returncode} {job.stderr.strip()}")
    app.wait_window("Save Job to Applications", timeout=10)
    app.wait_text("Kept at Saved, with this link to apply: https://jobs.example/analyst", timeout=10)
    company = wait_until(lambda: (app.find(name="Company", role="text") or [None])[0], 10, 'the field "Company"')
    app.click_into(company)
    desktop.run(["xdotool", "type", "--delay", "30", "Contoso"], timeout=30)
    desktop.run(["xdotool", "key", "Tab"])
    desktop.run(["xdotool", "type", "--delay", "30", "Data Analyst"], timeout=30)
    desktop.screenshot("realapp-automation-save-job")
    app.press("Save")

    def saved_jobs():
        connection = sqlite3.connect(f"file:{desktop.database}?mode=ro", uri=True, timeout=5)
        try:
            return connection.execute("SELECT company_name, role FROM applications").fetchall()
        finally:
            connection.close()

    wait_until(lambda: ("Contoso", "Data Analyst") in saved_jobs(), 10, "the job saved in Applications")
    listed = desktop.run(["dbus-send", "--session", "--print-reply", f"--dest={BUS_NAME}", BUS_PATH,
                          f"{BUS_NAME}.TodaysDeadlines"], check=False, timeout=40)
    check(listed.returncode == 0 and "array [" in listed.stdout, f"dbus-send TodaysDeadlines: {listed.stdout} {listed.stderr}")
    deadlines = verb("deadlines")
    check(deadlines.returncode == 0 and deadlines.stdout == "No deadlines today.\n", f"vantel deadlines: {deadlines.returncode} "
          f"{deadlines.stdout!r} {deadlines.stderr.strip()}")
    wrong = verb("remind", "someday")
    check(wrong.returncode == 2 and wrong.stderr.startswith("Usage: vantel"), f"vantel remind someday: {wrong.returncode}")

    desktop.mailsim("select", ROW_ID, OTHER_ROW_ID)
    several = "Select one email in Mail Stand-in, not several."
    refused = gdbus("AddNote", "not written")
    check(refused.returncode != 0 and several in refused.stderr and "app.vantel.Vantel.Error.Failed" in refused.stderr,
          f"gdbus AddNote with two selected: {refused.stderr.strip()}")
    refused = verb("add-note", "not written")
    check(refused.returncode == 1 and refused.stderr.splitlines()[:1] == [several], f"vantel add-note with two selected: "
          f"{refused.returncode} {refused.stderr!r}")
    # The selection Service answers at once and tells its refusal in an alert.
    select_on_desktop(desktop, "a line for two")
    picked = verb("add-selection")
    check(picked.returncode == 0, f"vantel add-selection with two selected: {picked.returncode} {picked.stderr.strip()}")
    app.wait_text("Vantel couldn't add the text", timeout=10)
    app.wait_text(several, timeout=5)
    time.sleep(0.5)
    desktop.screenshot("realapp-automation-alert")
    app.press("OK")
    check(desktop.note_for(MESSAGE_ID) == "from gdbus\nfrom the verb\npicked from a page", "a refused line was written")
    desktop.mailsim("select", ROW_ID)

    # Ctrl+Alt+H from anywhere: the root window has the focus, not Vantel.
    desktop.run(["xdotool", "mousemove", "5", "790", "click", "1"], check=False)
    desktop.run(["xdotool", "key", "ctrl+alt+h"])
    app.wait_window("Today", timeout=20)
    time.sleep(0.5)
    desktop.screenshot("realapp-automation-home")

    # The Keyboard Shortcuts section of General: Quick Note's K is held by the other program.
    desktop.run(["xdotool", "key", "ctrl+comma"])
    app.wait_window("Settings", timeout=15)
    app.wait_text("Ctrl+Alt+K is used by another app.", timeout=10)
    home_caps = wait_until(lambda: (app.find(name="Home: Control Alt H") or [None])[0], 10, "Home's key caps")
    def settings_window():
        for window in desktop.run(["xdotool", "search", "--all", "--onlyvisible", "--pid", str(app.process.pid), "--name",
                                   "Settings"], check=False).stdout.split():
            if desktop.run(["xdotool", "getwindowname", window], check=False).stdout.strip() == "Settings":
                return window
        return None

    settings = wait_until(settings_window, 10, "the Settings window")
    desktop.run(["xdotool", "windowactivate", "--sync", settings], check=False)
    desktop.run(["xdotool", "windowmove", "--sync", settings, "0", "0"], check=False)
    # The section sits below the fold: the wheel over the page brings it up.
    desktop.move_pointer(600, 400)
    desktop.run(["xdotool", "click", "--repeat", "30", "--delay", "20", "5"])
    time.sleep(0.8)
    desktop.screenshot("realapp-automation-shortcuts")
    app.click_into(home_caps)
    time.sleep(0.5)
    desktop.screenshot("realapp-automation-recording")
    desktop.run(["xdotool", "key", "ctrl+alt+s"])
    app.wait_text("Ctrl+Alt+S is already Search.", timeout=10)
    wait_until(lambda: app.find(name="Swap them"), 10, 'the button "Swap them"')
    desktop.run(["xdotool", "mousemove", "400", "400", "click", "--repeat", "10", "--delay", "20", "5"])
    time.sleep(0.8)
    desktop.screenshot("realapp-automation-refused")

    status, _ = app.terminate()
    check(status == 0, f"vantel exited with {status}")

    # A Wayland session gives programs no global hot keys: the section says so once.
    desktop.env["WAYLAND_DISPLAY"] = "wayland-absent"
    app = desktop.start_app()
    del desktop.env["WAYLAND_DISPLAY"]
    app.wait_window("Vantel", timeout=20)
    desktop.run(["xdotool", "key", "ctrl+comma"])
    app.wait_window("Settings", timeout=15)
    app.wait_text("This desktop session doesn't let Vantel use global shortcuts; they work while a Vantel window "
                  "is in front.", timeout=10)
    settings = wait_until(settings_window, 10, "the Settings window")
    desktop.run(["xdotool", "windowactivate", "--sync", settings], check=False)
    desktop.run(["xdotool", "windowmove", "--sync", settings, "0", "0"], check=False)
    desktop.run(["xdotool", "mousemove", "400", "400", "click", "--repeat", "40", "--delay", "20", "5"])
    time.sleep(0.8)
    desktop.screenshot("realapp-automation-wayland")
    status, _ = app.terminate()
    check(status == 0, f"vantel exited with {status}")
    gone = verb("deadlines")
    check(gone.returncode == 1 and gone.stderr == "Vantel isn't running.\n", f"vantel deadlines with no app: "
          f"{gone.returncode} {gone.stderr!r}")

    # open-today alone starts Vantel when none runs, then opens Home on Today.
    before = set(desktop.vantel_pids())
    opened = verb("open-today")
    check(opened.returncode == 0, f"vantel open-today with no app: {opened.returncode} {opened.stderr.strip()}")
    # A copy runs itself as its mail helper now and then: count only copies no vantel started.
    running = desktop.vantel_pids()
    started = [pid for pid in running if pid not in before and parent_pid(pid) not in running]
    check(len(started) == 1, f"open-today started {started}")
    try:
        from realapp import App, LaunchedProcess
        launched = App(desktop, process=LaunchedProcess(started[0], opened))
        launched.wait_window("Today", timeout=20)
    finally:
        os.kill(started[0], signal.SIGTERM)
        wait_until(lambda: started[0] not in desktop.vantel_pids(), 10, "the started vantel to exit")


def select_on_desktop(desktop, text):
    """Makes `text` the primary selection, as selecting it in another program does."""
    holder = desktop.spawn("xclip", ["xclip", "-selection", "primary", "-i"], stdin=subprocess.PIPE)
    holder.stdin.write(text.encode())
    holder.stdin.close()
    wait_until(lambda: desktop.run(["xclip", "-selection", "primary", "-o"], check=False).stdout == text, 10,
               "the primary selection")


def road_failed_add_note(desktop):
    """`vantel add-note` with a line the note can't hold (over 100,000 characters) while the
    note window shows the email with typing not yet saved: the verb says the note couldn't be
    saved, the window keeps the typing alone (no line, undo intact), and the typing is saved
    as before instead of a save that keeps failing. `vantel add-selection` with such a
    selection does the same, telling it in an alert."""
    import pyatspi

    def verb(*arguments):
        return desktop.run([desktop.paths.vantel, *arguments], check=False, timeout=40)

    app = start_serving_selection(desktop, SETUP_DONE)
    field = editor_of(app)
    wait_until(lambda: field.getState().contains(pyatspi.STATE_FOCUSED), 10, "the note's field to have the keyboard")
    app.type("typed")
    wait_until(lambda: desktop.note_for(MESSAGE_ID) == "typed", 10, '"typed" saved')
    app.type(" more")
    refused = verb("add-note", "x" * 100_001)
    check(refused.returncode == 1 and refused.stderr.splitlines()[:1] == ["Vantel couldn't save the note."],
          f"vantel add-note with a too-long line: {refused.returncode} {refused.stderr[:200]!r}")
    wait_until(lambda: desktop.note_for(MESSAGE_ID) == "typed more", 10, "the typing saved without the line")
    check(field.queryText().getText(0, -1) == "typed more",
          f"the note window holds {field.queryText().getText(0, -1)[:80]!r}")
    desktop.screenshot("realapp-failed-add-note")
    # Undo (Ctrl+Z) takes back the user's own typing, not a line that was never added, and
    # Redo brings the typing back as it was: the saved note again, so SIGTERM quits unasked.
    desktop.run(["xdotool", "key", "ctrl+z"])
    wait_until(lambda: field.queryText().getText(0, -1) != "typed more", 5, "Ctrl+Z to undo")
    undone = field.queryText().getText(0, -1)
    check("typed more".startswith(undone), f"after Ctrl+Z the note holds {undone[:80]!r}")
    desktop.run(["xdotool", "key", "ctrl+shift+z"])
    wait_until(lambda: field.queryText().getText(0, -1) == "typed more", 5, "Ctrl+Shift+Z to redo the typing")
    # Add Selection with text the note can't hold: an alert, and the new typing kept alone.
    select_on_desktop(desktop, "y" * 100_001)
    app.type(" again")
    picked = verb("add-selection")
    check(picked.returncode == 0, f"vantel add-selection: {picked.returncode} {picked.stderr.strip()}")
    app.wait_text("Vantel couldn't add the text", timeout=10)
    app.wait_text("Vantel couldn't save the note.", timeout=5)
    app.press("OK")
    wait_until(lambda: desktop.note_for(MESSAGE_ID) == "typed more again", 10, "the typing saved without the selection")
    check(field.queryText().getText(0, -1) == "typed more again",
          f"after the refused selection the note window holds {field.queryText().getText(0, -1)[:80]!r}")
    status, _ = app.terminate()
    check(status == 0, f"vantel exited with {status}")


def road_today(desktop):
    """A to-do typed into a note shows on Home's Today page; its tick control, clicked
    while more is being typed into that note, ticks the line and keeps the typing, and
    the row leaves the page; Undo in the note takes back the tick alone and the row comes
    back. The noted email stands in Today's shared email list, where Return opens its
    panel. On the email's company page the summary typed into the panel is stored."""
    app = desktop.start_app()
    app.wait_window("Vantel")
    desktop.mailsim("select", ROW_ID)
    app.wait_text(SUBJECT, timeout=25)
    field = editor_of(app)
    app.click_into(field)
    app.type("* [ ] Call Acme back")
    wait_until(lambda: "[ ] Call Acme back" in (desktop.note_for(MESSAGE_ID) or ""), 10, "the to-do saved")
    click_named(app, "Home")
    app.wait_window("Today", timeout=20)
    app.wait_text("Call Acme back", timeout=20)
    time.sleep(1.0)
    # The window manager may put Home right over the note window; the user brings the note
    # forward to type into it.
    home = app.x_windows("Today")[0]
    desktop.run(["xdotool", "windowmove", "--sync", str(home), "0", "0"], check=False)
    desktop.screenshot("realapp-today")

    # More typing in the note, then the tick at once, before the autosave: both are kept.
    app.click_into(editor_of(app))
    desktop.run(["xdotool", "key", "ctrl+End", "Return"])
    app.type("Send thanks")
    click_named(app, "Tick Off", role="push button")

    def both_kept():
        note = desktop.note_for(MESSAGE_ID) or ""
        return "[x] Call Acme back" in note and "Send thanks" in note

    wait_until(both_kept, 10, "the ticked line and the typing both stored")
    wait_until(lambda: not app.find(name="Call Acme back"), 10, "the to-do row gone")
    time.sleep(0.5)
    desktop.screenshot("realapp-today-ticked")

    # The tick is one edit of the open note: Undo takes it back and keeps the typing.
    app.click_into(editor_of(app))
    desktop.run(["xdotool", "key", "ctrl+z"])

    def untick_stored():
        note = desktop.note_for(MESSAGE_ID) or ""
        return "[ ] Call Acme back" in note and "Send thanks" in note

    wait_until(untick_stored, 10, "the untouched line and the typing stored after Undo")
    wait_until(lambda: app.find(name="Call Acme back"), 15, "the to-do row back on Today")

    # Recently Noted is the shared email list: Return on its row opens the email's panel.
    def noted_row():
        lists = app.find(name="Recently Noted", role="list")
        for node in app.find(role="list item", root=lists[0]) if lists else []:
            try:
                if node.name.startswith(SUBJECT):
                    return node
            except Exception:
                continue
        return None

    desktop.run(["xdotool", "mousemove", "5", "5"])
    app.click_into(wait_until(noted_row, 15, "the noted email in Recently Noted"))
    time.sleep(0.3)
    desktop.run(["xdotool", "key", "Return"])
    wait_until(lambda: app.find(name="New tag", role="text"), 10, "the email's panel")
    time.sleep(0.3)
    desktop.screenshot("realapp-today-email-panel")
    desktop.run(["xdotool", "key", "Escape"])
    wait_until(lambda: not app.find(name="New tag", role="text"), 10, "the panel closed")

    # Home ▸ Companies ▸ the email's company: the summary typed there is stored.
    tile = wait_until(lambda: next((n for n in app.find(role="push button") if (n.name or "").startswith("Companies")),
                                   None), 15, 'the "Companies" tile')
    app.click_into(tile)
    app.wait_window("Companies", timeout=10)
    def company_rows():
        lists = app.find(name="Companies", role="list")
        # The first row is the page's header, which scrolls with the companies.
        found = app.find(role="list item", root=lists[0]) if lists else []
        return [r for r in found if " email" in (r.name or "")] or None

    rows = wait_until(company_rows, 15, "the company rows")
    company = rows[0].name.split(", ")[0]
    app.click_into(rows[0])
    app.wait_window(company, timeout=10)
    click_named(app, "Add a summary for this company\u2026", role="push button")
    summary = wait_until(lambda: (app.find(name="Summary for this company", role="text") or [None])[0], 10,
                         "the summary editor")
    # Pressed, the summary has the keyboard: typing goes straight into it.
    import pyatspi
    wait_until(lambda: summary.getState().contains(pyatspi.STATE_FOCUSED), 10, "the summary editor focused")
    app.type("Met them at the fair")
    time.sleep(0.3)
    desktop.screenshot("realapp-company-summary-editing")
    desktop.run(["xdotool", "key", "Return"])
    stored = lambda: database_rows(desktop, "SELECT content FROM company_notes")
    wait_until(lambda: stored() == [("Met them at the fair",)], 10, "the company summary stored")
    app.wait_text("Met them at the fair", timeout=10)
    desktop.screenshot("realapp-company-summary")
    status, _ = app.terminate()
    check(status == 0, f"vantel exited with {status}")


PASSPHRASE = "correct horse battery staple"


def key_press(desktop, app, keys, window_title):
    """Keys typed into the window of that title, brought to the front first."""
    found = desktop.run(["xdotool", "search", "--onlyvisible", "--name", window_title], check=False).stdout.split()
    if found:
        desktop.run(["xdotool", "windowactivate", "--sync", found[-1]], check=False)
    desktop.run(["xdotool", "key", "--delay", "60", *keys])


def click_without_sync(desktop, node):
    """A click on the node; no --sync, which waits forever when the pointer is already there."""
    import pyatspi
    x, y, width, height = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    desktop.run(["xdotool", "mousemove", str(x + width // 2), str(y + min(height // 2, 20)), "click", "1"])


def fill(desktop, app, name, text, role="password text"):
    """Clicks into the field of that accessible name and types the text."""
    field = wait_until(lambda: (app.find(name=name, role=role) or [None])[0], 10, f'the field "{name}"')
    click_without_sync(desktop, field)
    desktop.run(["xdotool", "key", "ctrl+a", "BackSpace"])
    desktop.run(["xdotool", "type", "--delay", "20", text], timeout=30)


def choose_in_panel(desktop, app, title, path):
    """Types the full path into the file panel's name field and accepts, as a keyboard user does."""
    panel = app.wait_window(title)
    field = wait_until(lambda: (app.find(role="text", root=panel) or [None])[0], 10, f'the name field of "{title}"')

    def holds():
        try:
            return field.queryText().getText(0, -1)
        except Exception:
            return None

    def closed():
        return not any(w.name == title for w in app.showing_windows())

    for attempt in range(3):
        if holds() != path:
            click_without_sync(desktop, field)
            desktop.run(["xdotool", "key", "ctrl+a", "BackSpace"])
            desktop.run(["xdotool", "type", "--delay", "15", path], timeout=30)
            try:
                wait_until(lambda: holds() == path, 10, f'the name field of "{title}" to hold {path!r}')
            except Failure as failure:
                raise Failure(f"{failure}; it holds {holds()!r}") from None
        desktop.run(["xdotool", "key", "Return"])
        try:
            wait_until(closed, 10, f'"{title}" closed')
            return
        except Failure as failure:
            # The field's completion list, filled in late on a loaded machine, takes a
            # Return for itself: it only closes, or opens the folder it had chosen (and
            # empties the field). A user presses Return again, or types the path again.
            if attempt == 2:
                raise Failure(f"{failure}; its name field holds {holds()!r}") from None


def type_the_first_note(desktop, app):
    """Once the recovery key's sheet closes: the mail stand-in's first message gets TYPED as its note."""
    wait_until(lambda: not app.find(name="Save your recovery key"), 10, "the recovery key's sheet closed")
    desktop.mailsim("select", ROW_ID)
    app.wait_text(SUBJECT, timeout=25)
    app.click_into(editor_of(app))
    app.type(TYPED)
    wait_until(lambda: desktop.note_for(MESSAGE_ID) == TYPED, 10, f'"{TYPED}" saved')


def first_backed_up_launch(desktop, then=None):
    """A first launch with a new key, to its first automatic backup and the key saved, then
    `then(desktop, app)` and a quit; the backup folder."""
    desktop.forget_recovery_key()
    folder = os.path.join(desktop.env["XDG_DATA_HOME"], "Vantel", "Backups")
    app = desktop.start_app()
    app.wait_window("Vantel")
    wait_until(lambda: automatic_backups(folder), 60, "the first automatic backup")
    app.press("I Saved the Recovery Key", timeout=20)
    if then:
        then(desktop, app)
    status, _ = app.terminate(timeout=10)
    check(status == 0, f"vantel exited with {status}")
    return folder


def road_stored_limits(desktop):
    """A company summary longer than a backup carries, left by an older version, stops no
    backup: the automatic backup and Back Up Now leave it out, name it and back up the rest,
    its company with it; once the summary is shorter, Back Up Now carries it."""
    folder = first_backed_up_launch(desktop, type_the_first_note)

    # What an older version could have stored: a summary over 100,000 characters.
    connection = sqlite3.connect(desktop.database, timeout=10)
    try:
        thread, company = connection.execute(
            "SELECT t.id, t.name FROM threads t JOIN thread_items i ON i.thread_id = t.id JOIN email_references r"
            " ON r.id = i.email_reference_id WHERE r.message_id = ?", (MESSAGE_ID,)).fetchone()
        connection.execute("INSERT INTO company_notes (thread_id, content, updated_at) VALUES (?, ?, 0)",
                           (thread, "s" * 100_001))
        connection.commit()
    finally:
        connection.close()
    named = (f"Left out of this backup: The summary of {company} is longer than 100,000 characters. "
             "Shorten it to back up. Everything else was backed up.")

    app = desktop.start_app()
    app.wait_window("Vantel")
    key_press(desktop, app, ["ctrl+alt+b"], "Vantel")
    app.wait_window("Backup & Export")
    app.wait_text("Vantel created the automatic backup. " + named, timeout=60)
    check(len(automatic_backups(folder)) == 2, "the automatic backup was written")
    desktop.screenshot("realapp-stored-limits-automatic")

    destination = os.path.join(desktop.root, "Manual-Backup.json")
    app.press("Back Up Now\u2026")
    app.wait_window("Back Up Now")
    app.press("Export\u2026")
    choose_in_panel(desktop, app, "Export Backup", destination)
    app.wait_text("Backup exported", timeout=60)
    app.wait_text(named)
    with open(destination, encoding="utf-8") as file:
        data = json.load(file)["data"]
    check(data.get("companyNotes", []) == [], "the summary is left out")
    check(company in [t["name"] for t in data["threads"]], "its company is backed up")
    check(not [n for n in os.listdir(desktop.root) if n.startswith(".tobrenz-write-")], "no temporary file is left")
    desktop.screenshot("realapp-stored-limits-left-out")

    connection = sqlite3.connect(desktop.database, timeout=10)
    try:
        connection.execute("UPDATE company_notes SET content = 'Friendly team' WHERE thread_id = ?", (thread,))
        connection.commit()
    finally:
        connection.close()
    mended = os.path.join(desktop.root, "Manual-Backup-Mended.json")
    app.press("Back Up Now\u2026", window="Backup & Export")
    app.wait_window("Back Up Now")
    app.press("Export\u2026")
    choose_in_panel(desktop, app, "Export Backup", mended)
    wait_until(lambda: os.path.exists(mended), 60, "the second backup")
    with open(mended, encoding="utf-8") as file:
        summaries = [n["content"] for n in json.load(file)["data"]["companyNotes"]]
    check(summaries == ["Friendly team"], f"the backup holds the summary: {summaries!r}")
    status, _ = app.terminate(timeout=10)
    check(status == 0, f"vantel exited with {status}")


def road_backup_leaves_out_many(desktop):
    """A store holding 150 emails that an older version stored with angle brackets around
    their Message-IDs, beside 100 good notes: the launch's automatic backup leaves the 150
    out in one go, names them, and holds every good note."""
    folder = first_backed_up_launch(desktop, type_the_first_note)

    connection = sqlite3.connect(desktop.database, timeout=10)
    try:
        with connection:
            for kind, count in (("good", 100), ("bad", 150)):
                for i in range(count):
                    reference = str(uuid.uuid4()).upper()
                    message_id = f"<{kind}-{i}@example.com>" if kind == "bad" else f"{kind}-{i}@example.com"
                    connection.execute(
                        "INSERT INTO email_references (id, account_key, message_id, identity_method, created_at,"
                        " updated_at) VALUES (?, 'acct', ?, 'rfc_message_id', ?, ?)",
                        (reference, message_id, 1000 + i, 1000 + i))
                    connection.execute(
                        "INSERT INTO notes (id, email_reference_id, content, created_at, updated_at)"
                        " VALUES (?, ?, ?, 1000, 1000)", (str(uuid.uuid4()).upper(), reference, f"{kind} note {i}"))
                    connection.execute(
                        "INSERT INTO email_labels (email_reference_id, title, updated_at) VALUES (?, ?, 1000)",
                        (reference, f"{kind.capitalize()} email {i}"))
    finally:
        connection.close()

    app = desktop.start_app()
    app.wait_window("Vantel")
    backups = wait_until(lambda: automatic_backups(folder) if len(automatic_backups(folder)) == 2 else None, 120,
                         "the automatic backup of the store")
    key_press(desktop, app, ["ctrl+alt+b"], "Vantel")
    app.wait_window("Backup & Export")
    app.wait_text("Vantel created the automatic backup. 150 emails and their notes were left out of this backup: a "
                  "backup can't hold their stored identities. Among them: \u201cBad email 0\u201d, \u201cBad email "
                  "1\u201d and \u201cBad email 2\u201d. Everything else was backed up.", timeout=30)
    desktop.screenshot("realapp-backup-leaves-out-many")
    status, _ = app.terminate(timeout=10)
    check(status == 0, f"vantel exited with {status}")

    key, _ = keyring_backup_key()
    with open(backups[-1], "rb") as file:
        document = open_envelope(file.read(), key)
    notes = [n["content"] for n in document["data"]["notes"]]
    check(TYPED in notes, "the typed note is backed up")
    check(sum(n.startswith("good note ") for n in notes) == 100, "every good note is backed up")
    check(not [n for n in notes if n.startswith("bad note ")], "no note of an email it can't hold is in it")


def road_store_past_backup_limits(desktop):
    """A store with more records of one kind than a backup holds: the launch's automatic
    backup says so at once, naming the kind and the limit, reads nothing and writes nothing,
    and quitting does not wait for it."""
    folder = first_backed_up_launch(desktop)

    # 200,001 viewed emails, one past what a backup section holds.
    connection = sqlite3.connect(desktop.database, timeout=10)
    try:
        connection.execute(
            "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 200000) "
            "INSERT INTO email_references (id, account_key, message_id, identity_method, created_at, updated_at) "
            "SELECT printf('00000000-0000-4000-8000-%012d', i), 'acct', 'viewed-' || i || '@example.com', "
            "'rfc_message_id', 0, 0 FROM n")
        connection.execute(
            "INSERT INTO email_views (email_reference_id, viewed_at) SELECT id, 0 FROM email_references "
            "WHERE message_id LIKE 'viewed-%'")
        connection.commit()
    finally:
        connection.close()

    app = desktop.start_app()
    app.wait_window("Vantel")
    key_press(desktop, app, ["ctrl+alt+b"], "Vantel")
    app.wait_window("Backup & Export")
    app.wait_text("Vantel could not create an automatic backup. Vantel keeps more viewed emails than one backup "
                  "can hold (at most 200,000 of each kind). Your notes are unchanged; to keep a copy of them, quit "
                  "Vantel and copy its notes database file.", timeout=60)
    check(len(automatic_backups(folder)) == 1, "the refused backup left no file")
    desktop.screenshot("realapp-store-past-backup-limits")
    status, took = app.terminate(timeout=10)
    check(status == 0, f"vantel exited with {status}")
    print(f"quit {took:.2f} s after SIGTERM with 200,001 viewed emails")


def seed_large_store(desktop, emails):
    """`emails` emails, the newest last (bulk-N is N minutes after the first), every one from
    one sender, the first pinned; a company Bulkworks holding every 10,000th, the tag Bulk on every 1,000th, the
    tag Many on every 100th, and the list Later on every 500th (the first 100 of those), as a store grown over
    years holds them."""
    connection = sqlite3.connect(desktop.database, timeout=10)
    uuid = "printf('00000000-0000-4000-8000-%012d', {})"
    try:
        connection.executescript(
            f"""
            BEGIN;
            WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < {emails - 1})
            INSERT INTO email_references (id, account_key, message_id, identity_method, created_at, updated_at)
            SELECT {uuid.format('i')}, 'acct', 'bulk-' || i || '@example.com', 'rfc_message_id', 0, 0 FROM n;
            INSERT INTO email_labels (email_reference_id, title, sender_key, mail_date, updated_at)
            SELECT id, 'Bulk email ' || substr(message_id, 6, instr(message_id, '@') - 6), printf('%064d', 7),
                   1700000000000 + 60000 * CAST(substr(message_id, 6, instr(message_id, '@') - 6) AS INTEGER), 0
            FROM email_references WHERE message_id LIKE 'bulk-%';
            INSERT INTO email_pins (email_reference_id, pinned_at)
            SELECT id, 1700000000000 FROM email_references WHERE message_id = 'bulk-0@example.com';
            INSERT INTO threads (id, name, company_key, domain, created_at, updated_at)
            VALUES ('10000000-0000-4000-8000-000000000001', 'Bulkworks', 'bulkworks.example', 'bulkworks.example', 0, 0);
            INSERT INTO thread_items (email_reference_id, thread_id, source, added_at)
            SELECT id, '10000000-0000-4000-8000-000000000001', 'auto', 0 FROM email_references
            WHERE message_id LIKE 'bulk-%' AND CAST(substr(message_id, 6, instr(message_id, '@') - 6) AS INTEGER) % 10000 = 0;
            INSERT INTO tags (id, name, name_key, created_at, updated_at)
            VALUES ('20000000-0000-4000-8000-000000000001', 'Bulk', 'bulk', 0, 0);
            INSERT INTO email_tags (email_reference_id, tag_id, added_at)
            SELECT id, '20000000-0000-4000-8000-000000000001', 0 FROM email_references
            WHERE message_id LIKE 'bulk-%' AND CAST(substr(message_id, 6, instr(message_id, '@') - 6) AS INTEGER) % 1000 = 0;
            INSERT INTO tags (id, name, name_key, created_at, updated_at)
            VALUES ('20000000-0000-4000-8000-000000000002', 'Many', 'many', 0, 0);
            INSERT INTO email_tags (email_reference_id, tag_id, added_at)
            SELECT id, '20000000-0000-4000-8000-000000000002', 0 FROM email_references
            WHERE message_id LIKE 'bulk-%' AND CAST(substr(message_id, 6, instr(message_id, '@') - 6) AS INTEGER) % 100 = 0;
            INSERT INTO chains (id, name, name_key, created_at, updated_at)
            VALUES ('30000000-0000-4000-8000-000000000001', 'Later', 'later', 0, 0);
            INSERT INTO chain_items (chain_id, email_reference_id, added_at, sort_key)
            SELECT '30000000-0000-4000-8000-000000000001', id, 0,
                   CAST(substr(message_id, 6, instr(message_id, '@') - 6) AS INTEGER) FROM email_references
            WHERE message_id LIKE 'bulk-%' AND CAST(substr(message_id, 6, instr(message_id, '@') - 6) AS INTEGER) % 500 = 0
              AND CAST(substr(message_id, 6, instr(message_id, '@') - 6) AS INTEGER) < 50000;
            COMMIT;
            """)
    finally:
        connection.close()


def road_home_large_store(desktop):
    """A store of 100,000 emails: Home opens on Today, and the sidebar's company, tag and list
    each open their page with their own emails, the oldest first (the company's 10, the tag's
    100, the list's 100), and again when opened once more; Show Sender… on a row shows its
    sender's newest 100 of 100,000."""
    folder = first_backed_up_launch(desktop)
    seed_large_store(desktop, 100_000)
    app = desktop.start_app()
    app.wait_window("Vantel", timeout=40)
    # The launch backs the grown store up and then asks again for the key to be saved; the
    # user answers before going on, so the question never takes a click meant for Home.
    wait_until(lambda: len(automatic_backups(folder)) >= 2, 180, "the launch's automatic backup")
    app.press("I Saved the Recovery Key", timeout=30)
    click_named(app, "Home", timeout=30)
    app.wait_window("Today", timeout=60)

    def home_window():
        for window in app.showing_windows():
            if window.name != "Vantel":
                return window
        return None

    def sidebar_row(name):
        for role in ("table cell", "list item", "tree item"):
            for node in app.find(name=name, role=role, root=home_window()):
                return node
        return None

    def rows_reading(prefix):
        return [n.name for n in app.find(role="list item", root=home_window()) if (n.name or "").find(prefix) >= 0]

    def shows(*subjects):
        # Each subject on a row of its own (so "Bulk email 1000" is not "Bulk email 10000").
        shown = rows_reading("Bulk email")
        return all(any(re.search(re.escape(subject) + r"\b", name) for name in shown) for subject in subjects)

    # The oldest first on both pages: the tag's every 1,000th email, the list's every 500th.
    for place, second in (("Bulk", "Bulk email 1000"), ("Later", "Bulk email 500")):
        app.click_into(wait_until(lambda: sidebar_row(place), 30, f'"{place}" in the sidebar'))
        app.wait_window(place, timeout=60)
        wait_until(lambda: "100 emails" in app.texts(), 60, f'"100 emails" under {place}')
        wait_until(lambda: shows("Bulk email 0", second), 60, f'the rows "Bulk email 0" and "{second}" on {place}')
        check(not shows("Bulk email 1"), f"only the emails of {place}: {rows_reading('Bulk email')}")
        desktop.screenshot(f"realapp-home-large-store-{place.lower()}")

    # A tag of more emails than a page: its first emails, then, at the end of the list, the
    # rest as they are read.
    app.click_into(wait_until(lambda: sidebar_row("Many"), 30, '"Many" in the sidebar'))
    app.wait_window("Many", timeout=60)
    wait_until(lambda: shows("Bulk email 0", "Bulk email 100"), 60, 'the first rows of "Many"')
    check(not shows("Bulk email 99900"), "the last of the tag's 1,000 emails is not read with its first page")
    app.click_into(wait_until(lambda: next((n for n in app.find(role="list item", root=home_window())
                                            if re.search(r"Bulk email 100\b", n.name or "")), None), 30,
                              'the row "Bulk email 100"'))
    deadline = time.time() + 60
    while time.time() < deadline and not shows("Bulk email 99900"):
        desktop.run(["xdotool", "key", "End"])
        time.sleep(1)
    check(shows("Bulk email 99900"), 'the row "Bulk email 99900" at the end of "Many"')
    desktop.screenshot("realapp-home-large-store-many")

    app.click_into(wait_until(lambda: next((n for n in app.find(role="push button", root=home_window())
                                            if (n.name or "").startswith("Companies")), None), 30,
                              'the "Companies" tile'))
    app.wait_window("Companies", timeout=60)
    company = wait_until(lambda: next((n for n in app.find(role="list item", root=home_window())
                                       if (n.name or "").startswith("Bulkworks")), None), 60, 'the row "Bulkworks"')
    check("10 emails" in company.name, f"the company row reads its count: {company.name!r}")
    app.click_into(company)
    app.wait_window("Bulkworks", timeout=60)
    wait_until(lambda: shows("Bulk email 0", "Bulk email 10000"), 60, "the first emails in the timeline of Bulkworks")
    desktop.screenshot("realapp-home-large-store-company")
    # Back to the pages read before, nothing written since: each shows its own emails again,
    # not those of the page shown last.
    for place, second, other in (("Bulk", "Bulk email 1000", "Bulk email 500"),
                                 ("Later", "Bulk email 500", "Bulk email 50000")):
        app.click_into(wait_until(lambda: sidebar_row(place), 30, f'"{place}" in the sidebar'))
        app.wait_window(place, timeout=60)
        wait_until(lambda: shows("Bulk email 0", second) and not shows(other), 60,
                   f'the rows of {place} again: "{second}" and not "{other}"')
    # Show Sender… from the pinned row's menu: every email of the store is from one sender.
    app.click_into(wait_until(lambda: next((n for n in app.find(role="push button", root=home_window())
                                            if (n.name or "").startswith("Pinned")), None), 30,
                              'the "Pinned" tile'))
    app.wait_window("Pinned", timeout=60)
    app.click_into(wait_until(lambda: next((n for n in app.find(role="list item", root=home_window())
                                            if re.search(r"Bulk email 0\b", n.name or "")), None), 30,
                              'the row "Bulk email 0"'))
    # The menu's items are not in the accessibility tree: walked with the keyboard from its
    # end (Open in …, then Show Sender…), and opened again if a busy machine missed the keys.
    for _ in range(3):
        desktop.run(["xdotool", "key", "Menu"])
        time.sleep(1)
        desktop.run(["xdotool", "key", "--delay", "150", "Up", "Up", "Return"])
        deadline = time.time() + 20
        while time.time() < deadline and not app.find(name="About this sender"):
            time.sleep(0.3)
        if app.find(name="About this sender"):
            break
        desktop.run(["xdotool", "key", "Escape"])

    def their_emails():
        return [n.name for n in app.find(role="push button") if (n.name or "").startswith("Bulk email")]

    wait_until(lambda: app.find(name="About this sender"), 30, "the sender's page")
    shown = wait_until(lambda: their_emails() or None, 60, "the sender's emails")
    check(re.search(r"Bulk email 99999\b", shown[0]) and len(shown) <= 100
          and not any(re.search(r"Bulk email 99899\b", name) for name in shown),
          f"the sender's newest 100, the newest first: {shown[:2]} … {len(shown)} shown")
    desktop.screenshot("realapp-home-large-store-sender")
    app.press("Done")
    wait_until(lambda: not app.find(name="About this sender"), 10, "the sender's page closed")
    # Home's reads leave none of the store's pages in Vantel's own memory: the file is read
    # through the cache, not mapped (a mapping keeps each page read resident).
    wait_until(lambda: mapped_kilobytes(app.process.pid, desktop.database) < 4096, 60,
               "no mapped pages of the store after Home's reads")
    status, _ = app.terminate(timeout=10)
    check(status == 0, f"vantel exited with {status}")


def mapped_kilobytes(pid, path):
    """The resident kilobytes of `path` that process `pid` maps."""
    target = os.path.realpath(path)
    resident, inside = 0, False
    with open(f"/proc/{pid}/smaps", encoding="utf-8", errors="replace") as smaps:
        for line in smaps:
            fields = line.split()
            if fields and "-" in fields[0] and len(fields) >= 5:
                inside = " ".join(fields[5:]) == target
            elif inside and fields[:1] == ["Rss:"]:
                resident += int(fields[1])
    return resident


def road_home_search_large_store(desktop):
    """A store of 100,000 emails searches through a cache file beside the store: a word typed
    into Home's search field shows "Searching for ..." until the emails are found and never that
    nothing matches, not even for the moment a screen reader hears; after another program
    renames an email while Vantel is closed, the next launch finds it by its new title. A second
    text typed right after the first answer is answered too, each with its own email's row."""
    folder = first_backed_up_launch(desktop)
    seed_large_store(desktop, 100_000)
    cache = desktop.database + ".search-cache"
    # The search's own sentence (a page's empty list says "No emails match." alone), and the
    # list named for the answer, which comes after anything said before it.
    no_match = "No emails match \u201c"
    watch = desktop.hear(no_match, "1 email")

    def search_for(app, query, found, subject):
        home = wait_until(lambda: next((w for w in app.showing_windows() if w.name != "Vantel"), None), 30,
                          "the Home window")

        def shows_row():
            # The subject on a row of its own (so "Bulk email 1234" is not "Bulk email 12345").
            return any(re.search(re.escape(subject) + r"\b", n.name or "")
                       for n in app.find(role="list item", root=home))
        field = wait_until(lambda: (app.find(name="Search emails", root=home) or [None])[0], 30,
                           'the field "Search emails"')
        desktop.run(["xdotool", "mousemove", "5", "5"])
        app.click_into(field)
        desktop.run(["xdotool", "key", "ctrl+a", "BackSpace"])
        answers = watch.heard().count(found)
        desktop.run(["xdotool", "type", "--delay", "30", query], timeout=30)
        app.wait_window("Search", timeout=30)

        def answered():
            shown = app.texts()
            check(not any(no_match in text for text in shown), f'"{query}" said nothing matched: {shown}')
            return app.find(name=found, role="list") and shows_row()
        wait_until(answered, 180, f'"{query}" finding {found}, the row "{subject}"')
        heard = wait_until(lambda: watch.heard() if watch.heard().count(found) > answers else None, loaded(30),
                           f'the list named "{found}" heard')
        said = [name for name in heard if no_match in name]
        check(not said, f'"{query}" was heard saying nothing matched: {said}')

    app = desktop.start_app()
    app.wait_window("Vantel", timeout=40)
    # The launch backs the grown store up and then asks again for the key to be saved.
    wait_until(lambda: len(automatic_backups(folder)) >= 2, 180, "the launch's automatic backup")
    app.press("I Saved the Recovery Key", timeout=30)
    click_named(app, "Home", timeout=30)
    app.wait_window("Today", timeout=60)
    search_for(app, "email 99999", "1 email", "Bulk email 99999")
    # At once another text: Home may still be reading the rest of its pages after the first.
    search_for(app, "email 12345", "1 email", "Bulk email 12345")
    desktop.screenshot("realapp-home-search-large-store")
    # The answers may come from the store while the cache is still being built beside it.
    wait_until(lambda: os.path.exists(cache), 180, "the search cache beside the store")
    status, _ = app.terminate(timeout=10)
    check(status == 0, f"vantel exited with {status}")

    connection = sqlite3.connect(desktop.database, timeout=10)
    try:
        connection.execute("UPDATE email_labels SET title = 'Bulk email wombat' "
                           "WHERE email_reference_id = '00000000-0000-4000-8000-000000012345'")
        connection.commit()
    finally:
        connection.close()
    app = desktop.start_app()
    app.wait_window("Vantel", timeout=40)
    click_named(app, "Home", timeout=30)
    app.wait_window("Today", timeout=60)
    search_for(app, "WOMBAT", "1 email", "Bulk email wombat")
    status, _ = app.terminate(timeout=10)
    check(status == 0, f"vantel exited with {status}")


def road_home_search_while_cache_builds(desktop):
    """A store of 100,000 emails without its search cache (as after a restore, or one copied
    from another computer): the launch builds the cache, and a word typed into Home's search
    while that build still runs shows its newest emails without waiting for it, under the
    whole answer's count; a rare one is answered too. Once the cache is whole, the same word
    shows the same rows in the same order."""
    folder = first_backed_up_launch(desktop)
    seed_large_store(desktop, 100_000)
    cache = desktop.database + ".search-cache"
    part = cache + ".part"
    check(not os.path.exists(cache) and not os.path.exists(part), "a search cache before the store grew")
    app = desktop.start_app()
    app.wait_window("Vantel", timeout=40)
    # Home at once: the launch builds the cache from after Home's first load, beside its backup.
    # The key dialog that backup brings holds the note window's clicks until it is answered.
    saved = []

    def home_opened():
        if not saved and app.find(name="I Saved the Recovery Key"):
            app.press("I Saved the Recovery Key", timeout=10)
            saved.append(True)
        if not any(w.name == "Today" for w in app.showing_windows()):
            click_named(app, "Home", timeout=10)
        try:
            app.wait_window("Today", timeout=5)
            return True
        except Exception:
            return False
    wait_until(home_opened, 120, "the Home window")
    home = wait_until(lambda: next((w for w in app.showing_windows() if w.name not in ("Vantel", None)), None),
                      30, "the Home window")
    field = wait_until(lambda: (app.find(name="Search emails", root=home) or [None])[0], 30,
                       'the field "Search emails"')

    def search(text, count, first):
        """The names of the first rows of the list the text's answer shows, once its first row
        is `first` (a list shows its emails oldest first)."""
        desktop.run(["xdotool", "mousemove", "5", "5"])
        app.click_into(field)
        desktop.run(["xdotool", "key", "ctrl+a", "BackSpace"])
        desktop.run(["xdotool", "type", "--delay", "30", text], timeout=30)

        def answered():
            for results in app.find(name=count, role="list", root=home):
                names = [results.getChildAtIndex(i).name or "" for i in range(min(results.childCount, 8))]
                if any(re.search(re.escape(first) + r"\b", name) for name in names):
                    return names
            return None
        return wait_until(answered, 180, f'"{text}" finding {count}, the first row "{first}"')

    # The launch's build runs from after Home's first load; the search is typed while it does.
    wait_until(lambda: os.path.exists(part), 120, "the launch building the search cache")
    during = search("bulk email", "200 emails", "Bulk email 99800")
    check(os.path.exists(part) and not os.path.exists(cache),
          "the search cache was whole before the search answered: the store is too small to show it")
    # The launch backs the grown store up and then asks again for the key to be saved.
    wait_until(lambda: len(automatic_backups(folder)) >= 2, 180, "the launch's automatic backup")
    if not saved:
        app.press("I Saved the Recovery Key", timeout=60)
    search("email 12345", "1 email", "Bulk email 12345")
    wait_until(lambda: os.path.exists(cache) and not os.path.exists(part), 600, "the search cache built")
    after = search("bulk email", "200 emails", "Bulk email 99800")
    check(after == during, f"the rows while the cache was built {during} are not the whole cache's {after}")
    desktop.screenshot("realapp-home-search-while-cache-builds")
    status, _ = app.terminate(timeout=10)
    check(status == 0, f"vantel exited with {status}")


def road_search_after_a_save(desktop):
    """Home's search reads on a connection of its own: a word typed into the note is found by
    Home's search once saved, and a second word, searched for right after its save while
    Home reads again for it, is found too, each with the email's row."""
    app = desktop.start_app()
    app.wait_window("Vantel")
    desktop.mailsim("select", ROW_ID)
    app.wait_text(SUBJECT, timeout=25)
    click_named(app, "Home", timeout=30)
    app.wait_window("Today", timeout=60)
    home = wait_until(lambda: next((w for w in app.showing_windows() if w.name != "Vantel"), None), 30,
                      "the Home window")

    def save(word):
        note = editor_of(app)
        app.click_into(note)
        desktop.run(["xdotool", "key", "ctrl+End"])
        app.type(" " + word)
        wait_until(lambda: word in (desktop.note_for(MESSAGE_ID) or ""), loaded(10), f'"{word}" saved')

    def search_for(word):
        field = wait_until(lambda: (app.find(name="Search emails", root=home) or [None])[0], 30,
                           'the field "Search emails"')
        app.click_into(field)
        desktop.run(["xdotool", "key", "ctrl+a", "BackSpace"])
        # The previous word's answer gone, and this word in the field: only its answer counts.
        wait_until(lambda: field.queryText().getText(0, -1) == "" and not app.find(name="1 email", role="list"),
                   loaded(10), "the search field and its answer cleared")
        desktop.run(["xdotool", "type", "--delay", "30", word], timeout=30)
        wait_until(lambda: field.queryText().getText(0, -1) == word, loaded(10), f'"{word}" in the search field')
        app.wait_window("Search", timeout=30)

        def found():
            rows = [n.name or "" for n in app.find(role="list item", root=home)]
            return app.find(name="1 email", role="list") and any(SUBJECT in name for name in rows)
        wait_until(found, loaded(20), f'"{word}" finding the email "{SUBJECT}"')

    save("wombatfolder")
    search_for("wombatfolder")
    # The save starts Home's reading again; the search typed right after it is answered.
    save("quokkaledger")
    search_for("quokkaledger")
    desktop.screenshot("realapp-search-after-a-save")
    status, _ = app.terminate(timeout=10)
    check(status == 0, f"vantel exited with {status}")


def road_sheets_on_a_laptop_screen(desktop):
    """On a 1366×768 screen, with the note window at the screen's right as it stands beside
    the mail client: the recovery key's sheet over it, the Details popover on screen, the
    restore sheet at its largest (Replace, with everything that changes shown) with its title
    bar and buttons on screen, and "Members of Design" over Settings, not at the corner."""
    width, height = 1366, 768

    def x_frame(title):
        """The window's client area and the top of its frame (the title bar) on the X screen."""
        window = wait_until(lambda: (app.x_windows(title) or [None])[-1], 10, f'the X window "{title}"')
        text = desktop.run(["xdotool", "getwindowgeometry", "--shell", str(window)]).stdout
        values = dict(line.split("=", 1) for line in text.split() if "=" in line)
        return int(values["X"]), int(values["Y"]), int(values["WIDTH"]), int(values["HEIGHT"])

    def on_screen(title, over=None):
        def placed():
            x, y, w, h = x_frame(title)
            if not (x >= 0 and y >= 10 and x + w <= width + 2 and y + h <= height + 2):
                return None
            if over is not None:
                ox, _, ow, _ = x_frame(over)
                if abs((x + w // 2) - (ox + ow // 2)) > 24 and 0 < x and x + w < width:
                    return None  # neither centred over its window nor held at a screen edge
            return x, y, w, h
        return wait_until(placed, 10, f'"{title}" on the screen' + (f' over "{over}"' if over else "") +
                          f"; it is at {x_frame(title)}")

    values = dict(SETUP_DONE)
    server = StandInTeams(desktop)
    try:
        values["tobrenz.teams.baseURL"] = {"type": "string", "value": server.url}
        values["tobrenz.pref.advancedOrganising"] = {"type": "bool", "value": True}
        desktop.seed_defaults(values)
        desktop.forget_recovery_key()
        folder = os.path.join(desktop.env["XDG_DATA_HOME"], "Vantel", "Backups")
        app = server.start_app()
        app.wait_window("Vantel")
        note = wait_until(lambda: (app.x_windows("Vantel") or [None])[-1], 10, "the note window")
        app.wait_text("Save your recovery key", timeout=30)
        # The note window moved to the screen's right, where it stands beside the mail
        # client, once its sheet is up: the sheet goes with it.
        desktop.run(["xdotool", "windowmove", str(note), str(width - 480), "0"], check=False)
        wait_until(lambda: x_frame("Vantel")[0] > width - 520, 10, "the note window at the right")
        on_screen("Save your recovery key", over="Vantel")
        desktop.screenshot("realapp-laptop-recovery-key")
        card = wait_until(lambda: (app.find(name="Recovery key") or [None])[0], 20, "the disclosed recovery key")
        groups = card.description.split(", ")
        app.press("I Saved the Recovery Key")
        automatic = wait_until(lambda: automatic_backups(folder), 60, "the first automatic backup")

        # The Details popover of a note with tags, from the note window at the right.
        desktop.mailsim("select", ROW_ID)
        app.wait_text(SUBJECT, timeout=25)
        details = wait_until(lambda: (app.find(name="Details", role="push button") or [None])[0], 15,
                             'the chip "Details"')
        app.click_into(details)

        def popover():
            import pyatspi
            for node in app.find(name="Details"):
                if node.getRoleName() != "push button":
                    x, y, w, h = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
                    if w > 0 and h > 0:
                        return x, y, w, h
            return None

        x, y, w, h = wait_until(popover, 10, "the Details popover")
        check(x >= 0 and x + w <= width and y + h <= height, f"the Details popover at {(x, y, w, h)} leaves the screen")
        desktop.screenshot("realapp-laptop-details-popover")
        desktop.run(["xdotool", "key", "Escape"])

        # The restore sheet at its largest.
        key_press(desktop, app, ["ctrl+alt+b"], "Vantel")
        app.wait_window("Backup & Export")
        app.press("Restore…", window="Backup & Export")
        choose_in_panel(desktop, app, "Choose a Vantel Backup", automatic[0])
        app.wait_window("Restore from Backup")
        fill(desktop, app, "Passphrase or recovery key", "-".join(groups))
        desktop.run(["xdotool", "key", "Return"])
        app.wait_window("Restore this backup?", timeout=60)
        app.press("Replace All My Notes", role="radio button")
        click_named(app, "Everything that changes")
        time.sleep(0.5)
        on_screen("Restore this backup?", over="Backup & Export")
        wait_until(lambda: app.find(name="Restore", role="push button"), 10, 'the sheet\'s "Restore"')
        desktop.screenshot("realapp-laptop-restore-largest")
        app.press("Cancel", window="Restore this backup?")
        wait_until(lambda: not any(w.name == "Restore this backup?" for w in app.showing_windows()), 10,
                   "the restore sheet closed")
        app.close_window("Backup & Export")

        # Members of a new team, over Settings.
        open_teams_page(desktop, app)
        type_into(app, "Email", "ann@example.com")
        press_when_enabled(app, "Send Code")
        app.wait_text("Sent to ann@example.com. It works for 10 minutes.", timeout=20)
        code = server.code("ann@example.com")
        wait_until(lambda: has_keyboard(app, "Code", "text"), 10, "the Code field with the keyboard")
        desktop.run(["xdotool", "type", "--delay", "30", code], timeout=30)
        press_when_enabled(app, "Sign In")
        app.wait_text("No teams yet", timeout=20)
        app.press("New Team…")
        app.wait_window("New team", timeout=10)
        type_into(app, "Team name", "Design")
        app.press("Create", window="New team")
        app.wait_text("Your team's recovery key", timeout=20)
        app.press("I've Saved It")
        wait_until(lambda: app.find(name="Design", role="label"), 15, 'the row "Design"')
        app.press("Members of Design")
        app.wait_text("Recent activity", timeout=20)
        on_screen("Members of Design", over="Settings")
        time.sleep(0.5)
        desktop.screenshot("realapp-laptop-members")
        app.press("Done")
        status, _ = app.terminate()
        check(status == 0, f"vantel exited with {status}")
    finally:
        server.close()


road_sheets_on_a_laptop_screen.screen = "1366x768"


def road_backup_window(desktop):
    """Ctrl+Alt+B opens "Backup & Export": Back Up Now with a passphrase writes a sealed file and
    the last manual backup; after more typing, Restore of that file refuses a wrong passphrase,
    takes the right one and merges, and the note window reloads; the first automatic backup
    opens with the recovery key the note window disclosed, typed as a person types it; a sealed
    file changed after it was chosen is refused as such; and replacing with an older-format
    backup warns what it would remove and asks once more."""
    desktop.forget_recovery_key()
    folder = os.path.join(desktop.env["XDG_DATA_HOME"], "Vantel", "Backups")
    app = desktop.start_app()
    app.wait_window("Vantel")
    automatic = wait_until(lambda: automatic_backups(folder), 60, "the first automatic backup")
    card = wait_until(lambda: (app.find(name="Recovery key") or [None])[0], 20, "the disclosed recovery key")
    groups = card.description.split(", ")
    check(len(groups) == 13 and all(1 <= len(g) <= 4 for g in groups), f"the key card reads {len(groups)} groups")
    desktop.screenshot("realapp-backup-recovery-key")
    app.press("I Saved the Recovery Key")
    type_the_first_note(desktop, app)

    key_press(desktop, app, ["ctrl+alt+b"], "Vantel")
    app.wait_window("Backup & Export")
    app.wait_text("No manual backup yet")
    desktop.screenshot("realapp-backup-window")

    # Back Up Now with a passphrase.
    app.press("Back Up Now…")
    app.wait_window("Back Up Now")
    app.press("Encrypted with a passphrase", role="radio button")
    fill(desktop, app, "Passphrase", PASSPHRASE)
    fill(desktop, app, "Confirm passphrase", PASSPHRASE)
    app.press("I understand this backup cannot be opened without the passphrase", role="check box")
    time.sleep(0.3)
    desktop.screenshot("realapp-backup-export-sheet")
    app.press("Export…")
    sealed = os.path.join(desktop.root, "Manual-Backup.tobrenzbackup")
    choose_in_panel(desktop, app, "Export Backup with a Passphrase", sealed)
    wait_until(lambda: os.path.exists(sealed), 60, "the sealed backup written")
    app.wait_text("Backup exported with a passphrase", timeout=60)
    app.wait_text("1 note saved to Manual-Backup.tobrenzbackup.")
    app.wait_text("Last manual backup: ")
    with open(sealed, "rb") as file:
        check(file.read(8) == b"TBRZSENC", "the manual backup is sealed")
    check(os.stat(sealed).st_mode & 0o777 == 0o600, "the manual backup is the owner's alone")
    with open(os.path.join(desktop.env["XDG_CONFIG_HOME"], "Vantel", "defaults.json"), encoding="utf-8") as file:
        stored = json.load(file)["values"].get("tobrenz.pref.backup.lastExport")
    check(stored is not None and stored.get("type") == "double", f"the last manual backup stored: {stored!r}")
    desktop.screenshot("realapp-backup-exported")

    # More typing after the backup: a merge keeps the newer note.
    app.click_into(editor_of(app))
    desktop.run(["xdotool", "key", "End"])
    app.type(" and the notes")
    wait_until(lambda: desktop.note_for(MESSAGE_ID) == TYPED + " and the notes", 10, "the longer note saved")

    app.press("Restore…", window="Backup & Export")
    choose_in_panel(desktop, app, "Choose a Vantel Backup", sealed)
    app.wait_window("Restore from Backup")
    fill(desktop, app, "Passphrase or recovery key", "not the passphrase")
    desktop.run(["xdotool", "key", "Return"])
    app.wait_text("The passphrase is wrong, or the start of the file is damaged.", timeout=60)
    desktop.screenshot("realapp-backup-unlock-wrong")
    fill(desktop, app, "Passphrase or recovery key", PASSPHRASE)
    desktop.run(["xdotool", "key", "Return"])
    app.wait_window("Restore this backup?", timeout=60)
    app.wait_text("Verified")
    desktop.screenshot("realapp-backup-restore-choice")
    app.press("Restore", window="Restore this backup?")
    app.wait_text("Backup restored", timeout=60)
    app.wait_text("kept because yours was newer")
    app.wait_text("That copy is not encrypted, so anyone who can open it can read those notes.")
    desktop.screenshot("realapp-backup-restored")
    safety = os.path.join(os.path.dirname(desktop.database), "Backups", "pre-restore-*.sqlite")
    copies = glob.glob(safety)
    check(len(copies) == 1, f"one safety copy beside the database: {copies}")
    # Named by the local date and time it was made, as the summary tells the user.
    name = os.path.basename(copies[0])
    stamp = re.fullmatch(r"pre-restore-(\d{4}-\d{2}-\d{2}-\d{2}\.\d{2}\.\d{2})\.sqlite", name)
    check(stamp is not None, f"the safety copy is named {name}")
    made = time.mktime(time.strptime(stamp.group(1), "%Y-%m-%d-%H.%M.%S"))
    check(abs(time.time() - made) < 600, f"the safety copy's name says {stamp.group(1)}, not about now")
    check(any(("Backups, " + name + ".") in t for t in app.texts()), f"the summary does not name {name}")
    check(desktop.note_for(MESSAGE_ID) == TYPED + " and the notes", "the newer note kept")
    app.wait_text(TYPED + " and the notes")  # the note window shows it again after the reload

    # The automatic backup opens with the disclosed key, typed in lower case with spaces.
    app.press("Restore…", window="Backup & Export")
    choose_in_panel(desktop, app, "Choose a Vantel Backup", automatic[0])
    app.wait_window("Restore from Backup")
    fill(desktop, app, "Passphrase or recovery key", " ".join(groups).lower())
    desktop.run(["xdotool", "key", "Return"])
    app.wait_window("Restore this backup?", timeout=60)
    app.wait_text("Encrypted, Yes")
    app.press("Cancel", window="Restore this backup?")
    wait_until(lambda: not any(w.name == "Restore this backup?" for w in app.showing_windows()), 10,
               "the restore choice closed")

    # A file that grew after it was chosen is refused as changed, and nothing is restored.
    app.press("Restore…", window="Backup & Export")
    choose_in_panel(desktop, app, "Choose a Vantel Backup", sealed)
    app.wait_window("Restore from Backup")
    with open(sealed, "ab") as file:
        file.write(b"\n")
    fill(desktop, app, "Passphrase or recovery key", PASSPHRASE)
    desktop.run(["xdotool", "key", "Return"])
    app.wait_text("The file was changed, moved or removed after it was chosen. Choose it again. Your notes were "
                  "not changed.", timeout=60)
    app.wait_text("This file was not restored")
    wait_until(lambda: not any(w.name == "Restore from Backup" for w in app.showing_windows()), 10,
               "the unlock sheet closed")

    # Replacing with an older format warns and asks once more; Cancel restores nothing.
    older = os.path.join(desktop.root, "Older-Backup.json")
    shutil.copy(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "Fixtures", "Backup",
                             "format3-backup.json"), older)
    app.press("Restore…", window="Backup & Export")
    choose_in_panel(desktop, app, "Choose a Vantel Backup", older)
    app.wait_window("Restore this backup?", timeout=30)
    app.press("Replace All My Notes", role="radio button")
    app.wait_text("Replacing also removes what this backup cannot bring back: ")
    app.wait_text("Deletes your current notes and uses the backup's notes instead.")
    desktop.screenshot("realapp-backup-replace-warning")
    app.press("Restore", window="Restore this backup?")
    app.wait_window("Replace all your notes?")
    desktop.screenshot("realapp-backup-replace-confirm")
    app.press("Cancel", window="Replace all your notes?")
    app.press("Cancel", window="Restore this backup?")
    wait_until(lambda: not any(w.name == "Restore this backup?" for w in app.showing_windows()), 10,
               "the restore choice closed")
    check(desktop.note_for(MESSAGE_ID) == TYPED + " and the notes", "nothing was replaced")
    check(len(glob.glob(safety)) == 1, "no second safety copy")
    status, _ = app.terminate()
    check(status == 0, f"vantel exited with {status}")


def store_made_at_launch(desktop):
    """Vantel launched until its notes database is there, then quit."""
    app = desktop.start_app()
    app.wait_window("Vantel")
    wait_until(lambda: query(desktop.database, "SELECT COUNT(*) FROM email_references") is not None, 20,
               "the notes database")
    status, _ = app.terminate()
    check(status == 0, f"vantel exited with {status}")


def export_text_files(desktop, app):
    """Backup & Export > Export as Text Files… into a new folder of the desktop's; the one
    "Vantel Notes" folder it wrote."""
    key_press(desktop, app, ["ctrl+alt+b"], "Vantel")
    app.wait_window("Backup & Export")
    app.press("Export as Text Files…")
    destination = os.path.join(desktop.root, "exports")
    os.makedirs(destination)
    choose_in_panel(desktop, app, "Export as Text Files", destination)
    app.wait_text("Notes exported", timeout=30)
    folders = glob.glob(os.path.join(destination, "Vantel Notes *"))
    check(len(folders) == 1, f"one export folder: {folders}")
    return folders[0]


def road_markdown(desktop):
    """Typing inside a line of Markdown puts each key where the caret is. Export as Text Files…
    writes the notes as Markdown files in a new "Vantel Notes" folder, each naming its email;
    one file, given first the message_id of another email that has a note, comes back through
    File > Import Markdown Notes… under that email's note, and the summary says so."""
    app = desktop.start_app()
    app.wait_window("Vantel")
    desktop.mailsim("select", OTHER_ROW_ID)
    app.wait_text(OTHER_SUBJECT, timeout=25)
    app.click_into(editor_of(app))
    # Markup, then an edit inside the line with the arrow keys: each key lands where the caret is.
    app.type("First **call** went `well`")
    desktop.run(["xdotool", "key", "--delay", "30"] + ["Left"] * 12)
    app.type(" reallyx")
    desktop.run(["xdotool", "key", "BackSpace"])
    other_text = "First **call** really went `well`"
    wait_until(lambda: desktop.note_for(OTHER_MESSAGE_ID) == other_text, 10, "the other note saved")
    desktop.mailsim("select", ROW_ID)
    app.wait_text(SUBJECT, timeout=25)
    click_without_sync(desktop, editor_of(app))  # the pointer is there already
    app.type(TYPED)
    wait_until(lambda: desktop.note_for(MESSAGE_ID) == TYPED, 10, f'"{TYPED}" saved')

    folders = [export_text_files(desktop, app)]
    desktop.screenshot("realapp-markdown-exported")
    files = sorted(glob.glob(os.path.join(folders[0], "*.md")))
    check(len(files) == 2, f"two note files: {files}")
    check(os.stat(folders[0]).st_mode & 0o777 == 0o700 and all(os.stat(f).st_mode & 0o777 == 0o600 for f in files),
          "the export is the owner's alone")
    texts = {}
    for name in files:
        with open(name, encoding="utf-8") as file:
            texts[name] = file.read()
    mine = next(name for name, text in texts.items() if text.endswith("\n\n" + TYPED + "\n"))
    check(f'message_id: "{MESSAGE_ID}"' in texts[mine], "the export names the note's email")

    imported = "Call the recruiter back"
    with open(mine, "w", encoding="utf-8") as file:
        file.write(texts[mine].replace("---\n", f"---\nmessage_id: <{OTHER_MESSAGE_ID}>\n", 1).replace(TYPED, imported))
    click_named(app, "File")
    click_named(app, "Import Markdown Notes…")
    choose_in_panel(desktop, app, "Import", mine)
    app.wait_text("Import finished", timeout=30)
    app.wait_text("0 notes imported, 1 added under existing notes.")
    desktop.screenshot("realapp-markdown-imported")
    app.press("OK")
    expected = other_text + "\n\n" + imported
    wait_until(lambda: desktop.note_for(OTHER_MESSAGE_ID) == expected, 10, "the imported text stored")
    desktop.mailsim("select", OTHER_ROW_ID)
    app.wait_text(OTHER_SUBJECT, timeout=25)
    wait_until(lambda: imported in (editor_of(app).queryText().getText(0, -1) or ""), 15,
               "the note window shows the imported text")
    desktop.screenshot("realapp-markdown-note")

    # An email on screen with no note yet: its file becomes its note, where the import named it
    # as an email Vantel hasn't seen.
    desktop.mailsim("select", "5201")
    wait_until(lambda: any("50% off" in text for text in app.texts()), 25, "the deal email in the note window")
    fresh = os.path.join(folders[0], "deal.md")
    with open(fresh, "w", encoding="utf-8") as file:
        file.write(texts[mine].replace("---\n", "---\nmessage_id: <deal-5201@shop.example>\n", 1)
                   .replace(TYPED, "Ask about the bundle"))
    click_named(app, "File")
    click_named(app, "Import Markdown Notes…")
    choose_in_panel(desktop, app, "Import", fresh)
    app.wait_text("Import finished", timeout=30)
    app.wait_text("1 note imported.")
    desktop.screenshot("realapp-markdown-imported-on-screen")
    check(not any("hasn't seen" in text for text in app.texts()), "the email on screen counts as seen")
    app.press("OK")
    wait_until(lambda: desktop.note_for("deal-5201@shop.example") == "Ask about the bundle", 10,
               "the on-screen email's note imported")
    status, _ = app.terminate()
    check(status == 0, f"vantel exited with {status}")


def road_markdown_round_trip(desktop):
    """Export as Text Files… of two notes, then File > Import Markdown Notes… of that folder into
    a fresh store that knows the two emails: each note comes back on its own email; importing
    the folder again adds nothing."""
    app = desktop.start_app()
    app.wait_window("Vantel")
    written = {OTHER_MESSAGE_ID: (OTHER_ROW_ID, OTHER_SUBJECT, "Ask about the second round"),
               MESSAGE_ID: (ROW_ID, SUBJECT, TYPED)}
    for message_id, (row, subject, text) in written.items():
        desktop.mailsim("select", row)
        app.wait_text(subject, timeout=25)
        click_without_sync(desktop, editor_of(app))
        app.type(text)
        wait_until(lambda: desktop.note_for(message_id) == text, 10, f'"{text}" saved')
    folders = [export_text_files(desktop, app)]
    known = query(desktop.database, "SELECT account_key, message_id FROM email_references")
    status, _ = app.terminate()
    check(status == 0, f"vantel exited with {status}")

    # A fresh store, on a new computer or after starting over, that has met both emails again.
    # Such a computer has none of this store's backups either (with them, the launch would
    # rightly ask after the missing notes file instead).
    for path in glob.glob(desktop.database + "*"):
        os.remove(path)
    shutil.rmtree(os.path.join(desktop.env["XDG_DATA_HOME"], "Vantel", "Backups"), ignore_errors=True)
    store_made_at_launch(desktop)
    check(query(desktop.database, "SELECT COUNT(*) FROM notes") == [(0,)], "the fresh store holds no notes")
    import uuid
    connection = sqlite3.connect(desktop.database, timeout=10)
    with connection:
        connection.executemany(
            "INSERT INTO email_references (id, account_key, message_id, identity_method, created_at, updated_at)"
            " VALUES (?, ?, ?, 'rfc_message_id', 1, 1)",
            [(str(uuid.uuid4()).upper(), account, message_id) for account, message_id in known])
    connection.close()

    app = desktop.start_app()
    app.wait_window("Vantel")
    for title, summary in (("Import finished", "2 notes imported."), ("Nothing was imported", "0 notes imported.")):
        click_named(app, "File")
        click_named(app, "Import Markdown Notes…")
        choose_in_panel(desktop, app, "Import", folders[0])
        app.wait_text(title, timeout=30)
        app.wait_text(summary)
        desktop.screenshot("realapp-markdown-round-trip")
        app.press("OK")
        for message_id, (_, _, text) in written.items():
            wait_until(lambda: desktop.note_for(message_id) == text, 10, f'"{text}" back on its own email')
    check(query(desktop.database, "SELECT COUNT(*) FROM notes") == [(2,)], "each note stored once")
    status, _ = app.terminate()
    check(status == 0, f"vantel exited with {status}")


def road_merge_after_renames(desktop):
    """Back Up Now, then a tracker, a list and a tag renamed from their rows in Home's sidebar,
    then Restore… of that backup, merged: one tracker, one list and one tag, each under its
    new name, none of them back a second time under its old one."""
    import uuid
    desktop.seed_defaults({**SETUP_DONE, "tobrenz.pref.advancedOrganising": {"type": "bool", "value": True}})
    store_made_at_launch(desktop)
    # What the user made on an earlier day: a tracker, a list and a tag of their own.
    connection = sqlite3.connect(desktop.database, timeout=10)
    with connection:
        connection.execute("INSERT INTO trackers (id, name, kind, sort_key, created_at) VALUES (?, 'Grants', 'custom',"
                           " (SELECT MAX(sort_key) + 1 FROM trackers), 1)", (str(uuid.uuid4()).upper(),))
        connection.execute("INSERT INTO chains (id, name, name_key, created_at, updated_at)"
                           " VALUES (?, 'Reading pile', 'reading pile', 1, 1)", (str(uuid.uuid4()).upper(),))
        connection.execute("INSERT INTO tags (id, name, name_key, created_at, updated_at)"
                           " VALUES (?, 'Later', 'later', 1, 1)", (str(uuid.uuid4()).upper(),))
    connection.close()
    counts = lambda: {table: query(desktop.database, f"SELECT COUNT(*) FROM {table}")[0][0]
                      for table in ("trackers", "chains", "tags")}
    before = counts()

    app = desktop.start_app()
    app.wait_window("Vantel")
    key_press(desktop, app, ["ctrl+alt+b"], "Vantel")
    app.wait_window("Backup & Export")
    app.press("Back Up Now…")
    app.wait_window("Back Up Now")
    app.press("Export…")
    backup = os.path.join(desktop.root, "Before-Renames.json")
    choose_in_panel(desktop, app, "Export Backup", backup)
    app.wait_text("Backup exported", timeout=60)

    click_named(app, "Home")
    app.wait_window("Today", timeout=20)
    renames = (("Grants", "Grant money", "Rename Tracker", "trackers"),
               ("Reading pile", "To read", "Rename list", "chains"),
               ("Later", "Someday", "Rename tag", "tags"))
    for old, new, title, table in renames:
        def renaming():
            for node in app.find(name=old):
                action = node.queryAction()
                names = [action.getName(i) for i in range(action.nActions)]
                if "Rename…" in names:
                    return action, names.index("Rename…")
            return None

        action, index = wait_until(renaming, 15, f'the sidebar row "{old}" with "Rename…"')
        action.doAction(index)
        app.wait_window(title, timeout=10)
        wait_until(lambda: active_title(desktop) == title, 10, f'"{title}" active')
        desktop.run(["xdotool", "key", "ctrl+a"])
        desktop.run(["xdotool", "type", "--delay", "30", new], timeout=30)
        desktop.run(["xdotool", "key", "Return"])
        wait_until(lambda: query(desktop.database, f"SELECT name FROM {table} WHERE name IN (?, ?)", (old, new))
                   == [(new,)], 10, f'"{old}" stored as "{new}"')

    app.press("Restore…", window="Backup & Export")
    choose_in_panel(desktop, app, "Choose a Vantel Backup", backup)
    app.wait_window("Restore this backup?", timeout=60)
    app.press("Restore", window="Restore this backup?")
    app.wait_text("Backup restored", timeout=60)
    desktop.screenshot("realapp-merge-after-renames")
    check(counts() == before, f"the merge added nothing again: {counts()} after, {before} before")
    for old, new, _, table in renames:
        rows = query(desktop.database, f"SELECT name FROM {table} WHERE name IN (?, ?)", (old, new))
        check(rows == [(new,)], f"{table}: {rows}, one record under its new name")
    status, _ = app.terminate()
    check(status == 0, f"vantel exited with {status}")


def road_markdown_import_kill(desktop):
    """File > Import Markdown Notes… over 2,000 files of emails Vantel has seen, and vantel
    killed half-way: the next launch says how far the import got and to import again, and
    importing the same folder again finishes it with each note stored once."""
    import uuid
    store_made_at_launch(desktop)
    # Emails the organiser recorded earlier, as opening each once with Vantel running does.
    files = 2000
    connection = sqlite3.connect(desktop.database, timeout=10)
    with connection:
        connection.executemany(
            "INSERT INTO email_references (id, account_key, message_id, identity_method, created_at, updated_at)"
            " VALUES (?, 'acct', ?, 'rfc_message_id', 1, 1)",
            [(str(uuid.uuid4()).upper(), f"import-{n}@mail.example") for n in range(files)])
    connection.close()
    folder = os.path.join(desktop.root, "notes to import")
    os.makedirs(folder)
    for n in range(files):
        with open(os.path.join(folder, f"note-{n:04}.md"), "w", encoding="utf-8") as file:
            file.write(f"---\nmessage_id: <import-{n}@mail.example>\n---\n\nImported note {n}\n")

    def notes():
        return (query(desktop.database, "SELECT COUNT(*) FROM notes") or [(0,)])[0][0]

    def import_folder(app):
        click_named(app, "File")
        click_named(app, "Import Markdown Notes…")
        choose_in_panel(desktop, app, "Import", folder)

    app = desktop.start_app()
    app.wait_window("Vantel")
    import_folder(app)
    wait_until(lambda: notes() >= 20, 30, "the import under way")
    app.process.send_signal(signal.SIGKILL)
    app.process.wait(10)
    cut = notes()
    check(0 < cut < files, f"the kill came while the import went on: {cut} notes")

    app = desktop.start_app()
    app.wait_text("Your last Markdown import stopped before it finished.", timeout=30)
    told = wait_until(lambda: next((t for t in app.texts() if t.startswith("Imported ")), None), 10,
                      "how far the import got")
    match = re.fullmatch(r"Imported ([\d,]+) of 2,000 notes; choose Import Markdown Notes… again to finish\.", told)
    check(match is not None, f"the launch says {told!r}")
    done = int(match.group(1).replace(",", ""))
    check(done <= cut <= done + 1, f"{done} told, {cut} stored")
    desktop.screenshot("realapp-markdown-import-cut")
    app.press("OK")
    import_folder(app)
    app.wait_text("Import finished", timeout=120)
    app.wait_text(f"{files - cut} notes imported." if files - cut != 1 else "1 note imported.", timeout=10)
    app.press("OK")
    check(notes() == files, f"{notes()} notes after the second import")
    twice = query(desktop.database, "SELECT COUNT(*) FROM notes WHERE content LIKE '%Imported note%Imported note%'")
    check(twice == [(0,)], f"notes with their text twice: {twice}")
    status, _ = app.terminate()
    check(status == 0, f"vantel exited with {status}")


def node(app, name, role=None):
    return wait_until(lambda: (app.find(name=name, role=role) or [None])[0], 10, f'a {role or "control"} "{name}"')


def type_into(app, field, text):
    app.type_into(node(app, field, "text"), text)


def press_when_enabled(app, name):
    # A button pressed while the model is still busy would do nothing.
    import pyatspi
    wait_until(lambda: any(b.getState().contains(pyatspi.STATE_ENABLED)
                           for b in app.find(name=name, role="push button")), 15, f'"{name}" enabled')
    app.press(name)


def open_teams_page(desktop, app):
    """Settings (Ctrl+, in the note window) on its Teams page; the note window's id."""
    note = app.x_window()
    desktop.run(["xdotool", "windowactivate", note], check=False)
    time.sleep(0.5)
    desktop.press_keys(note, "ctrl+comma")
    app.wait_window("Settings")
    press_named(app, "Teams")
    page_heading(app, "Teams")
    return note


class StandInTeams:
    """The team server stand-in on a SQLite file of the road's own, over plain HTTP on this
    computer; it mails nothing, so a code is read from its database."""
    shots = "realapp-teams"

    def __init__(self, desktop):
        self.desktop = desktop
        release = os.path.dirname(os.path.dirname(os.path.abspath(desktop.paths.mailsim)))
        self.binary = os.path.join(release, "teamsim", "vantel-teamsim")
        check(os.path.exists(self.binary), f"the team server stand-in is not built: {self.binary}")
        self.database = os.path.join(desktop.root, "teams.sqlite")
        server = desktop.spawn("vantel-teamsim", [self.binary, "serve", "--db", self.database, "--port", "0"],
                               stdout=subprocess.PIPE)
        self.url = f"http://127.0.0.1:{int(server.stdout.readline().decode().strip())}"

    def start_app(self):
        return self.desktop.start_app()

    def code(self, address):
        return wait_until(lambda: self.desktop.run([self.binary, "code", address, "--db", self.database],
                                                   check=False).stdout.strip(), 10, f"the code for {address}")

    def call(self, method, path, body=None, token=None):
        headers = {"Content-Type": "application/json"}
        if token:
            headers["Authorization"] = f"Bearer {token}"
        request = urllib.request.Request(self.url + path, method=method, headers=headers,
                                         data=None if body is None else json.dumps(body).encode())
        with urllib.request.urlopen(request, timeout=10) as reply:
            text = reply.read()
        return json.loads(text) if text else None

    def sign_in(self, address, key="a2V5"):
        """A session for another computer of `address`."""
        self.call("POST", "/teams/sign-in", {"email": address})
        return self.call("POST", "/teams/session", {"email": address, "code": self.code(address),
                                                    "publicKey": key})

    def status(self, method, path, body=None, token=None):
        """What the routes answer, refusals included."""
        try:
            self.call(method, path, body, token)
            return 200
        except urllib.error.HTTPError as error:
            return error.code

    def team_count(self):
        return query(self.database, "SELECT COUNT(*) FROM teams")[0][0]

    def write(self, statements):
        connection = sqlite3.connect(self.database, timeout=5)
        with connection:
            for statement in statements:
                connection.execute(statement)
        connection.close()

    # What only a real server shows: its mail, and what it keeps.
    def check_code_kept(self, code):
        pass

    def check_name_sealed(self, name):
        pass

    def check_invite_mail(self, address, invite):
        pass

    def close(self):
        pass


class RealTeamServer:
    """vantel-teamserver on a PostgreSQL cluster of the road's own, over HTTPS with a
    certificate from a test CA that this computer's certificate store trusts (for vantel
    only), mailing through a local sink: codes are read from the mail, and what the road
    looks up it asks the routes, or psql on the cluster."""
    shots = "realapp-teams-server"

    def __init__(self, desktop, mail_delay=0):
        sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "TeamServer"))
        import teamserver
        self.teamserver = teamserver
        self.desktop = desktop
        release = os.path.dirname(os.path.dirname(os.path.abspath(desktop.paths.mailsim)))
        binary = os.path.join(release, "teamserver", "vantel-teamserver")
        check(os.path.exists(binary), f"the team server is not built: {binary}")
        self.stack = teamserver.Stack(binary, os.path.join(desktop.root, "teamserver"), mail_delay=mail_delay)
        try:
            # vantel checks the server against the system's store: in a mount namespace of
            # its own, that store is the system's with the test CA added.
            bundle = os.path.join(desktop.root, "ca-certificates.crt")
            with open(bundle, "w") as out, open("/etc/ssl/certs/ca-certificates.crt") as system, \
                    open(self.stack.ca) as ca:
                out.write(system.read() + ca.read())
            self.trusting = ["unshare", "--mount", "--propagation", "private", "--", "/bin/sh", "-c",
                             f'mount --bind {bundle} /etc/ssl/certs/ca-certificates.crt && exec "$0" "$@"']
            probe = desktop.run(self.trusting + ["true"], check=False)
            check(probe.returncode == 0, f"no mount namespace for the test CA: {probe.stderr}")
        except BaseException:
            self.stack.close()
            raise
        self.port = self.stack.servers[0].port
        self.url = f"https://127.0.0.1:{self.port}"
        self.client = teamserver.Client(self.port, self.stack.ca)

    def start_app(self, computer=None):
        computer = computer or self.desktop
        log = open(os.path.join(computer.root, "vantel.log"), "ab")
        return App(computer, (), process=computer.spawn("vantel", self.trusting + [computer.paths.vantel],
                                                        stdout=log, stderr=log))

    def code(self, address):
        return self.stack.sink.code(address)

    def call(self, method, path, body=None, token=None):
        self.client.token = token
        status, reply = self.client.request(method, path, body)
        check(200 <= status < 300, f"the team server answered {method} {path} with {status}: {reply}")
        return reply

    def sign_in(self, address, key="a2V5"):
        return self.teamserver.Client(self.port, self.stack.ca).sign_in(address, self.stack.sink, key=key)

    def status(self, method, path, body=None, token=None):
        """What the routes answer, refusals included."""
        self.client.token = token
        return self.client.request(method, path, body)[0]

    def team_count(self):
        return int(self.stack.postgres.sql("SELECT count(*) FROM teams"))

    def account(self, address):
        """The account id of an address that signed in."""
        return wait_until(lambda: self.stack.postgres.sql(
            f"SELECT id FROM accounts WHERE email = '{address}'").strip(), 10, f"the account of {address}")

    def wraps(self, device=None):
        """How many devices the team key is wrapped for, over every team and generation (or
        how many wraps that device holds)."""
        return int(self.stack.postgres.sql("SELECT count(*) FROM wraps" +
                                           (f" WHERE device_id = '{device}'" if device else "")))

    def write(self, statements):
        # One psql command: one transaction.
        self.stack.postgres.sql("; ".join(statements))

    def check_code_kept(self, code):
        check(re.fullmatch(r"[0-9]{6}", code), f"the mailed code reads {code!r}")
        check(self.stack.postgres.sql(f"SELECT count(*) FROM codes WHERE code_hash LIKE '%{code}%'") == "0",
              "the code is kept only as a hash")

    def check_name_sealed(self, name):
        check(name not in self.stack.postgres.sql("SELECT name_sealed FROM teams"), "the name reached it sealed")

    def check_invite_mail(self, address, invite):
        mail = wait_until(lambda: self.stack.sink.messages(address), 15, "the invitation's mail")[-1].as_string()
        check(len(invite) >= 8, f"the copied invite code reads {invite!r}")
        for form in {invite, invite.replace("-", ""), invite.replace(" ", "")}:
            check(form not in mail, "the invitation's mail carries the invite code")

    def close(self):
        self.client.close()
        self.stack.close()


def code_bytes(text):
    """The 32 bytes of a recovery key or invite code as shown (grouped Crockford Base32)."""
    symbols = text.replace("-", "").strip().upper()
    bits = "".join(format("0123456789ABCDEFGHJKMNPQRSTVWXYZ".index(c), "05b") for c in symbols)
    return int(bits[:256], 2).to_bytes(32, "big")


def device_public_key():
    """A computer's public key as it signs in: base64 of a fresh X25519 key's 32 bytes."""
    import base64
    from cryptography.hazmat.primitives import serialization
    from cryptography.hazmat.primitives.asymmetric.x25519 import X25519PrivateKey
    raw = X25519PrivateKey.generate().public_key().public_bytes(serialization.Encoding.Raw,
                                                                serialization.PublicFormat.Raw)
    return base64.b64encode(raw).decode()


def prove_invite(server, session, team, email, code, public_key):
    """Publishes the invite proof a computer makes from the typed code, so that a key
    holder's computer gives it the key."""
    import base64
    import hashlib
    import hmac
    message = b"\0".join(part.encode() for part in
                         ("vantel-invite-v1", team, email.lower(), session["deviceId"], public_key))
    proof = base64.b64encode(hmac.new(code_bytes(code), message, hashlib.sha256).digest()).decode()
    server.call("PUT", f"/teams/{team}/invite-proof", {"proof": proof}, token=session["sessionToken"])


def last_position(server, team, token):
    """The last position in a team's log, read through its changes route as a member."""
    after = 0
    while True:
        page = server.call("GET", f"/teams/{team}/changes?after={after}", token=token)
        if page["changes"]:
            after = page["changes"][-1]["seq"]
        if not page["more"]:
            return after


def road_teams(desktop, kind):
    """Settings > Teams against a team server (the stand-in, or vantel-teamserver): the code
    it e-mailed signs in (typed with a space, as the field's example shows), a new team
    shows its recovery key once, and the team's row reads Owner. The session and the device
    key go to the session's keyring. An invite's code shows once (a real server's mail to
    the invitee doesn't carry it). A teammate, signed in on the server's own routes as a
    second computer that proves his invite, is given the key by Ann's computer, and asks to
    move an item into a stage that Ann approves, and it reaches her Today page. Bo's change
    of the item is applied; her own earlier changes, sent again by the server, and one
    sealed without its author are refused; a change in the team's log that doesn't open is
    skipped and named on the Teams page, and Bo's change after it is applied."""
    server = kind(desktop)
    try:
        teams_road_body(desktop, server)
    finally:
        server.close()


def signs_in_on_a_new_vantel(desktop, server, address, shot, meanwhile=None):
    """A vantel of default settings on `server`, signed in on its Teams page by the code mailed."""
    values = dict(SETUP_DONE)
    values["tobrenz.teams.baseURL"] = {"type": "string", "value": server.url}
    desktop.seed_defaults(values)
    app = server.start_app()
    app.wait_window("Vantel", timeout=30)
    sign_in_on_teams_page(desktop, app, server, address, "No teams yet", meanwhile)
    desktop.screenshot(shot)


def road_teams_sign_in_beside_strangers(desktop):
    """Settings > Teams against vantel-teamserver while five strangers, each from an address
    of its own, ask for Ann's codes as often as the server lets one client, and then try
    wrong codes at the one she is sent: her own Send Code is answered "Sent to …", and the
    code she is mailed signs her in."""
    server = RealTeamServer(desktop)
    try:
        address = "ann@example.com"
        strangers = [server.teamserver.Client(server.port, server.stack.ca, f"127.0.0.{30 + n}") for n in range(5)]
        for stranger in strangers:
            statuses = [stranger.request("POST", "/teams/sign-in", {"email": address})[0] for _ in range(5)]
            check(statuses == [200] * 5, f"a stranger's requests for Ann's codes were answered {statuses}")

        def guess(code):
            for n, stranger in enumerate(strangers):
                wrong = [f"{(int(code) + 1 + 10 * n + k) % 1_000_000:06d}" for k in range(5)]
                statuses = [stranger.request("POST", "/teams/session",
                                             {"email": address, "code": w, "publicKey": "a2V5"})[0] for w in wrong]
                check(statuses == [401] * 5, f"a stranger's wrong codes were answered {statuses}")

        signs_in_on_a_new_vantel(desktop, server, address, "realapp-teams-beside-strangers", guess)
    finally:
        server.close()


def road_teams_sign_in_slow_mail(desktop):
    """Settings > Teams against vantel-teamserver whose mail server keeps each message but
    confirms it only after 12 s, past the server's wait: Send Code still reads "Sent to …",
    and the code that arrives signs Ann in."""
    server = RealTeamServer(desktop, mail_delay=12)
    try:
        signs_in_on_a_new_vantel(desktop, server, "ann@example.com", "realapp-teams-slow-mail")
    finally:
        server.close()


def teams_road_body(desktop, server):
    shots = server.shots

    def press_enabled(name):
        press_when_enabled(app, name)

    values = dict(SETUP_DONE)
    values["tobrenz.teams.baseURL"] = {"type": "string", "value": server.url}
    desktop.seed_defaults(values)
    app = server.start_app()
    app.wait_window("Vantel", timeout=30)
    note = open_teams_page(desktop, app)
    app.wait_text("Vantel emails you a 6-digit code.")
    desktop.screenshot(f"{shots}-signed-out")

    type_into(app, "Email", "ann@example.com")
    press_enabled("Send Code")
    app.wait_text("Sent to ann@example.com. It works for 10 minutes.", timeout=20)
    desktop.screenshot(f"{shots}-code-sent")
    code = server.code("ann@example.com")
    server.check_code_kept(code)
    # The code's field has the keyboard once the code is sent: typed at once, with no click.
    wait_until(lambda: has_keyboard(app, "Code", "text"), 10,
               f"the Code field with the keyboard after Send Code (it is at {focused_nodes(app)})")
    desktop.run(["xdotool", "type", "--delay", "30", f"{code[:3]} {code[3:]}"], timeout=30)
    press_enabled("Sign In")
    app.wait_text("No teams yet", timeout=20)
    app.wait_text("ann@example.com")
    desktop.screenshot(f"{shots}-signed-in")

    app.press("New Team…")
    app.wait_window("New team", timeout=10)
    type_into(app, "Team name", "Design")
    app.press("Create", window="New team")
    app.wait_text("Your team's recovery key", timeout=20)
    time.sleep(0.5)
    desktop.screenshot(f"{shots}-recovery-key")
    # Copied, to seal changes later as a teammate's computer would.
    app.press("Copy", window="Your team's recovery key")
    recovery = wait_until(lambda: re.fullmatch(r"([0-9A-Z]{4}-){12}[0-9A-Z]{4}", desktop.run(
        ["xclip", "-selection", "clipboard", "-o"], check=False).stdout.strip()), 10, "the recovery key copied")
    app.press("I've Saved It")
    wait_until(lambda: app.find(name="Design", role="label") and app.find(name="Owner", role="label"), 15,
               'the row "Design" reading Owner')
    check(not any("Your team's recovery key" in t for t in app.texts()), "the recovery key stayed on screen")
    check(server.team_count() == 1, f"the server holds {server.team_count()} teams")
    server.check_name_sealed("Design")
    desktop.screenshot(f"{shots}-owner")

    # An invite: the code to pass on by hand shows once; the members sheet lists the owner.
    app.press("Invite to Design")
    app.wait_window("Invite to Design", timeout=10)
    type_into(app, "Email", "bo@example.com")
    app.press("Invite", window="Invite to Design")
    app.wait_text("Send bo@example.com this invite code", timeout=20)
    # The code the sheet shows, as the user copies it to pass on.
    desktop.run(["xclip", "-selection", "clipboard", "-i", "/dev/null"], check=False)
    app.press("Copy")
    invite = wait_until(lambda: desktop.run(["xclip", "-selection", "clipboard", "-o"], check=False).stdout.strip(),
                        10, "the invite code copied")
    server.check_invite_mail("bo@example.com", invite)
    desktop.screenshot(f"{shots}-invite-code")
    app.press("Done")
    wait_until(lambda: not any("this invite code" in t for t in app.texts()), 10, "the invite code sheet to close")
    app.press("Members of Design")
    app.wait_text("Members of Design", timeout=10)
    app.wait_text("Recent activity", timeout=20)
    app.wait_text("ann@example.com made the team.")
    time.sleep(0.5)
    desktop.screenshot(f"{shots}-members")
    app.press("Done")

    # Bo joins on the server's own routes, as his computer would, and asks to move an item
    # of a tracker shared with Design into a stage that needs Ann's approval; the next pass
    # puts the request on Ann's Today page.
    import uuid
    call = server.call
    bo_key = device_public_key()
    bo = server.sign_in("bo@example.com", key=bo_key)
    invites = call("GET", "/invites", token=bo["sessionToken"])
    check(len(invites) == 1, f"Bo sees {len(invites)} invites")
    call("POST", f"/invites/{invites[0]['id']}/accept", {}, token=bo["sessionToken"])
    team_id = call("GET", "/teams", token=bo["sessionToken"])[0]["id"]
    prove_invite(server, bo, team_id, "bo@example.com", invite, bo_key)
    accounts = {m["email"]: m["accountId"] for m in call("GET", f"/teams/{team_id}/members",
                                                          token=bo["sessionToken"])}
    check(set(accounts) == {"ann@example.com", "bo@example.com"}, f"the team's members are {sorted(accounts)}")
    tracker, applied, stage, item = (str(uuid.uuid4()).upper() for _ in range(4))
    connection = sqlite3.connect(desktop.database, timeout=5)
    with connection:
        connection.execute("INSERT INTO trackers (id, name, kind, sort_key, created_at, team_id) VALUES "
                           "(?, 'Hiring', 'custom', (SELECT COALESCE(MAX(sort_key), 0) + 1 FROM trackers), 0, ?)",
                           (tracker, team_id))
        connection.execute("INSERT INTO custom_stages (id, tracker_id, name, sort_key, created_at) "
                           "VALUES (?, ?, 'Applied', 0, 0)", (applied, tracker))
        connection.execute("INSERT INTO custom_stages (id, tracker_id, name, sort_key, created_at, approvers) "
                           "VALUES (?, ?, 'Offer', 1, 1, ?)",
                           (stage, tracker, json.dumps([accounts["ann@example.com"]])))
        connection.execute("INSERT INTO applications (id, tracker_id, company_key, company_name, role, role_key, "
                           "stage, created_at, updated_at, pending_stage, pending_by) VALUES "
                           "(?, ?, 'name:acme', 'Acme', 'Engineer', 'engineer', ?, 1, 1, ?, ?)",
                           (item, tracker, f"custom:{applied}", f"custom:{stage}", accounts["bo@example.com"]))
    connection.close()
    desktop.run(["xdotool", "windowactivate", note], check=False)
    time.sleep(0.5)
    click_named(app, "Home")
    app.wait_window("Today", timeout=20)
    # Passes run every 60 s while signed in.
    app.wait_text("Move to Offer, asked by bo@example.com", timeout=90)
    check(any("Waiting for Your Approval".upper() in t for t in app.texts()), "the approvals block has no title")
    time.sleep(1.0)
    desktop.screenshot(f"{shots}-today-approval")

    # Bo changes the item's role. Then the server sends Ann's earlier changes again, with
    # the item's old role, and Bo's computer sends a change sealed without its author;
    # then comes a change that doesn't open, which Ann's computer skips and names on the
    # team's row, and last Bo's next role, which it applies.
    import base64
    from cryptography.hazmat.primitives.ciphers.aead import AESGCM
    team_key = AESGCM(code_bytes(recovery.group(0)))

    def push_as_bo(role, counter, batch, **seal):
        payload = {"deleted": False, "id": item, "kind": "item", "parent": tracker, "tracker": tracker,
                   "values": {"role": role}, "author": bo["accountId"], "counter": counter,
                   "device": bo["deviceId"], "team": team_id}
        payload.update(seal)
        payload = {key: value for key, value in payload.items() if value is not None}
        nonce = os.urandom(12)
        sealed = nonce + team_key.encrypt(nonce, json.dumps(payload, sort_keys=True).encode(), None)
        call("POST", f"/teams/{team_id}/changes", {"changes": [{"generation": 1, "sealed":
             base64.b64encode(sealed).decode()}], "batchKey": batch * 64}, token=bo["sessionToken"])

    def pulled_to():
        rows = query(desktop.database, "SELECT last_seq FROM sync_state WHERE team_id = ?", (team_id,))
        return rows[0][0] if rows else 0
    last = last_position(server, team_id, bo["sessionToken"])
    wait_until(lambda: pulled_to() >= last, 60, "Ann's computer to take back its own changes")
    # Only a computer that was given the key may push: Ann's gave it to Bo's on a pass.
    wait_until(lambda: call("GET", "/teams", token=bo["sessionToken"])[0]["wraps"], 90,
               "Ann's computer to give Bo's the key")
    push_as_bo("Senior", 1, "1")
    ann = accounts["ann@example.com"]
    check(re.fullmatch(r"[A-Za-z0-9_-]+", ann), f"Ann's account id reads {ann!r}")
    # At the team's next positions, as the server would have given them: the server itself
    # sends them again, so no client's route does it.
    server.write([
        "INSERT INTO changes (team_id, seq, device_id, account_id, generation, sealed, at, batch_key) "
        "SELECT c.team_id, t.last_seq + row_number() OVER (ORDER BY c.seq), c.device_id, c.account_id, "
        "c.generation, c.sealed, c.at, 'again' FROM changes c JOIN teams t ON t.id = c.team_id "
        f"WHERE c.account_id = '{ann}' ORDER BY c.seq",
        "UPDATE teams SET last_seq = (SELECT COALESCE(MAX(seq), 0) FROM changes WHERE team_id = teams.id)"])
    push_as_bo("Nobody's", 2, "2", author=None)
    taken = last_position(server, team_id, bo["sessionToken"])
    check(taken > last + 2, "no change of Ann's was sent again")
    call("POST", f"/teams/{team_id}/changes",
         {"changes": [{"generation": 1, "sealed": base64.b64encode(bytes(40)).decode()}], "batchKey": "0" * 64},
         token=bo["sessionToken"])
    push_as_bo("Lead", 3, "3")
    desktop.run(["xdotool", "windowactivate", note], check=False)
    time.sleep(0.5)
    desktop.press_keys(note, "ctrl+comma")
    app.wait_window("Settings")
    press_named(app, "Teams")
    app.wait_text(f"Owner. Skipped a change from bo@example.com that doesn't open with the team's key (number "
                  f"{taken + 1} in the team's log); the changes after it arrived.", timeout=90)
    wait_until(lambda: query(desktop.database, "SELECT role FROM applications WHERE id = ?", (item,))
               == [("Lead",)], 30, "Bo's role after the skipped change")
    check(pulled_to() == taken + 2, f"Ann's computer took the log to {pulled_to()}, not {taken + 2}")
    check(not any("Couldn't sync shared trackers" in t or "newer Vantel" in t for t in app.texts()),
          f"the Teams page tells of a failed sync or a newer Vantel: {app.texts()}")
    time.sleep(0.5)
    desktop.screenshot(f"{shots}-change-skipped")
    status, _ = app.terminate()
    check(status == 0, f"vantel exited with {status}")


def sign_in_on_teams_page(computer, app, server, address, then, meanwhile=None):
    """Settings > Teams on that computer, signed in with the code the server mailed; waits
    for the text `then` on the signed-in page. `meanwhile` is given the code before it is
    typed. The note window's id."""
    note = open_teams_page(computer, app)
    app.wait_text("Vantel emails you a 6-digit code.")
    type_into(app, "Email", address)
    press_when_enabled(app, "Send Code")
    app.wait_text(f"Sent to {address}. It works for 10 minutes.", timeout=20)
    code = server.code(address)
    if meanwhile:
        meanwhile(code)
    wait_until(lambda: has_keyboard(app, "Code", "text"), 10, "the Code field with the keyboard")
    computer.run(["xdotool", "type", "--delay", "30", code], timeout=30)
    press_when_enabled(app, "Sign In")
    app.wait_text(then, timeout=20)
    return note


def run_action(app, name, action, timeout=10):
    """Runs the named action of the node of that name (a sidebar row's menu command)."""
    def found():
        for node in app.find():
            try:
                if node.name != name and not node.name.startswith(name + ", "):
                    continue
                actions = node.queryAction()
                names = [actions.getName(i) for i in range(actions.nActions)]
            except Exception:
                continue
            if action in names:
                return node, names.index(action)
        return None
    node, index = wait_until(found, timeout, f'"{action}" on "{name}"')
    node.queryAction().doAction(index)


def open_home(computer, app, note):
    computer.run(["xdotool", "windowactivate", note], check=False)
    time.sleep(0.5)
    click_named(app, "Home")
    app.wait_window("Today", timeout=20)


def sidebar_node(app, name):
    """The leftmost node of that name: the sidebar's row, not a page's title."""
    import pyatspi
    found = []
    for node in app.find():
        try:
            if node.name == name or node.name.startswith(name + ", "):
                found.append((node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)[0], node))
        except Exception:
            continue
    return min(found, key=lambda pair: pair[0])[1] if found else None


def road_teams_two_computers(desktop):
    """Vantel computers on vantel-teamserver, each with its own folders, keyring and
    display: Ann makes a team and invites Bo, who joins on his computer. Eve, invited too,
    signs in by a mailed code and acts on the routes alone: she writes herself a wrap of
    her own bytes, pushes a change nobody can open and plants a wrap for Bo's computer; the
    server takes only her own wrap, and Bo's computer gets the real key from Ann's.
    Whatever one computer's sync pass applies shows in the other's open windows, without
    reopening them: the tracker Ann shares appears in Bo's open Home sidebar, the item she
    adds on his open tracker page, and once she approves the move Bo asked for, his open
    item page no longer reads "Waiting for approval". Each waits for the change to reach
    Bo's store, then gives the window a few seconds, far less than the 60 s between passes.
    Last, Ann signs in on a third computer of her own: its Teams page says how to get the
    key there, she enters the code her first computer shows for another computer, her first
    computer hands the key over, and the third reads the shared tracker."""
    server = RealTeamServer(desktop)
    others = []
    try:
        number = int(desktop.display.lstrip(":")) + 1
        for _ in range(2):
            other = None
            for attempt in range(10):
                number = free_display(number)
                try:
                    other = OtherComputer(desktop.paths, f":{number}", accessibility_bus(desktop), tray=False)
                    other.__enter__()
                    break
                except DisplayTaken:
                    other = None
                    number += 1
            check(other is not None, "no display for another computer")
            others.append(other)
            number += 1
        two_computers_body(desktop, others[0], server, others[1])
    except BaseException:
        for other, who in zip(others, ("bo", "ann-third")):
            other.screenshot(f"realapp-teams-two-computers-{who}-failed", failure=True)
            log = os.path.join(other.root, "vantel.log")
            if os.path.exists(log):
                with open(log, "rb") as file:
                    print("\n".join(f"  {who}'s log: {line}" for line in
                                    file.read().decode("utf-8", "replace").splitlines()[-25:]))
        raise
    finally:
        for other in others:
            other.close()
        server.close()


road_teams_two_computers.timeout = 500


def two_computers_body(ann_desktop, bo_desktop, server, third_desktop):
    import base64
    import uuid
    shots = "realapp-teams-two-computers"
    began = time.monotonic()

    def mark(what):
        # Where the time went, in the output of a road that fails.
        print(f"  {time.monotonic() - began:5.1f} s: {what}", flush=True)
    # Long enough for the store to take a change in the pass after the one that sent it.
    sync = 150
    for computer in (ann_desktop, bo_desktop, third_desktop):
        values = dict(SETUP_DONE)
        values["tobrenz.teams.baseURL"] = {"type": "string", "value": server.url}
        computer.seed_defaults(values)
    ann = server.start_app(ann_desktop)
    bo = server.start_app(bo_desktop)
    ann.wait_window("Vantel", timeout=30)
    bo.wait_window("Vantel", timeout=30)

    # Ann makes Design and invites Bo; the code to pass on shows once.
    ann_note = sign_in_on_teams_page(ann_desktop, ann, server, "ann@example.com", "No teams yet")
    ann.press("New Team…")
    ann.wait_window("New team", timeout=10)
    type_into(ann, "Team name", "Design")
    ann.press("Create", window="New team")
    ann.wait_text("Your team's recovery key", timeout=20)
    ann.press("I've Saved It")
    wait_until(lambda: ann.find(name="Design", role="label") and ann.find(name="Owner", role="label"), 15,
               'Ann\'s row "Design" reading Owner')
    def invite_to_design(address):
        ann.press("Invite to Design")
        ann.wait_window("Invite to Design", timeout=10)
        type_into(ann, "Email", address)
        ann.press("Invite", window="Invite to Design")
        ann.wait_text(f"Send {address} this invite code", timeout=20)

    invite_to_design("bo@example.com")
    ann_desktop.run(["xclip", "-selection", "clipboard", "-i", "/dev/null"], check=False)
    ann.press("Copy")
    invite = wait_until(lambda: ann_desktop.run(["xclip", "-selection", "clipboard", "-o"],
                                                check=False).stdout.strip(), 10, "the invite code copied")
    ann.press("Done")
    wait_until(lambda: not any("this invite code" in t for t in ann.texts()), 10, "the invite code sheet to close")
    invite_to_design("eve@example.com")
    ann.press("Done")

    # Bo joins with the code Ann passed on.
    bo_note = sign_in_on_teams_page(bo_desktop, bo, server, "bo@example.com", "You're invited to a team")
    bo.press("Join…")
    bo.wait_window("Join with the invite code", timeout=10)
    type_into(bo, "Invite code", invite)
    bo.press("Join", window="Join with the invite code")
    bo.wait_text("A team waiting for its key", timeout=20)
    bo.wait_text("Waiting for a teammate to share the key with this computer.", timeout=10)

    # Eve joins on the routes alone and was never given the key. She writes herself a wrap
    # of her own bytes, as a computer that used a recovery key would; then she tries to
    # give Bo's computer a key of hers and to push a change nobody can open.
    eve = server.sign_in("eve@example.com")
    eve_invites = server.call("GET", "/invites", token=eve["sessionToken"])
    server.call("POST", f"/invites/{eve_invites[0]['id']}/accept", {}, token=eve["sessionToken"])
    team_id = server.call("GET", "/teams", token=eve["sessionToken"])[0]["id"]
    bo_account = server.account("bo@example.com")

    def as_eve(method, path, body=None):
        return server.status(method, f"/teams/{team_id}{path}", body, token=eve["sessionToken"])

    noise = base64.b64encode(os.urandom(80)).decode()
    check(as_eve("POST", "/keys", {"deviceId": eve["deviceId"], "generation": 1, "wrapped": noise}) == 200,
          "Eve's wrap for herself refused")
    # She reads which computers lack the key; Bo's is among them until Ann's hands it over.
    server.call("GET", f"/teams/{team_id}/keyless-devices", token=eve["sessionToken"])
    bo_device = server.stack.postgres.sql(f"SELECT id FROM devices WHERE account_id = '{bo_account}'").strip()
    for what, path, body, refused in [
            ("a wrap for Bo's computer", "/keys", {"deviceId": bo_device, "generation": 1, "wrapped": noise}, 403),
            ("random bytes", "/changes", {"batchKey": "e" * 64, "changes": [{"generation": 1, "sealed": noise}]},
             403),
            ("a made-up generation", "/changes",
             {"batchKey": "f" * 64, "changes": [{"generation": 999, "sealed": noise}]}, 409),
            ("text that isn't base64", "/changes",
             {"batchKey": "g" * 64, "changes": [{"generation": 1, "sealed": "not base64!"}]}, 400)]:
        status = as_eve("POST", path, body)
        check(status == refused, f"Eve's {what} was answered {status}, not {refused}")
    check(server.stack.postgres.sql(f"SELECT count(*) FROM wraps WHERE device_id = '{bo_device}' AND "
                                    f"wrapped = '{noise}'") == "0", "Eve planted a wrap for Bo's computer")
    mark("Eve refused")

    def handed_over(taker, device, role, whose):
        # Ann's Teams page, shown again, reads the team again and hands the device the key;
        # the taker's, shown again, takes it: the team's name opens only with the real key.
        press_named(ann, "General")
        press_named(ann, "Teams")
        wait_until(lambda: server.wraps(device) >= 1, 90, f"the team key wrapped for {whose}")
        press_named(taker, "General")
        press_named(taker, "Teams")
        wait_until(lambda: taker.find(name="Design", role="label") and taker.find(name=role, role="label"), 30,
                   f'the row "Design" reading {role} on {whose}')

    handed_over(bo, bo_device, "Member", "Bo's computer")
    bo_desktop.screenshot(f"{shots}-bo-joined")

    # Ann's own tracker, with a stage that needs her approval.
    mark("Bo joined with the key")
    ann_id = server.account("ann@example.com")
    tracker, applied, offer = (str(uuid.uuid4()).upper() for _ in range(3))
    connection = sqlite3.connect(ann_desktop.database, timeout=5)
    with connection:
        connection.execute("INSERT INTO trackers (id, name, kind, sort_key, created_at) VALUES "
                           "(?, 'Hiring', 'custom', (SELECT COALESCE(MAX(sort_key), 0) + 1 FROM trackers), 0)",
                           (tracker,))
        connection.execute("INSERT INTO custom_stages (id, tracker_id, name, sort_key, created_at) "
                           "VALUES (?, ?, 'Applied', 0, 0)", (applied, tracker))
        connection.execute("INSERT INTO custom_stages (id, tracker_id, name, sort_key, created_at, approvers) "
                           "VALUES (?, ?, 'Offer', 1, 1, ?)", (offer, tracker, json.dumps([ann_id])))
    connection.close()

    # Both open Home; Ann shares Hiring from its row in her sidebar.
    open_home(bo_desktop, bo, bo_note)
    check(sidebar_node(bo, "Hiring") is None, "Bo's sidebar shows Hiring before it was shared")
    open_home(ann_desktop, ann, ann_note)
    click_named(ann, "Hiring")
    page_heading(ann, "Hiring")
    run_action(ann, "Hiring", "Share with Design")
    ann.press("Share")

    def bo_has(sql, values=()):
        return bool(query(bo_desktop.database, sql, values))

    wait_until(lambda: bo_has("SELECT 1 FROM trackers WHERE id = ? AND team_id IS NOT NULL", (tracker,)), sync,
               "the shared tracker in Bo's store")
    mark("the tracker in Bo's store")
    wait_until(lambda: sidebar_node(bo, "Hiring"), 10, "Hiring in Bo's open sidebar")
    bo_desktop.screenshot(f"{shots}-bo-sidebar")

    # Bo looks at the tracker; Ann adds an item to it.
    click_named(bo, "Hiring")
    page_heading(bo, "Hiring")
    ann.press("New Item…")
    ann.wait_window("New Item in Hiring", timeout=10)
    type_into(ann, "Company", "Acme")
    type_into(ann, "Name", "Engineer")
    press_when_enabled(ann, "Add")
    wait_until(lambda: bo_has("SELECT 1 FROM applications WHERE tracker_id = ? AND company_name = 'Acme'",
                              (tracker,)), sync, "Ann's item in Bo's store")
    mark("the item in Bo's store")

    def bo_row():
        return next((node for node in bo.find(role="list item") if node.name.startswith("Engineer,")), None)
    row = wait_until(bo_row, 10, "Ann's item on Bo's open tracker page")
    bo_desktop.screenshot(f"{shots}-bo-tracker")

    # Bo asks to move it to Offer, which waits for Ann.
    bo.click_into(row)
    menu = wait_until(lambda: next((n for n in bo.find() if n.name.startswith("Stage: Applied")), None), 15,
                      "the item's stage menu")
    bo.click_into(menu)
    time.sleep(0.8)
    # The menu lists the tracker's stages in order: Applied, then Offer.
    bo_desktop.run(["xdotool", "key", "Down", "Down", "Return"])
    waiting = "Waiting for approval from ann@example.com"
    wait_until(lambda: any(waiting in text for text in bo.texts()), 15, f'"{waiting}" on Bo\'s item page')
    mark("Bo asked for the move")

    # Ann's next pass brings the request; she approves it on her item page.
    ann_row = wait_until(lambda: next((node for node in ann.find(role="list item")
                                       if node.name.startswith("Engineer,")), None), 10, "the item on Ann's page")
    ann.click_into(ann_row)
    wait_until(lambda: ann.find(name="Approve", role="push button"), sync, "Bo's request on Ann's open item page")
    mark("the request on Ann's item page")
    press_when_enabled(ann, "Approve")
    wait_until(lambda: bo_has("SELECT 1 FROM applications WHERE tracker_id = ? AND pending_stage IS NULL "
                              "AND stage = ?", (tracker, "custom:" + offer)), sync, "the approval in Bo's store")
    mark("the approval in Bo's store")
    wait_until(lambda: not any("Waiting for approval" in text for text in bo.texts()), 10,
               "\"Waiting for approval\" to leave Bo's open item page")
    bo_desktop.screenshot(f"{shots}-bo-approved")

    # Ann's own third computer: no teammate hands it the key unasked, and its Teams page
    # says how to get it there. Her first computer shows the code for another computer,
    # she enters it here, and her first computer's next reading of the team hands it over.
    third = server.start_app(third_desktop)
    third.wait_window("Vantel", timeout=30)
    third_note = sign_in_on_teams_page(third_desktop, third, server, "ann@example.com", "A team waiting for its key")
    third.wait_text("This computer needs the team's key. On a computer that has it, choose More, then Code for "
                    "Another Computer, and enter that code here with Enter Invite Code.", timeout=10)
    third_desktop.screenshot(f"{shots}-third-waiting")
    open_teams_page(ann_desktop, ann)
    click_named(ann, "More for Design")
    # The menu of an owner's team with its key: Company Domain…, Code for Another Computer…, …
    ann_desktop.run(["xdotool", "key", "Down", "Down", "Return"])
    ann.wait_text("The code for your other computer", timeout=20)
    ann_desktop.run(["xclip", "-selection", "clipboard", "-i", "/dev/null"], check=False)
    ann.press("Copy")
    own_code = wait_until(lambda: ann_desktop.run(["xclip", "-selection", "clipboard", "-o"],
                                                  check=False).stdout.strip(), 10, "Ann's own code copied")
    ann.press("Done")
    third.press("Enter Invite Code for A team waiting for its key")
    third.wait_window("Enter the invite code", timeout=10)
    type_into(third, "Invite code", own_code)
    third.press("Continue", window="Enter the invite code")
    third.wait_text("Waiting for a teammate to share the key with this computer.", timeout=20)
    mark("the third computer proved Ann's code")
    third_device = wait_until(lambda: server.stack.postgres.sql(
        "SELECT p.device_id FROM proofs p JOIN devices d ON d.id = p.device_id JOIN accounts a ON "
        "a.id = d.account_id WHERE a.email = 'ann@example.com' AND NOT EXISTS (SELECT 1 FROM wraps w WHERE "
        "w.device_id = p.device_id)").strip(), 10, "the third computer's proof")
    handed_over(third, third_device, "Owner", "Ann's third computer")
    wait_until(lambda: query(third_desktop.database, "SELECT 1 FROM applications WHERE tracker_id = ? AND "
                             "company_name = 'Acme'", (tracker,)), sync, "the shared tracker in the third's store")
    open_home(third_desktop, third, third_note)
    wait_until(lambda: sidebar_node(third, "Hiring"), 10, "Hiring in the third computer's sidebar")
    mark("the third computer reads Hiring")
    third_desktop.screenshot(f"{shots}-third-reads")
    for app in (third, bo, ann):
        status, _ = app.terminate()
        check(status == 0, f"vantel exited with {status}")


def note_window_frame(desktop, app):
    """The note window's frame: x, y, width, height."""
    text = desktop.run(["xdotool", "getwindowgeometry", "--shell", app.x_window()]).stdout
    values = dict(line.split("=", 1) for line in text.split() if "=" in line)
    return int(values["X"]), int(values["Y"]), int(values["WIDTH"]), int(values["HEIGHT"])


def move_to_front(desktop, title, x, y):
    """The window of that title moved to x, y and raised, for a screenshot of it."""
    for window in desktop.run(["xdotool", "search", "--onlyvisible", "--name", f"^{title}$"],
                              check=False).stdout.split():
        desktop.run(["xdotool", "windowmove", window, str(x), str(y)], check=False)
        desktop.run(["xdotool", "windowactivate", "--sync", window], check=False)
    time.sleep(0.5)


def road_thunderbird(desktop):
    """Vantel follows Thunderbird through its add-on: not running, then connected; the inbox
    scan lists and reads the Thunderbird folder and files the job email; clicking and arrow
    keys in Thunderbird's message list show each subject in the note window, snapped beside
    Thunderbird; typed text is stored under the Message-ID; two selected show the
    several-selected placeholder; quitting Thunderbird closes the note window, which opened
    again says Thunderbird isn't open, and a restart follows again; "Open in Mail" on the
    tracker item makes Thunderbird show the email, and the note window follows it there; the
    diagnostics say Vantel is connected to Thunderbird."""
    build = os.path.dirname(os.path.abspath(desktop.paths.vantel))
    thunderbird = Thunderbird(desktop, os.path.join(build, "..", "..", "share", "thunderbird", "mail@vantel.app.xpi"),
                              [desktop.paths.mailbox, JOBS_MAILBOX])
    desktop.seed_defaults({**SETUP_DONE,
                           "tobrenz.pref.tracker.readingConsent": {"type": "string", "value": "allowed"},
                           "tobrenz.pref.app.mailSnap": {"type": "string", "value": "right"}})
    app = desktop.start_app()
    app.wait_window("Vantel", timeout=30)
    app.wait_text("Thunderbird isn't open", timeout=20)
    desktop.screenshot("realapp-thunderbird-not-open")

    # Thunderbird starts showing Local Folders itself: connected, nothing selected.
    thunderbird.start()
    app.wait_text("No message selected", timeout=loaded(60))
    desktop.screenshot("realapp-thunderbird-connected")

    # Its Inbox shown (Thunderbird reads the mailbox file then), nothing selected yet: the
    # inbox scan over Thunderbird's folders files the job email before a selection could.
    show_inbox(thunderbird)

    def filed():
        rows = query(desktop.database, "SELECT COUNT(*) FROM application_emails a JOIN email_references e"
                                       " ON e.id = a.email_reference_id WHERE e.message_id = ?", (JOB_MESSAGE_ID,))
        return rows[0][0] if rows else 0

    open_scan_card(desktop, app, "launch")
    press_named(app, "All")
    wait_until(lambda: not any("Counting" in text for text in app.texts()), 20, "the count of the inbox")
    press_named(app, "Scan Inbox")
    app.wait_text("Done · ", timeout=40)
    check(filed() == 1, "the scan did not file the job email")
    # Alt+F4, the window manager's close, as the scan card's window sits above the screen's top.
    settings = desktop.run(["xdotool", "search", "--all", "--onlyvisible", "--pid", str(app.process.pid), "--name",
                            "^Settings$"], check=False).stdout.split()[0]
    desktop.run(["xdotool", "windowactivate", "--sync", settings], check=False)
    desktop.run(["xdotool", "key", "alt+F4"])
    wait_until(lambda: not any(w.name == "Settings" for w in app.showing_windows()), 30, "Settings to close")

    # Clicking a message, then the arrow keys in the message list.
    thunderbird.click_message(SUBJECT)
    app.wait_text(SUBJECT, timeout=20)
    x, y, width, height = thunderbird.geometry()
    wait_until(lambda: note_window_frame(desktop, app)[0] >= x + width - 20, 10, "the note window beside Thunderbird")
    desktop.screenshot("realapp-thunderbird-beside")
    thunderbird.key("Up")
    app.wait_text(OTHER_SUBJECT, timeout=20)
    thunderbird.key("Down")
    app.wait_text(SUBJECT, timeout=20)

    field = editor_of(app)
    app.click_into(field)
    app.type(TYPED)
    wait_until(lambda: desktop.note_for(MESSAGE_ID) == TYPED, 10, f'"{TYPED}" saved under {MESSAGE_ID}')

    # The diagnostics say how the connection to Thunderbird stands.
    click_named(app, "Help")
    click_named(app, "Mail Connection Diagnostics…", role="menu item")
    app.wait_window("Mail Connection Diagnostics")
    app.wait_text("Connected to Thunderbird through the Vantel add-on (version 1.0).", timeout=15)
    app.wait_text("Thunderbird (add-on)", timeout=5)
    # Moved clear of the note window, which stays above, for the screenshot.
    move_to_front(desktop, "Mail Connection Diagnostics", 0, 0)
    desktop.screenshot("realapp-thunderbird-diagnostics")
    app.close_window("Mail Connection Diagnostics")

    thunderbird.key("shift+Up")
    app.wait_text("2 messages selected", timeout=20)
    desktop.screenshot("realapp-thunderbird-several")

    # Quitting Thunderbird closes the note window (Vantel follows it out); opened again, it
    # says Thunderbird isn't open; Thunderbird started again brings it back, following.
    thunderbird.quit()
    wait_until(lambda: not any(w.name == "Vantel" for w in app.showing_windows()), 20,
               "the note window to close after Thunderbird")
    again = desktop.start_app()  # a second launch brings the running copy forward
    check(again.process.wait(20) == 0, "the second launch did not hand over to the running copy")
    app.wait_window("Vantel", timeout=20)
    app.wait_text("Thunderbird isn't open", timeout=20)
    thunderbird.start()
    thunderbird.click_message(SUBJECT, timeout=60)
    app.wait_text(TYPED, timeout=30)

    # "Open in Mail" on the tracker item's email: Thunderbird shows it in a tab of its own,
    # and the note window follows it there.
    app.press("Home")
    app.wait_window("Today", timeout=20)
    # Moved clear of the note window, which stays above beside Thunderbird again.
    move_to_front(desktop, "Today", 0, 0)
    click_named(app, "Applications")
    row = wait_until(lambda: next((node for node in app.find(role="list item") if "Acme" in node.name
                                   or "Intern" in node.name), None), 15, "the job email's tracker item")
    app.click_into(row)
    timeline = wait_until(lambda: next((node for node in app.find(role="list item") if JOB_SUBJECT in node.name),
                                       None), 15, "the item's email in its timeline")
    app.click_into(timeline)
    wait_until(lambda: thunderbird.title().startswith(JOB_SUBJECT), 20, "Thunderbird to show the job email")

    def note_window_shows(text):
        # The tracker's window names the email too: only the note window counts here.
        for window in app.showing_windows():
            if window.name != "Vantel":
                continue
            for node in descendants(window):
                try:
                    if text in (node.name or "") or text in node.queryText().getText(0, -1):
                        return True
                except Exception:
                    continue
        return False

    wait_until(lambda: note_window_shows(JOB_SUBJECT), 20, "the note window to follow Thunderbird to the job email")
    desktop.screenshot("realapp-thunderbird-open-in-mail")

    status, _ = app.terminate()
    check(status == 0, f"vantel exited with {status}")


road_thunderbird.standin = False


def road_thunderbird_quick_restart(desktop):
    """Thunderbird quit and started again at once, ten times: each time the note window,
    closed with Thunderbird, is back beside the new Thunderbird and stays there."""
    thunderbird = Thunderbird(desktop, built_addon(desktop), [desktop.paths.mailbox])
    desktop.seed_defaults({**SETUP_DONE, "tobrenz.pref.app.mailSnap": {"type": "string", "value": "right"}})
    app = desktop.start_app()
    app.wait_window("Vantel", timeout=30)
    thunderbird.start()
    note_window_until(desktop, app, "No message selected", loaded(60))

    def beside():
        x, _, width, _ = thunderbird.geometry()
        return bool(app.x_windows("Vantel")) and note_window_frame(desktop, app)[0] >= x + width - 20

    for attempt in range(1, 11):
        thunderbird.quit()
        thunderbird.start()
        # A new Thunderbird on a busy machine takes a while to load its add-on and connect.
        wait_until(beside, loaded(60), f"the note window beside Thunderbird after restart {attempt}")
        # It stays: the old Thunderbird's quit must not close it after the new one opened it.
        deadline = time.monotonic() + 3
        while time.monotonic() < deadline:
            check(app.x_windows("Vantel"), f"the note window closed again after restart {attempt}")
            time.sleep(0.2)
    desktop.screenshot("realapp-thunderbird-quick-restart")
    status, _ = app.terminate()
    check(status == 0, f"vantel exited with {status}")


road_thunderbird_quick_restart.standin = False


def road_thunderbird_setup(desktop):
    """Setup's Mail page with Thunderbird as the mail client: before Thunderbird runs it says
    to open it and its main button is "Open Thunderbird"; Thunderbird opened by the user with
    the add-on in, the page follows on its own and says Vantel can see Thunderbird."""
    build = os.path.dirname(os.path.abspath(desktop.paths.vantel))
    thunderbird = Thunderbird(desktop, os.path.join(build, "..", "..", "share", "thunderbird", "mail@vantel.app.xpi"),
                              [desktop.paths.mailbox])
    app = desktop.start_app(skip_setup=False)
    setup_opens_alone(app, desktop, "realapp-thunderbird-setup-welcome")
    app.press("Set up Vantel")
    for sentence in ("Keep Vantel in my", "I use Thunderbird for"):
        app.wait_text(sentence, timeout=15)
        app.press("Continue")
    app.wait_text("Open Thunderbird, and Vantel checks again.", timeout=20)
    wait_until(lambda: app.find(name="Open Thunderbird", role="push button"), 10, 'the main button "Open Thunderbird"')
    desktop.screenshot("realapp-thunderbird-setup-not-open")
    # Started here with its test profile, as a user opens it: the page follows it there.
    thunderbird.start()
    app.wait_text("Vantel can see Thunderbird.", timeout=loaded(60))
    # Setup over Thunderbird's window, for the screenshot.
    move_to_front(desktop, "Set Up Vantel", 640, 160)
    desktop.screenshot("realapp-thunderbird-setup-connected")
    check(app.find(name="Continue", role="push button"), "the Mail page offers no Continue once connected")
    status, _ = app.terminate()
    check(status == 0, f"vantel exited with {status}")


road_thunderbird_setup.standin = False


def note_window_until(desktop, app, text, timeout):
    """Waits for the note window to show `text`. It follows Thunderbird out when Thunderbird's
    process ends: a second launch brings it back, as a user would."""
    deadline = time.monotonic() + timeout
    while not any(text in shown for shown in app.texts()):
        check(time.monotonic() < deadline, f'"{text}" not in the note window; on screen: {app.texts()[:20]}')
        if not any(w.name == "Vantel" for w in app.showing_windows()):
            time.sleep(1)
            desktop.start_app().process.wait(20)
        time.sleep(0.5)


def road_thunderbird_without_add_on(desktop):
    """Thunderbird runs without our add-on: while it starts the note window waits for it,
    then says to add Vantel to Thunderbird; its button puts the add-on in the profile
    Thunderbird uses and registers the host, and Thunderbird opened again takes the add-on,
    which connects."""
    thunderbird = Thunderbird(desktop, None, [desktop.paths.mailbox])
    # Where Thunderbird keeps its profiles: the one it opens is the road's.
    os.makedirs(os.path.join(desktop.root, ".thunderbird"), exist_ok=True)
    with open(os.path.join(desktop.root, ".thunderbird", "profiles.ini"), "w", encoding="utf-8") as file:
        file.write(f"[Profile0]\nName=default\nIsRelative=0\nPath={thunderbird.profile}\nDefault=1\n")
    desktop.seed_defaults(SETUP_DONE)
    app = desktop.start_app()
    app.wait_window("Vantel", timeout=30)
    app.wait_text("Thunderbird isn't open", timeout=20)
    thunderbird.start()
    # The add-on is in none of the profiles Thunderbird uses: no start-up grace is waited
    # for, and the offer comes as soon as Thunderbird runs.
    note_window_until(desktop, app, "Add Vantel to Thunderbird", loaded(20))
    app.wait_text("isn't connected", timeout=5)
    wait_until(lambda: app.find(name="Add Vantel to Thunderbird", role="push button"), 10,
               'the button "Add Vantel to Thunderbird"')
    move_to_front(desktop, "Vantel", 782, 0)
    desktop.screenshot("realapp-thunderbird-without-add-on")

    # Clicked, not pressed through the accessibility bus: the answer is a modal alert.
    app.click_into(app.find(name="Add Vantel to Thunderbird", role="push button")[0])
    app.wait_text("Vantel is in Thunderbird now.", timeout=15)
    desktop.screenshot("realapp-thunderbird-add-on-added")
    app.press("OK")
    check(os.path.isfile(os.path.join(thunderbird.profile, "extensions", "mail@vantel.app.xpi")),
          "the add-on is not in Thunderbird's profile")
    with open(os.path.join(desktop.root, ".mozilla", "native-messaging-hosts", "app.vantel.mail.json"),
              encoding="utf-8") as file:
        host = json.load(file)
    check(host["allowed_extensions"] == ["mail@vantel.app"], f"the host serves {host['allowed_extensions']}")
    # Reopened, Thunderbird finds the add-on. A user's Thunderbird asks then and starts it
    # once enabled; the test profile takes it without asking, to start it the next time.
    thunderbird.quit()
    thunderbird.start()

    def known():
        try:
            with open(os.path.join(thunderbird.profile, "extensions.json"), encoding="utf-8") as file:
                return '"id":"mail@vantel.app"' in file.read()
        except OSError:
            return False

    wait_until(known, loaded(40), "Thunderbird to find the add-on")
    thunderbird.quit()
    thunderbird.start()
    note_window_until(desktop, app, "No message selected", loaded(60))
    desktop.screenshot("realapp-thunderbird-add-on-connected")
    status, _ = app.terminate()
    check(status == 0, f"vantel exited with {status}")


road_thunderbird_without_add_on.standin = False


def built_addon(desktop):
    build = os.path.dirname(os.path.abspath(desktop.paths.vantel))
    return os.path.join(build, "..", "..", "share", "thunderbird", "mail@vantel.app.xpi")


def show_inbox(thunderbird):
    """Local Folders unfolded and its Inbox shown, as a user opens it in a new profile."""
    import pyatspi
    thunderbird.click_folder("Local Folders")

    def unfolded():
        """Inbox shown under Local Folders; else Right once more, as the first may come
        before Thunderbird has selected the row (a new profile shows the folders folded)."""
        def extents(name):
            node = thunderbird.node(lambda role, text: role == "tree item" and
                                    (text == name or text.startswith(name + ",")))
            return tuple(node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)) if node else None

        account, inbox = extents("Local Folders"), extents("Inbox")
        # A folded folder's rows can stay in the tree where they last stood.
        if account and inbox and account[0] <= inbox[0] < account[0] + account[2] and inbox[1] > account[1]:
            return True
        thunderbird.key("Right")
        return False

    wait_until(unfolded, 20, "Inbox shown under Local Folders")
    thunderbird.click_folder("Inbox")


def covered_by(desktop, app, thunderbird):
    """Whether Thunderbird's window covers more than a sliver of the note window."""
    x, y, width, height = note_window_frame(desktop, app)
    tx, ty, twidth, theight = thunderbird.geometry()
    across = min(x + width, tx + twidth) - max(x, tx)
    down = min(y + height, ty + theight) - max(y, ty)
    return across > 24 and down > 24


FALSE_ALARMS = ("isn't responding", "Add Vantel to Thunderbird")


def watch_note_window(app, until, timeout, what):
    """Reads the note window until `until` is shown; fails on any false alarm seen on the way."""
    deadline = time.monotonic() + timeout
    while True:
        texts = app.texts()
        alarms = [t for t in texts if any(alarm in t for alarm in FALSE_ALARMS)]
        if alarms:
            raise Failure(f"{what}: the note window said {alarms[0]!r}")
        if any(until in t for t in texts):
            return texts
        check(time.monotonic() < deadline, f'{what}: "{until}" not shown within {timeout:.0f} s; shown: {texts[:12]}')
        time.sleep(0.1)


def diagnostics_log(app):
    """The mail connection diagnostics' change log, read in its window, which is closed again."""
    click_named(app, "Help")
    click_named(app, "Mail Connection Diagnostics…", role="menu item")
    app.wait_window("Mail Connection Diagnostics")
    app.wait_text("Connected to Thunderbird through the Vantel add-on", timeout=15)

    def lines():
        return [t for t in app.texts() if re.match(r"^\d", t or "") and "   " in t]

    log = wait_until(lines, 15, "the change log in the diagnostics")
    app.close_window("Mail Connection Diagnostics")
    return log


def road_thunderbird_for_every_user(desktop):
    """The .deb's add-on and host for every user (an overlay of /usr/lib in Thunderbird's own
    mount namespace), a new profile with Thunderbird's own add-on settings: Vantel running
    first, Thunderbird's start reads as starting, never as not responding nor as a missing
    add-on, and the note follows the selection; Vantel started again while Thunderbird runs
    never offers Add either; the diagnostics' change log holds neither."""
    thunderbird = Thunderbird(desktop, None, [desktop.paths.mailbox], addon_prefs=False,
                              wrapper=installed_for_every_user(desktop, built_addon(desktop)))
    desktop.seed_defaults(SETUP_DONE)
    app = desktop.start_app()
    app.wait_window("Vantel", timeout=30)
    app.wait_text("Thunderbird isn't open", timeout=20)
    thunderbird.start()
    # Thunderbird shows its window before its add-ons start: the note window says it is starting.
    watch_note_window(app, "No message selected", loaded(60), "Thunderbird starting")
    desktop.screenshot("realapp-thunderbird-everyone-connected")
    show_inbox(thunderbird)
    thunderbird.click_message(SUBJECT)
    watch_note_window(app, SUBJECT, 20, "following Thunderbird")
    desktop.screenshot("realapp-thunderbird-everyone-following")

    # Vantel again, Thunderbird running: the host reaches the new copy within its grace.
    status, _ = app.terminate()
    check(status == 0, f"vantel exited with {status}")
    app = desktop.start_app()
    app.wait_window("Vantel", timeout=30)
    watch_note_window(app, SUBJECT, loaded(30), "Vantel started beside a running Thunderbird")
    wait_until(lambda: not covered_by(desktop, app, thunderbird), 15,
               "the note window opened beside Thunderbird's, not under it")
    desktop.screenshot("realapp-thunderbird-everyone-reopened")
    log = diagnostics_log(app)
    check(log, "the diagnostics show no change log")
    check(not any("not connected" in line or "timed out" in line for line in log),
          f"the change log holds a false alarm: {log}")
    status, _ = app.terminate()
    check(status == 0, f"vantel exited with {status}")


road_thunderbird_for_every_user.standin = False


def thunderbird_nodes(thunderbird):
    """Role and name of every named node of Thunderbird's tree, for a failure's message."""
    application = thunderbird.application()
    seen = []
    for node in descendants(application) if application else []:
        try:
            if node.name:
                seen.append(f"{node.getRoleName()} {node.name!r}")
        except Exception:
            continue
    return seen


def road_thunderbird_add_on_enabled_by_the_user(desktop):
    """The build tree's Vantel, a new profile with Thunderbird's own add-on settings (what it
    puts in from another program starts switched off): setup's Mail page offers "Add Vantel to
    Thunderbird" at once; the alert says what Thunderbird will show, and Thunderbird reopened
    shows just that ("Vantel added to Thunderbird" in its ☰ menu); Enable there, and the page
    says Vantel can see Thunderbird within three seconds; setup's end opens the note window
    beside Thunderbird's, not under it."""
    thunderbird = Thunderbird(desktop, None, [desktop.paths.mailbox], addon_prefs=False)
    os.makedirs(os.path.join(desktop.root, ".thunderbird"), exist_ok=True)
    with open(os.path.join(desktop.root, ".thunderbird", "profiles.ini"), "w", encoding="utf-8") as file:
        file.write(f"[Profile0]\nName=default\nIsRelative=0\nPath={thunderbird.profile}\nDefault=1\n")
    thunderbird.start()
    app = desktop.start_app(skip_setup=False)
    setup_opens_alone(app, desktop, "realapp-thunderbird-user-welcome")
    app.press("Set up Vantel")
    for sentence in ("Keep Vantel in my", "I use Thunderbird for"):
        app.wait_text(sentence, timeout=15)
        app.press("Continue")
    app.wait_text("Vantel can't see Thunderbird yet", timeout=20)
    wait_until(lambda: app.find(name="Add Vantel to Thunderbird", role="push button"), 10,
               'the step "Add Vantel to Thunderbird" on the Mail page')
    move_to_front(desktop, "Set Up Vantel", 640, 160)
    desktop.screenshot("realapp-thunderbird-user-mail-page")
    app.click_into(app.find(name="Add Vantel to Thunderbird", role="push button")[0])
    app.wait_text("Quit and reopen Thunderbird", timeout=15)
    check(any('"Vantel added to Thunderbird"' in t for t in app.texts()), "the alert does not name Thunderbird's notice")
    desktop.screenshot("realapp-thunderbird-user-added")
    app.press("OK")

    # As the alert says: Thunderbird reopened, its ☰ menu, the notice, Enable. Its new window
    # opens over setup's, which is brought back over it with the step it shows.
    thunderbird.quit()
    thunderbird.start()
    setup = desktop.run(["xdotool", "search", "--onlyvisible", "--name", "^Set Up Vantel$"]).stdout.split()[0]
    wait_until(lambda: stacked_above(desktop, setup, thunderbird.main_window()), loaded(10),
               "setup's next step over Thunderbird's new window")
    time.sleep(1)
    check(stacked_above(desktop, setup, thunderbird.main_window()), "Thunderbird's window went over setup again")
    desktop.screenshot("realapp-thunderbird-user-reopened")
    app.wait_text("and choose Enable.", timeout=loaded(30))
    thunderbird.click("☰ menu", lambda role, text: role == "push button" and text in (
        "AppMenu", "Thunderbird Menu", "Application menu"))
    desktop.screenshot("realapp-thunderbird-user-menu")
    try:
        thunderbird.click("notice", lambda role, text: "Vantel added to Thunderbird" in (text or ""), timeout=10)
    except Failure as failure:
        raise Failure(f"{failure}; Thunderbird shows {thunderbird_nodes(thunderbird)[:80]}") from None
    desktop.screenshot("realapp-thunderbird-user-prompt")
    thunderbird.click("Enable", lambda role, text: role == "push button" and text == "Enable")
    enabled = time.monotonic()
    app.wait_text("Vantel can see Thunderbird.", timeout=loaded(10))
    took = time.monotonic() - enabled
    print(f"  the Mail page said connected {took:.1f} s after Enable")
    check(took <= loaded(3), f"the Mail page took {took:.1f} s to follow the add-on")
    move_to_front(desktop, "Set Up Vantel", 640, 160)
    desktop.screenshot("realapp-thunderbird-user-connected")

    # On to the end: "Select an email in Thunderbird and Vantel opens its note", and the note
    # window setup's last button opens can be seen beside Thunderbird's window.
    for _ in range(4):
        if any("opens Home whenever you need it." in t for t in app.texts()):
            break
        app.press("Finish" if app.find(name="Finish", role="push button") else "Continue")
        time.sleep(0.5)
    app.wait_text("opens Home whenever you need it.", timeout=15)
    thunderbird.key("Escape")  # Thunderbird in front, as after the user's last click there
    app.press(next(b.name for b in app.find(role="push button") if (b.name or "").startswith("Open ")))
    wait_until(lambda: not any(w.name == "Set Up Vantel" for w in app.showing_windows()), 10, "setup to close")
    app.wait_window("Vantel", timeout=15)
    wait_until(lambda: not covered_by(desktop, app, thunderbird), 15,
               "the note window after setup beside Thunderbird's, not under it")
    desktop.screenshot("realapp-thunderbird-user-after-setup")
    status, _ = app.terminate()
    check(status == 0, f"vantel exited with {status}")


road_thunderbird_add_on_enabled_by_the_user.standin = False


def profiles_ini_for(desktop, thunderbird):
    """Thunderbird's list of profiles, naming the road's as the one it opens."""
    os.makedirs(os.path.join(desktop.root, ".thunderbird"), exist_ok=True)
    with open(os.path.join(desktop.root, ".thunderbird", "profiles.ini"), "w", encoding="utf-8") as file:
        file.write(f"[Profile0]\nName=default\nIsRelative=0\nPath={thunderbird.profile}\nDefault=1\n")


def our_add_on(thunderbird):
    """Our add-on's entry in the profile's extensions.json, once Thunderbird has written it."""
    try:
        with open(os.path.join(thunderbird.profile, "extensions.json"), encoding="utf-8") as file:
            listed = json.load(file).get("addons", [])
    except (OSError, ValueError):
        return None
    return next((a for a in listed if a.get("id") == "mail@vantel.app"), None)


def stacked_above(desktop, window, other):
    """Whether X window `window` is above `other` in the window manager's stacking order."""
    text = desktop.run(["xprop", "-root", "_NET_CLIENT_LIST_STACKING"], check=False).stdout
    order = [int(w, 16) for w in re.findall(r"0x[0-9a-fA-F]+", text)]  # bottom to top
    a, b = int(window, 0), int(other, 0)
    return a in order and b in order and order.index(a) > order.index(b)


def road_thunderbird_over_note(desktop):
    """Thunderbird given the whole screen over the note window, as a user gives it the part
    of the screen the note window stands on: each message then chosen in it by the keyboard
    shows in the note window, which comes up above Thunderbird's window where it stands,
    the keyboard left in Thunderbird."""
    thunderbird = Thunderbird(desktop, built_addon(desktop), [desktop.paths.mailbox, JOBS_MAILBOX])
    profiles_ini_for(desktop, thunderbird)
    desktop.seed_defaults(SETUP_DONE)
    window = thunderbird.start()
    app = desktop.start_app()
    app.wait_window("Vantel", timeout=30)
    app.wait_text("No message selected", timeout=loaded(60))
    show_inbox(thunderbird)
    thunderbird.click_message(SUBJECT)
    app.wait_text(SUBJECT, timeout=20)
    note = app.x_window()
    before = note_window_frame(desktop, app)
    width, height = (int(v) for v in desktop.screen.split("x"))
    desktop.run(["xdotool", "windowsize", window, str(width), str(height - 40)], check=False)
    wait_until(lambda: thunderbird.geometry()[2] >= width - 20, loaded(10), "Thunderbird across the screen")
    tb = str(int(window, 0))
    for key, subject in (("Up", OTHER_SUBJECT), ("Down", SUBJECT), ("Up", OTHER_SUBJECT)):
        # The user back in Thunderbird, which comes over the note window.
        desktop.run(["xdotool", "windowactivate", "--sync", window], check=False)
        wait_until(lambda: stacked_above(desktop, window, note), loaded(10), "Thunderbird over the note window")
        thunderbird.key(key)
        app.wait_text(subject, timeout=20)
        wait_until(lambda: stacked_above(desktop, note, window), loaded(10),
                   f'the note window above Thunderbird after "{subject}" was chosen')
        active = desktop.run(["xdotool", "getactivewindow"], check=False).stdout.strip()
        check(active == tb, f"the keyboard left Thunderbird ({tb}) for window {active}")
    check(note_window_frame(desktop, app)[:2] == before[:2],
          f"the note window moved from {before} to {note_window_frame(desktop, app)}")
    desktop.screenshot("realapp-thunderbird-over-note")
    thunderbird.quit()
    status, _ = app.terminate()
    check(status == 0, f"vantel exited with {status}")


road_thunderbird_over_note.standin = False


def road_thunderbird_after_the_package(desktop):
    """What `apt-get purge vantel` leaves once the package's Vantel has run: our add-on in the
    profile Thunderbird uses, switched on, and no host registered, neither for every user nor
    for this one. Thunderbird runs; the build tree's Vantel, launched, registers itself for
    this user, and the add-on, which tries again every few seconds, connects without
    Thunderbird being reopened. Nothing on the way tells the user to reopen it."""
    thunderbird = Thunderbird(desktop, built_addon(desktop), [desktop.paths.mailbox])
    profiles_ini_for(desktop, thunderbird)
    host = os.path.join(desktop.root, ".mozilla", "native-messaging-hosts", "app.vantel.mail.json")
    os.remove(host)
    check(not glob.glob("/usr/lib*/mozilla/native-messaging-hosts/app.vantel.mail.json"),
          "a host is registered for every user of this machine")
    desktop.seed_defaults(SETUP_DONE)
    thunderbird.start()
    wait_until(lambda: (our_add_on(thunderbird) or {}).get("active"), loaded(40), "Thunderbird to start the add-on")
    app = desktop.start_app()
    app.wait_window("Vantel", timeout=30)
    deadline = time.monotonic() + loaded(40)
    while not any("No message selected" in t for t in app.texts()):
        said = [t for t in app.texts() if "reopen Thunderbird" in (t or "")]
        check(not said, f"the note window tells the user to reopen Thunderbird: {said[0] if said else ''}")
        check(time.monotonic() < deadline, f"the add-on never connected; the note window shows {app.texts()[:12]}")
        time.sleep(0.3)
    with open(host, encoding="utf-8") as file:
        registered = json.load(file)
    check(registered["path"] == os.path.realpath(desktop.paths.vantel), f"the host registered is {registered['path']}")
    desktop.screenshot("realapp-thunderbird-after-the-package")
    status, _ = app.terminate()
    check(status == 0, f"vantel exited with {status}")


road_thunderbird_after_the_package.standin = False


def road_thunderbird_add_on_switched_off(desktop):
    """Thunderbird across a laptop's screen holds our add-on switched off, as it takes any an
    other program put in, and offers it in its ☰ menu. The note window says it is switched
    off (never "Add Vantel to Thunderbird"), names the notice in the ☰ menu, and stands clear
    of the ☰ button it tells the user to press. Cancel in Thunderbird's prompt takes the
    notice away: the note window then says where to switch Vantel on instead."""
    thunderbird = Thunderbird(desktop, built_addon(desktop), [desktop.paths.mailbox], addon_prefs=False)
    profiles_ini_for(desktop, thunderbird)
    desktop.seed_defaults(SETUP_DONE)
    window = thunderbird.start()
    width, height = (int(v) for v in desktop.screen.split("x"))
    desktop.run(["xdotool", "windowsize", window, str(width), str(height - 40)], check=False)
    wait_until(lambda: thunderbird.geometry()[2] >= width - 20, loaded(10), "Thunderbird across the screen")
    wait_until(lambda: our_add_on(thunderbird), loaded(40), "Thunderbird to find the add-on")
    check(not our_add_on(thunderbird).get("active"), "Thunderbird switched the add-on on by itself")
    app = desktop.start_app()
    app.wait_window("Vantel", timeout=30)
    note_window_until(desktop, app, "Vantel is switched off in Thunderbird", loaded(30))
    app.wait_text('choose "Vantel added to Thunderbird" and choose Enable.', timeout=5)
    check(not app.find(name="Add Vantel to Thunderbird"), 'the note window offers "Add Vantel to Thunderbird"')

    import pyatspi

    def menu_button():
        return thunderbird.node(lambda role, text: role == "push button" and text in (
            "AppMenu", "Thunderbird Menu", "Application menu"))

    button = wait_until(menu_button, 20, "Thunderbird's ☰ button")
    bx, by, bwidth, bheight = button.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)

    def clear():
        x, y, w, h = note_window_frame(desktop, app)
        return x >= bx + bwidth or x + w <= bx or y >= by + bheight or y + h <= by

    wait_until(clear, 10, f"the note window clear of Thunderbird's ☰ button at {bx},{by} {bwidth}x{bheight}"
               f" (it is at {note_window_frame(desktop, app)})")
    desktop.screenshot("realapp-thunderbird-switched-off")

    # Thunderbird's prompt opened from its notice, and cancelled.
    thunderbird.click("☰ menu", lambda role, text: role == "push button" and text in (
        "AppMenu", "Thunderbird Menu", "Application menu"))
    thunderbird.click("notice", lambda role, text: "Vantel added to Thunderbird" in (text or ""), timeout=10)
    thunderbird.click("Cancel", lambda role, text: role == "push button" and text == "Cancel")
    wait_until(lambda: our_add_on(thunderbird).get("seen"), loaded(15), "Thunderbird to mark the add-on seen")
    app.wait_text("choose Add-ons and Themes in the ☰ menu, then Extensions, and switch Vantel on.",
                  timeout=loaded(10))
    said = [t for t in app.texts() if "Vantel added to Thunderbird" in (t or "")]
    check(not said, f"the note window still points at the notice Thunderbird took away: {said}")
    check(any("Vantel is switched off in Thunderbird" in t for t in app.texts()), "the title changed")
    desktop.run(["xdotool", "windowactivate", "--sync", app.x_window()], check=False)
    desktop.screenshot("realapp-thunderbird-switched-off-cancelled")
    status, _ = app.terminate()
    check(status == 0, f"vantel exited with {status}")


road_thunderbird_add_on_switched_off.standin = False
road_thunderbird_add_on_switched_off.screen = "1366x768"


HOME_SUBJECT = "Allotment rota for the spring"


def home_mailbox(desktop):
    """A second profile's mailbox: one message of its own."""
    home_box = os.path.join(desktop.root, "home-mailbox.json")
    with open(home_box, "w", encoding="utf-8") as file:
        json.dump({"accounts": [{"id": "home", "name": "Home", "addresses": ["sam@home.example"], "mailboxes": [
            {"name": "INBOX", "messages": [{
                "rowID": 1, "messageID": "rota-2026@allotments.example", "subject": HOME_SUBJECT,
                "sender": "Jo Reed <jo@allotments.example>", "dateReceived": 1764581415, "dateSent": 1764581400,
                "to": ["sam@home.example"], "content": "Sam, your week is the second one."}]}]}]}, file)
    return home_box


def work_then_home(desktop, home_addon):
    """Thunderbird on profile "work" (with the add-on) shown in the note window, then a
    second one on profile "home" (its add-on `home_addon`) with its message clicked."""
    work = Thunderbird(desktop, built_addon(desktop), [desktop.paths.mailbox], profile="work-profile")
    home = Thunderbird(desktop, home_addon, [home_mailbox(desktop)], profile="home-profile")
    desktop.seed_defaults(SETUP_DONE)
    app = desktop.start_app()
    app.wait_window("Vantel", timeout=30)
    app.wait_text("Thunderbird isn't open", timeout=20)
    work.start()
    app.wait_text("No message selected", timeout=loaded(60))
    show_inbox(work)
    work.click_message(SUBJECT)
    app.wait_text(SUBJECT, timeout=20)
    home.start()
    show_inbox(home)
    home.click_message(HOME_SUBJECT)
    return app, work, home


def road_thunderbird_two_profiles(desktop):
    """Two Thunderbird profiles open at once, each with the add-on: one link each, and the note
    follows the one the user is in: a message selected in the second, then clicked in the
    first, then in the second again, each shown and kept, with no flapping between them."""
    app, work, home = work_then_home(desktop, built_addon(desktop))
    app.wait_text(HOME_SUBJECT, timeout=20)
    desktop.screenshot("realapp-thunderbird-two-home")

    def stays(subject, other, seconds=3):
        """`subject` shown and kept for a few seconds, `other` never shown meanwhile."""
        app.wait_text(subject, timeout=20)
        until = time.monotonic() + seconds
        while time.monotonic() < until:
            texts = app.texts()
            if any(other in t for t in texts) or not any(subject in t for t in texts):
                raise Failure(f'the note window left "{subject}": {texts[:12]}')
            time.sleep(0.2)

    # A user clicks into the other window first; its rows are read once it is in front.
    desktop.run(["xdotool", "windowactivate", "--sync", work.main_window()], check=False)
    work.click_message(SUBJECT)
    stays(SUBJECT, HOME_SUBJECT)
    desktop.screenshot("realapp-thunderbird-two-work")
    desktop.run(["xdotool", "windowactivate", "--sync", home.main_window()], check=False)
    home.click_message(HOME_SUBJECT)
    stays(HOME_SUBJECT, SUBJECT)
    status, _ = app.terminate()
    check(status == 0, f"vantel exited with {status}")


road_thunderbird_two_profiles.standin = False


def road_thunderbird_profile_without_add_on(desktop):
    """A Thunderbird on profile "work" is connected; a second one on profile "home", which
    never had the add-on, comes in front with a message clicked: the note window says the
    add-on isn't connected, never keeps work's email, and keys typed into it then go into
    no note. Back in work's window, work's message is shown again."""
    app, work, home = work_then_home(desktop, None)
    note_window_until(desktop, app, "isn't connected", loaded(20))
    until = time.monotonic() + 3
    while time.monotonic() < until:
        texts = app.texts()
        check(not any(SUBJECT in t for t in texts), f"work's email shown while home is in front: {texts[:12]}")
        check(any("isn't connected" in t for t in texts), f"the note window left its notice: {texts[:12]}")
        time.sleep(0.2)
    desktop.screenshot("realapp-thunderbird-profile-without-add-on")
    # The advice is home's: the add-on in work's profile is on, but not in this one.
    check(not any("connects within a few seconds" in t for t in app.texts()),
          f"the note window says the add-on is on: {app.texts()[:12]}")
    # The user clicks into the note window and types: no note takes the keys.
    move_to_front(desktop, "Vantel", 782, 0)
    desktop.run(["xdotool", "type", "--delay", "40", "typed while home was in front"], timeout=30)
    time.sleep(2.0)  # past the autosave
    check(desktop.note_for(MESSAGE_ID) is None, f"work's email took a note: {desktop.note_for(MESSAGE_ID)!r}")

    desktop.run(["xdotool", "windowactivate", "--sync", work.main_window()], check=False)
    work.click_message(SUBJECT)
    app.wait_text(SUBJECT, timeout=20)
    status, _ = app.terminate()
    check(status == 0, f"vantel exited with {status}")


road_thunderbird_profile_without_add_on.standin = False


def check_no_bare_mail(app):
    """Every text on screen names the mail client by its name."""
    bare = [t for t in app.texts() if t and re.search(r"\bMail\b(?! Stand-in| Connection)", t)]
    check(not bare, f"texts name the mail client as a bare Mail: {bare}")


def road_desktop(desktop):
    """Vantel as a Linux desktop citizen: while it runs, a mistyped command line gets the
    usage on stderr and status 2 and reaches nothing; the note window, Settings and Home
    carry the app's icon; Settings fits a 1280x720 screen and is whole on this one, every
    page shown; Data & Privacy's "Forget…" asks first, then takes the email without a note
    out of its company and leaves the one with a note; About shows the icon."""
    desktop.seed_defaults({**SETUP_DONE, "tobrenz.pref.threads.rememberOpenedEmails": {"type": "bool", "value": True}})
    app = desktop.start_app()
    app.wait_window("Vantel")
    # Nothing selected yet: the note window names the stand-in as the mail client.
    app.wait_text("Select a message in Mail Stand-in", timeout=25)
    check_no_bare_mail(app)
    # An email only opened, and one with a note: both are filed into their companies.
    desktop.mailsim("select", OTHER_ROW_ID)
    app.wait_text(OTHER_SUBJECT, timeout=25)
    desktop.mailsim("select", ROW_ID)
    app.wait_text(SUBJECT, timeout=25)
    app.click_into(editor_of(app))
    app.type(TYPED)
    wait_until(lambda: desktop.note_for(MESSAGE_ID) == TYPED, 10, f'"{TYPED}" saved')
    filed = ("SELECT r.message_id FROM thread_items i JOIN email_references r ON r.id = i.email_reference_id"
             " ORDER BY r.message_id")

    def filed_ids():
        return sorted(m.strip("<>") for (m,) in (query(desktop.database, filed) or []))

    wait_until(lambda: filed_ids() == sorted([MESSAGE_ID, OTHER_MESSAGE_ID]), 15, "both emails in their companies")

    # A mistyped command reaches neither a new copy nor the running one.
    def copies():
        return sorted(desktop.vantel_pids())

    before = copies()
    windows = sorted(x_windows_of(desktop, app))
    for arguments in (["add-notes", "x"], ["--frobnicate"], ["x"]):
        result = desktop.run([desktop.paths.vantel, *arguments], check=False)
        check(result.returncode == 2, f"vantel {' '.join(arguments)} exited with {result.returncode}")
        check("Usage: vantel" in result.stderr and not result.stdout,
              f"vantel {' '.join(arguments)} printed {result.stdout!r} / {result.stderr!r}")
    for arguments, expected in ((["--version"], "Vantel "), (["--help"], "add-note")):
        result = desktop.run([desktop.paths.vantel, *arguments], check=False)
        check(result.returncode == 0 and expected in result.stdout,
              f"vantel {arguments[0]}: {result.returncode} {result.stdout!r} {result.stderr!r}")
    time.sleep(0.5)
    check(copies() == before, f"a command line left vantel processes: {copies()}")
    check(sorted(x_windows_of(desktop, app)) == windows, "a command line opened or closed a window")

    note = x_windows_of(desktop, app, "Vantel")[0]
    check(has_icon(desktop, note), "the note window has no icon")
    desktop.press_keys(note, "ctrl+comma")
    app.wait_window("Settings")
    settings = wait_until(lambda: (x_windows_of(desktop, app, "Settings") or [None])[0], 10, "the Settings window")
    check(has_icon(desktop, settings), "Settings has no icon")
    # Its frame (title bar included) within 1280x720, and whole on this 1280x800 screen.
    frame = desktop.run(["xwininfo", "-frame", "-id", str(settings)]).stdout
    values = {key.strip(): value.strip() for key, _, value in (line.partition(":") for line in frame.splitlines())}
    left, top = int(values["Absolute upper-left X"]), int(values["Absolute upper-left Y"])
    width, height = int(values["Width"]), int(values["Height"])
    check(width <= 1280 and height <= 720, f"Settings is {width}x{height}, more than a 1280x720 screen")
    check(left >= 0 and top >= 0 and left + width <= 1280 and top + height <= 800,
          f"Settings lies partly off the screen: {width}x{height} at {left},{top}")

    for page in ("General", "Appearance", "Writing", "Teams", "Account", "Data & Privacy"):
        press_named(app, page)
        try:
            page_heading(app, page)
        except Failure:
            press_named(app, page)  # a press lost under load: a user clicks again
            page_heading(app, page)
        time.sleep(0.4)
        desktop.screenshot("realapp-desktop-settings-" + page.split()[0].lower())

    press_named(app, "Forget…")
    app.wait_window("Forget emails without notes?", timeout=10)
    check_sheet(desktop, app, None, owner="Settings")
    desktop.screenshot("realapp-desktop-forget")
    app.press("Forget", window="Forget emails without notes?")
    wait_until(lambda: filed_ids() == [MESSAGE_ID], 15, "only the email with a note left in its company")
    check(desktop.note_for(MESSAGE_ID) == TYPED, "the note changed")

    # The alert is modal: a click on Settings' close button while it is still going away is
    # refused, as it is for a user, who then clicks again.
    wait_until(lambda: not any(w.name == "Forget emails without notes?" for w in app.showing_windows()),
               30, "the Forget alert to close")
    def settings_open():
        return any(w.name == "Settings" for w in app.showing_windows())
    app.close_window("Settings")
    try:
        wait_until(lambda: not settings_open(), 10, "Settings to close")
    except Failure:
        if settings_open():
            app.close_window("Settings")
        wait_until(lambda: not settings_open(), 30, "Settings to close")
    click_named(app, "Home")
    app.wait_window("Today", timeout=20)
    home = wait_until(lambda: (x_windows_of(desktop, app, "Today") or [None])[0], 10, "the Home window")
    check(has_icon(desktop, home), "Home has no icon")
    status, _ = app.terminate()
    check(status == 0, f"vantel exited with {status}")


def stress_count(name, default, full):
    """A count of the screen-reader road: `VANTEL_STRESS_<NAME>` when set, else the full
    run's count under VANTEL_STRESS_FULL=1, else the small default that keeps CI quick."""
    value = os.environ.get("VANTEL_STRESS_" + name)
    if value:
        return int(value)
    return full if os.environ.get("VANTEL_STRESS_FULL") == "1" else default


class TreeReaders:
    """Stand-ins for screen readers (tree_reader.py): each walks the application's whole
    accessibility tree in a loop and reads the sources of its newest events, until stopped."""

    def __init__(self, desktop, app, options):
        script = os.path.join(os.path.dirname(os.path.abspath(__file__)), "tree_reader.py")
        self.readers = [desktop.spawn(f"tree reader {i}", ["/usr/bin/python3", script, *extra, str(app.process.pid)],
                                      stdout=subprocess.PIPE, stderr=subprocess.PIPE)
                        for i, extra in enumerate(options)]

    def stop(self):
        """Stops every reader; what each read (passes, nodes, events)."""
        counts = []
        for reader in self.readers:
            if reader.poll() is None:
                reader.send_signal(signal.SIGTERM)
        for reader in self.readers:
            try:
                out, err = reader.communicate(timeout=30)
            except subprocess.TimeoutExpired:
                # A question to an application that hangs (a dying one) holds the reader.
                reader.kill()
                out, err = reader.communicate()
            lines = out.decode(errors="replace").strip().splitlines()
            try:
                counts.append(json.loads(lines[-1]))
            except (IndexError, ValueError):
                counts.append({"ended": reader.returncode, "said": err.decode(errors="replace")[-500:]})
        return counts


def sanitizer_report(log):
    """The first sanitizer report in the app's log, or None."""
    for marker in ("ERROR: AddressSanitizer", "ERROR: LeakSanitizer", "runtime error:", "WARNING: AddressSanitizer"):
        at = log.find(marker)
        if at >= 0:
            return log[max(0, at - 200):at + 6000]
    return None


def road_screen_reader(desktop):
    """Vantel with screen readers reading: two clients walk the whole accessibility tree in a
    loop (one asking everything a screen reader asks and following the events, one only
    the structure, faster; both also ask for a child one past the last, as a reader whose
    count went stale does), while the user switches Settings pages, opens and closes the
    sheets Settings and Home offer, switches Home pages and types in the note. The app stays
    up, exits cleanly and, on a sanitized build run with VANTEL_REAL_APP_SANITIZER=1,
    reports nothing. Counts: VANTEL_STRESS_SWITCHES, VANTEL_STRESS_SHEETS (small by
    default), or VANTEL_STRESS_FULL=1 for the full run (500 page switches, 200 sheets)."""
    switches = stress_count("SWITCHES", 42, 500)
    sheets = stress_count("SHEETS", 12, 200)
    desktop.seed_defaults({**SETUP_DONE, "tobrenz.pref.advancedOrganising": {"type": "bool", "value": True}})
    app = desktop.start_app()
    app.wait_window("Vantel", timeout=40)
    desktop.mailsim("select", ROW_ID)
    app.wait_text(SUBJECT, timeout=40)

    def alive(during):
        if app.running():
            return
        log = app.log_text()
        report = sanitizer_report(log)
        raise Failure(f"vantel ended ({app.process.poll()}) during {during}; "
                      + (f"report: {report}" if report else f"log: {log[-3000:]}"))

    known = {}  # (window, name) -> the node last found: sidebar rows and tiles stay

    def act(name, action=None, window=None):
        """Runs the control's press, or its action of that name. A Home tile's name ends in
        its count ("Companies, 1")."""
        def usable(node):
            try:
                if node.name != name and not node.name.startswith(name + ", "):
                    return None
                actions = node.queryAction()
                names = [actions.getName(i) for i in range(actions.nActions)]
            except Exception:
                return None
            wanted = action or next((n for n in names if n.lower() in ("press", "click")), None)
            return (node, names.index(wanted)) if wanted in names else None

        def control():
            if (window, name) in known and (found := usable(known[window, name])):
                return found
            roots = [w for w in app.showing_windows() if window is None or w.name == window]
            for root in roots:
                for node in app.find(root=root):
                    if found := usable(node):
                        known[window, name] = node
                        return found
            return None
        try:
            on_fresh_node(control, lambda found: found[0].queryAction().doAction(found[1]), 30,
                          f'"{action or "press"}" of "{name}"' + (f' in "{window}"' if window else ""))
        except Failure as failure:
            shown = [(w.name, sorted({n.name for n in app.find(root=w) if n.name})[:80]) for w in app.showing_windows()]
            raise Failure(f"{failure}; on screen: {shown}") from None

    typed = []

    def type_in_note(word):
        alive("typing in the note")
        desktop.run(["xdotool", "windowactivate", "--sync", note], check=False)
        wait_until(lambda: alive("typing in the note") or (active_title(desktop) == "Vantel"
                                                            and has_keyboard(app, "Private note", "text")), 15,
                   "the note with the keyboard")
        desktop.run(["xdotool", "key", "ctrl+End"])
        desktop.run(["xdotool", "type", "--delay", "20", (" " if typed else "") + word], timeout=30)
        typed.append(word)
        wait_until(lambda: alive("typing in the note") or desktop.note_for(MESSAGE_ID) == " ".join(typed), 15,
                   f'"{word}" saved')

    settings_pages = ("General", "Appearance", "Writing", "Rules", "Data & Privacy", "Teams", "Account")

    def show_settings(page, during):
        for attempt in range(3):
            alive(during)
            act(page, window="Settings")
            try:
                page_heading(app, page)
                return
            except Failure:
                alive(during)
                if attempt == 2:
                    raise
                # Under a loaded machine a press can be lost; a user would click again.

    shown = {"home": None}  # the title of Home's window, its page
    home_pages = ("Waiting", "Pinned", "Companies", "Applications", "No Reply in 7 Days", "Weekly Review",
                  "Important", "Today")

    def show_home(page, during):
        alive(during)
        act(page, window=shown["home"])
        wait_until(lambda: any(w.name == page for w in app.showing_windows()), 15, f'Home on "{page}"')
        return page

    # (window, page to show first or None, control, action or None for its press, and for a
    # panel inside the window instead of a window of its own, a node it shows)
    palette_field = "Go to a place, company, list or action"
    sheet_openers = (
        ("Settings", "Appearance", "Restore Defaults…", None, None),
        ("Settings", "Data & Privacy", "See All…", None, None),
        ("Settings", "Data & Privacy", "Forget…", None, None),
        ("Settings", "Rules", "New Rule…", None, None),
        ("Settings", "Data & Privacy", "Backup & Export Notes…", None, None),
        ("Settings", "Appearance", "Your own font…", None, None),
        ("Home", None, "Open Quickly", None, palette_field),
        ("Home", None, "Personal", "Rename…", None),
    )

    def sheet(number):
        window, page, control, action, panel = sheet_openers[number % len(sheet_openers)]
        during = f'sheet {number + 1} of {sheets} ("{action or control}")'
        if window == "Settings":
            if page:
                show_settings(page, during)
            owner = "Settings"
        else:
            if page and shown["home"] != page:
                shown["home"] = show_home(page, during)
            owner = shown["home"]
        # By the node, not the title: Home's window takes the title of the page it shows.
        before = set(app.showing_windows())
        act(control, action, window=owner)
        if panel:
            wait_until(lambda: alive(during) or app.find(name=panel), 15, f'the panel of {during}')
            desktop.run(["xdotool", "windowactivate", "--sync", str(app.x_windows(owner)[0])], check=False)
            wait_until(lambda: has_keyboard(app, panel, "text"), 10, f"the panel of {during} with the keyboard")
            for attempt in range(3):
                desktop.run(["xdotool", "key", "Escape"])
                try:
                    wait_until(lambda: alive(during) or not app.find(name=panel), 5, f"the panel of {during} to close")
                    return
                except Failure:
                    if attempt == 2:
                        raise

        def opened():
            alive(during)
            fresh = [w for w in app.showing_windows() if w not in before]
            return fresh[0] if fresh else None

        opened_window = wait_until(opened, 15, f"the window of {during}")
        title = opened_window.name

        def active():
            import pyatspi
            return opened_window.getState().contains(pyatspi.STATE_ACTIVE)

        wait_until(active, 10, f'"{title}" active')
        desktop.run(["xdotool", "key", "Escape"])
        try:
            wait_until(lambda: alive(during) or opened_window not in app.showing_windows(), 10,
                       f'"{title}" to close on Escape')
        except Failure as failure:
            raise Failure(f"{failure}; active: {active_title(desktop)!r}, the keyboard at {focused_nodes(app)}") from None

    readers = TreeReaders(desktop, app, [[], ["--quick"]])
    counts = []
    started = time.monotonic()
    try:
        note = str(wait_until(lambda: app.x_windows("Vantel"), 10, "the note window")[0])
        type_in_note(TYPED)
        act("Home", window="Vantel")
        app.wait_window("Today", timeout=30)
        shown["home"] = "Today"
        desktop.press_keys(note, "ctrl+comma")
        app.wait_window("Settings", timeout=20)

        # The sheets spread evenly between the page switches; Home changes page and the
        # note gets a word now and then.
        done_sheets = 0
        for number in range(switches):
            show_settings(settings_pages[number % len(settings_pages)], f"page switch {number + 1} of {switches}")
            while done_sheets < sheets and done_sheets * switches <= number * sheets:
                sheet(done_sheets)
                done_sheets += 1
            if number % 4 == 3:
                shown["home"] = show_home(home_pages[(number // 4) % len(home_pages)], f"Home page after switch {number + 1}")
            if number % 50 == 25:
                type_in_note(f"w{number}")
        while done_sheets < sheets:
            sheet(done_sheets)
            done_sheets += 1
        type_in_note("last")
        check((desktop.note_for(MESSAGE_ID) or "") == " ".join(typed),
              f"the note holds {desktop.note_for(MESSAGE_ID)!r}, not {' '.join(typed)!r}")
        alive("the end")
        counts = readers.stop()
        status, _ = app.terminate(timeout=30)
        report = sanitizer_report(app.log_text())
        check(report is None, f"a sanitizer reported: {report}")
        check(status == 0, f"vantel exited with {status}")
    finally:
        if not counts:
            counts = readers.stop()
    check(all(c.get("passes", 0) > 0 for c in counts), f"a tree reader never read the whole tree: {counts}")
    print(f"  {switches} Settings page switches and {sheets} sheets in {time.monotonic() - started:.0f} s; "
          f"the tree readers read {counts}")


def menu_bar_titles(app, title):
    """The titles of the menu bar of the window of that title, in their order."""
    def titles():
        for window in app.showing_windows():
            if window.name != title:
                continue
            for bar in app.find(role="menu bar", root=window):
                names = [bar.getChildAtIndex(i).name for i in range(bar.childCount)]
                if names:
                    return names
        return None
    return wait_until(titles, 10, f'the menu bar of "{title}"')


def road_menus_and_sheet_buttons(desktop):
    """The menus and sheets of a Linux desktop: the note window's bar reads File, Edit, View,
    Format, Help; Home's has Edit but no Format (it has no note text to format); Alt+E opens
    Edit by its mnemonic and its Select All (S) selects the note, which typing then replaces;
    Home's New List sheet has Cancel and Create side by side at its bottom right,
    the primary the default (Return), and Escape cancels it with nothing made."""
    desktop.seed_defaults({**SETUP_DONE, "tobrenz.pref.advancedOrganising": {"type": "bool", "value": True}})
    app = desktop.start_app()
    app.wait_window("Vantel")
    desktop.mailsim("select", ROW_ID)
    app.wait_text(SUBJECT, timeout=25)
    app.click_into(editor_of(app))
    desktop.run(["xdotool", "type", "--delay", "30", "first words"], timeout=30)
    wait_until(lambda: desktop.note_for(MESSAGE_ID) == "first words", 10, '"first words" saved')

    note_menus = menu_bar_titles(app, "Vantel")
    check([m for m in note_menus if m in ("File", "Edit", "View", "Format", "Help")] ==
          ["File", "Edit", "View", "Format", "Help"], f"the note window's menus: {note_menus}")

    # Edit by its letter, then Select All by its own: typing replaces the whole note.
    wait_until(lambda: has_keyboard(app, "Private note", "text"), 10, "the note with the keyboard")
    desktop.run(["xdotool", "key", "alt+e"])
    time.sleep(0.7)  # the menu is off the accessibility bus
    desktop.screenshot("realapp-looks-edit-menu")
    desktop.run(["xdotool", "key", "s"])
    time.sleep(0.3)
    desktop.run(["xdotool", "type", "--delay", "30", "all new"], timeout=30)
    wait_until(lambda: desktop.note_for(MESSAGE_ID) == "all new", 10,
               f"Edit > Select All, then typing (the note is {desktop.note_for(MESSAGE_ID)!r})")

    # File > Open Home by the letters of both.
    desktop.run(["xdotool", "key", "alt+f"])
    time.sleep(0.7)
    desktop.run(["xdotool", "key", "o"])
    home = wait_until(lambda: next((w.name for w in app.showing_windows() if w.name != "Vantel"), None), 15,
                      "the Home window")
    home_menus = menu_bar_titles(app, home)
    check("Edit" in home_menus and "Format" not in home_menus, f"Home's menus: {home_menus}")

    # A sheet's buttons: one row at its bottom right, the primary the default.
    click_named(app, "New…")
    click_named(app, "New List…", role="menu item")
    app.wait_window("New list", timeout=10)
    time.sleep(0.5)

    def extents(name):
        import pyatspi
        node = wait_until(lambda: (app.find(name=name, role="push button") or [None])[0], 10, f'"{name}"')
        return node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)

    sheet = wait_until(lambda: next((w for w in app.showing_windows() if w.name == "New list"), None), 10,
                       'the sheet "New list"')
    import pyatspi
    sx, sy, sw, sh = sheet.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    cancel, create = extents("Cancel"), extents("Create")
    check(abs(cancel[1] - create[1]) <= 4, f"Cancel at {cancel} and Create at {create} are not in one row")
    right = max(cancel[0] + cancel[2], create[0] + create[2])
    check(sx + sw - 24 <= right <= sx + sw, f"the buttons {cancel} {create} are not at the right of the sheet {(sx, sy, sw, sh)}")
    create_node = app.find(name="Create", role="push button", root=sheet)[0]
    check(create_node.getState().contains(pyatspi.STATE_IS_DEFAULT), "Create is not the sheet's default button")
    check(cancel[1] > sy + sh // 2, f"the buttons {cancel} are not at the bottom of the sheet {(sx, sy, sw, sh)}")
    desktop.screenshot("realapp-looks-sheet-buttons")
    desktop.run(["xdotool", "type", "--delay", "30", "Never made"], timeout=30)
    # Typed as it opened, every letter lands in its name field.
    wait_until(lambda: any(n.queryText().getText(0, -1) == "Never made" for n in app.find(role="text", root=sheet)),
               loaded(10), 'the sheet\'s field holding "Never made"')
    desktop.run(["xdotool", "key", "Escape"])
    wait_until(lambda: not any(w.name == "New list" for w in app.showing_windows()), 10, "Escape closed the sheet")
    check(database_rows(desktop, "SELECT name FROM chains WHERE name = ?", ("Never made",)) == [],
          "Escape made the list")
    status, _ = app.terminate()
    check(status == 0, f"vantel exited with {status}")


# -- one copy, filing, a missing store, Return on buttons -----------------------------

def cpu_hog(desktop, cpus, seconds):
    """stress-ng's CPU workers on `cpus`, as busy as a loaded login, ending by themselves."""
    if not shutil.which("stress-ng"):
        raise Failure("stress-ng is not installed; the road needs it for its load")
    return desktop.spawn("cpu hog", ["taskset", "-c", cpus, "stress-ng", "--cpu", "4", "--timeout", f"{seconds}s",
                                     "--quiet"])


def road_one_copy_per_store(desktop):
    """Four copies started at once, ten rounds, on two processors shared with four busy
    workers: each round exactly one runs and the others hand over and end; a line typed in
    the running copy each round is kept with every earlier one (no copy overwrote a note)."""
    desktop.seed_defaults(SETUP_DONE)
    allowed = sorted(os.sched_getaffinity(0))
    cpus = ",".join(str(c) for c in allowed[:2])
    cpu_hog(desktop, cpus, 600)
    log = open(os.path.join(desktop.root, "vantel.log"), "ab")
    typed = ""
    for round in range(1, 11):
        copies = [desktop.spawn(f"vantel {round}.{i}", ["taskset", "-c", cpus, desktop.paths.vantel], stdout=log,
                                stderr=log) for i in range(4)]
        # The handover waits for the running copy's answer, up to 30 s, then ends with a sentence.
        wait_until(lambda: sum(c.poll() is None for c in copies) == 1, loaded(60),
                   f"round {round}: three of the four copies to end")
        running = next(c for c in copies if c.poll() is None)
        codes = sorted(c.returncode for c in copies if c is not running)
        check(codes == [0, 0, 0], f"round {round}: the copies that gave way ended with {codes}")
        check(desktop.vantel_pids() == [running.pid],
              f"round {round}: vantel processes {desktop.vantel_pids()}, not the one copy {running.pid}")
        app = App(desktop, process=running)
        app.wait_window("Vantel", timeout=loaded(40))
        desktop.mailsim("select", ROW_ID)
        app.wait_text(SUBJECT, timeout=loaded(30))
        app.click_into(editor_of(app))
        desktop.run(["xdotool", "key", "ctrl+End"])
        line = f"r{round} "
        desktop.run(["xdotool", "type", "--delay", "30", line], timeout=30)
        typed += line
        wait_until(lambda: (desktop.note_for(MESSAGE_ID) or "").strip() == typed.strip(), loaded(20),
                   f"round {round}: the note holding every round's line (it is {desktop.note_for(MESSAGE_ID)!r})")
        check(desktop.vantel_pids() == [running.pid], f"round {round}: a second copy ran beside the first")
        status, _ = app.terminate(timeout=loaded(20))
        check(status == 0, f"round {round}: vantel exited with {status}")
        print(f"round {round}: one copy ran, three handed over")


road_one_copy_per_store.timeout = 400


def road_add_to_tracker_keeps_the_item(desktop):
    """`vantel add-to-tracker` and D-Bus AddToTracker on an email already filed leave its
    item whole (its deadline kept) and answer with a sentence naming it and a failure."""
    app = start_serving_selection(desktop, SETUP_DONE)

    def verb(*arguments):
        return desktop.run([desktop.paths.vantel, *arguments], check=False, timeout=40)

    filed = verb("add-to-tracker", "Applications", "Analyst", "Alpha")
    check(filed.returncode == 0, f"the first filing: {filed.returncode} {filed.stderr.strip()}")
    connection = sqlite3.connect(desktop.database, timeout=10)
    try:
        with connection:
            connection.execute("UPDATE applications SET stage = 'interview', deadline = 1893456000000"
                               " WHERE company_name = 'Alpha'")
    finally:
        connection.close()
    items = lambda: database_rows(desktop, "SELECT company_name, role, stage, deadline FROM applications")
    expected = [("Alpha", "Analyst", "interview", 1893456000000)]
    check(items() == expected, f"the items: {items()}")
    sentence = "This email is already in \u201cAlpha \u00b7 Analyst\u201d in Applications."

    again = verb("add-to-tracker", "Applications", "Engineer", "Beta")
    check(again.returncode != 0, "a second filing of the same email answered success")
    check(sentence in again.stderr + again.stdout, f"the verb said {again.stderr.strip()!r}")
    called = desktop.run(["gdbus", "call", "--session", "--dest", BUS_NAME, "--object-path", BUS_PATH, "--method",
                          f"{BUS_NAME}.AddToTracker", "Applications", "Engineer", "Beta"], check=False, timeout=40)
    check(called.returncode != 0 and sentence in called.stderr, f"D-Bus AddToTracker: {called.stderr.strip()!r}")
    check(items() == expected, f"the item changed: {items()}")
    status, _ = app.terminate()
    check(status == 0, f"vantel exited with {status}")


def road_missing_notes_file(desktop):
    """The notes file removed after setup and a backup: the next launch says so over the note
    window and makes no automatic backup meanwhile; Restore Newest Backup… brings the note
    back through the backup window's restore, and backups go on after."""
    folder = os.path.join(desktop.env["XDG_DATA_HOME"], "Vantel", "Backups")
    desktop.seed_defaults(SETUP_DONE)
    key = keyring_backup_key()
    check(key is not None, "the desktop holds a recovery key")
    started = time.monotonic()
    app = desktop.start_app()
    app.wait_window("Vantel")
    wait_until(lambda: automatic_backups(folder), loaded(60), "the first automatic backup")
    took = time.monotonic() - started
    desktop.mailsim("select", ROW_ID)
    app.wait_text(SUBJECT, timeout=25)
    app.click_into(editor_of(app))
    app.type(TYPED)
    wait_until(lambda: desktop.note_for(MESSAGE_ID) == TYPED, 10, f'"{TYPED}" saved')
    status, _ = app.terminate(timeout=10)
    check(status == 0, f"vantel exited with {status}")
    backups = automatic_backups(folder)
    # Made with the note in it, as a later launch would (the first launch backed up before the note).
    app = desktop.start_app()
    app.wait_window("Vantel")
    backups = wait_until(lambda: automatic_backups(folder) if len(automatic_backups(folder)) == 2 else None,
                         loaded(60), "a backup holding the note")
    status, _ = app.terminate(timeout=10)
    check(status == 0, f"vantel exited with {status}")

    for suffix in ("", "-wal", "-shm"):
        if os.path.exists(desktop.database + suffix):
            os.remove(desktop.database + suffix)
    app = desktop.start_app()
    app.wait_window("Vantel")
    app.wait_text("Your notes file is missing", timeout=30)
    app.wait_text("Vantel couldn't find its notes file", timeout=10)
    desktop.screenshot("realapp-missing-notes-file")
    time.sleep(max(6.0, 3 * took))  # what a backup of the empty store would take, three times over
    check(automatic_backups(folder) == backups, "a backup was written while the notes file was missing")
    app.press("Restore Newest Backup\u2026", timeout=20)
    app.wait_window("Restore from Backup", timeout=20)
    fill(desktop, app, "Passphrase or recovery key", key[0])
    desktop.run(["xdotool", "key", "Return"])
    app.wait_window("Restore this backup?", timeout=loaded(60))
    app.press("Restore", window="Restore this backup?")
    app.wait_text("Backup restored", timeout=loaded(60))
    wait_until(lambda: desktop.note_for(MESSAGE_ID) == TYPED, 10, "the note back from the backup")
    wait_until(lambda: len(automatic_backups(folder)) == 3, loaded(60), "backups going on after the restore")
    status, _ = app.terminate(timeout=10)
    check(status == 0, f"vantel exited with {status}")


road_missing_notes_file.timeout = 400


def road_kept_drafts_per_email(desktop):
    """Under another program's write lock, a draft on one email kept at SIGTERM, then at the
    next launch a draft on another email kept the same way: the launch after offers each on
    its own email and saves both once the lock is gone."""
    kept_notice = "Vantel couldn't save these changes before it quit, so it kept them."
    desktop.seed_defaults(SETUP_DONE)
    app = desktop.start_app()
    app.wait_window("Vantel")
    for row, subject in ((ROW_ID, SUBJECT), (OTHER_ROW_ID, OTHER_SUBJECT)):
        # The next launch opens on the other email: the first one's kept draft is not shown.
        desktop.mailsim("select", row)
        if not app.running():
            app = desktop.start_app()
            app.wait_window("Vantel", timeout=loaded(20))
        app.wait_text(subject, timeout=25)
        outside = sqlite3.connect(desktop.database, timeout=10, isolation_level=None)
        try:
            outside.execute("BEGIN IMMEDIATE")
            app.click_into(editor_of(app))
            app.type(f"draft on {row}")
            app.wait_text("Your note couldn't be saved", timeout=20)
            status, _ = app.terminate(timeout=loaded(5))
            check(status == 0, f"vantel exited with {status} under the lock")
            outside.execute("ROLLBACK")
        finally:
            outside.close()
    app = desktop.start_app()
    app.wait_window("Vantel", timeout=loaded(20))
    for row, subject, message_id in ((OTHER_ROW_ID, OTHER_SUBJECT, OTHER_MESSAGE_ID), (ROW_ID, SUBJECT, MESSAGE_ID)):
        desktop.mailsim("select", row)
        app.wait_text(subject, timeout=25)
        app.wait_text(kept_notice, timeout=25)
        wait_until(lambda: desktop.note_for(message_id) == f"draft on {row}", loaded(15),
                   f"the kept draft of {row} saved (the note is {desktop.note_for(message_id)!r})")
    status, _ = app.terminate(timeout=loaded(5))
    check(status == 0, f"vantel exited with {status}")


def road_return_in_settings(desktop):
    """Return on a focused Settings page button opens that page, as Space does."""
    desktop.seed_defaults(SETUP_DONE)
    app = desktop.start_app()
    app.wait_window("Vantel")
    note = str(wait_until(lambda: app.x_windows("Vantel"), 10, 'the X window "Vantel"')[0])
    desktop.press_keys(note, "ctrl+comma")
    app.wait_window("Settings")
    page_heading(app, "General")
    wait_until(lambda: active_title(desktop) == "Settings", 10, "Settings active")
    for page, key in (("Appearance", "Return"), ("Data & Privacy", "KP_Enter")):
        tab_to(desktop, app, page, tries=30)
        desktop.run(["xdotool", "key", key])
        page_heading(app, page)
    desktop.screenshot("realapp-return-in-settings")
    status, _ = app.terminate()
    check(status == 0, f"vantel exited with {status}")


ROADS = {
    "markdown": (False, road_markdown),
    "markdown import kill": (False, road_markdown_import_kill),
    "markdown round trip": (False, road_markdown_round_trip),
    "merge after renames": (False, road_merge_after_renames),
    "desktop": (True, road_desktop),
    "companies": (True, road_companies),
    "new user": (True, road_new_user),
    "settings leftovers": (False, road_settings_leftovers),
    "setup": (True, road_setup),
    "setup taskbar": (False, road_setup_taskbar),
    "setup words": (True, road_setup_words),
    "note follows mail": (True, road_note_follows_mail),
    "tray": (True, lambda d: road_tray(d, True)),
    "no tray": (False, lambda d: road_tray(d, False)),
    "desktop turns dark": (False, road_desktop_turns_dark),
    "settings": (True, road_settings),
    "company and quick note": (True, road_company_and_quick_note),
    "organiser": (False, road_organiser),
    "tags without a note": (False, road_tags_without_a_note),
    "page commands end a search": (False, road_page_commands_end_a_search),
    "keys at a switch": (False, road_keys_at_a_switch),
    "filer": (True, road_filer),
    "demo tracker": (True, road_demo_tracker),
    "email link": (True, road_email_link),
    "database locks": (True, road_database_locks),
    "typing kill": (True, road_typing_kill),
    "large paste": (True, road_large_paste),
    "unsavable draft at sigterm": (True, road_unsavable_draft_at_sigterm),
    "idle": (True, road_idle),
    "bridge flood": (True, road_bridge_flood),
    "bridge this user only": (True, road_bridge_this_user_only),
    "vantel link": (True, road_vantel_link),
    "updates": (True, road_updates),
    "templates": (True, road_templates),
    "rules": (True, road_rules),
    "home": (True, road_home),
    "today": (True, road_today),
    "home commands": (True, road_home_commands),
    "home keyboard": (True, road_home_keyboard),
    "recovery key copy": (True, road_recovery_key_copy),
    "sheets on a laptop screen": (True, road_sheets_on_a_laptop_screen),
    "menus and sheet buttons": (True, road_menus_and_sheet_buttons),
    "keyboard": (True, road_keyboard),
    "keyboard sheets": (True, road_keyboard_sheets),
    "automatic backup": (False, road_automatic_backup),
    "reminders": (False, road_reminders),
    "live views": (True, road_live_views),
    "scan": (False, road_scan),
    "local model": (True, road_local_model),
    "local model answers": (True, road_local_model_answers),
    "local model quit": (True, road_local_model_quit),
    "history": (True, road_history),
    "attachments": (True, road_attachments),
    "backup window": (False, road_backup_window),
    "stored limits": (False, road_stored_limits),
    "backup leaves out many": (False, road_backup_leaves_out_many),
    "store past backup limits": (False, road_store_past_backup_limits),
    "home large store": (False, road_home_large_store),
    "home search large store": (False, road_home_search_large_store),
    "home search while cache builds": (False, road_home_search_while_cache_builds),
    "search after a save": (False, road_search_after_a_save),
    "tracker lists": (True, road_tracker_lists),
    "quiet days": (True, road_quiet_days),
    "tracker board": (True, road_tracker_board),
    "home keys": (True, road_home_keys),
    "diagnostics": (True, road_diagnostics),
    "keyboard returns": (True, road_keyboard_returns),
    "automation": (True, road_automation),
    "failed add-note": (True, road_failed_add_note),
    "email lists": (True, road_email_lists),
    "home after another writer": (True, road_home_after_another_writer),
    "tracker after another writer": (True, road_tracker_after_another_writer),
    "smart list first screen": (True, road_smart_list_first_screen),
    "saved view first screen": (True, road_saved_view_first_screen),
    "tag page order": (True, road_tag_page_order),
    "one set of tags": (True, road_one_set_of_tags),
    "teams": (True, lambda d: road_teams(d, StandInTeams)),
    "teams server": (True, lambda d: road_teams(d, RealTeamServer)),
    "teams sign-in beside strangers": (True, road_teams_sign_in_beside_strangers),
    "teams sign-in slow mail": (True, road_teams_sign_in_slow_mail),
    "teams two computers": (True, road_teams_two_computers),
    "screen reader": (True, road_screen_reader),
    "thunderbird": (False, road_thunderbird),
    "thunderbird quick restart": (False, road_thunderbird_quick_restart),
    "thunderbird setup": (False, road_thunderbird_setup),
    "thunderbird without add-on": (False, road_thunderbird_without_add_on),
    "thunderbird for every user": (False, road_thunderbird_for_every_user),
    "thunderbird add-on enabled by the user": (False, road_thunderbird_add_on_enabled_by_the_user),
    "thunderbird after the package": (False, road_thunderbird_after_the_package),
    "thunderbird over note": (False, road_thunderbird_over_note),
    "thunderbird add-on switched off": (False, road_thunderbird_add_on_switched_off),
    "thunderbird two profiles": (False, road_thunderbird_two_profiles),
    "thunderbird profile without add-on": (False, road_thunderbird_profile_without_add_on),
    "wayland note": (False, road_wayland_note),
    "wayland forward": (False, road_wayland_forward),
    "wayland tray": (False, road_wayland_tray),
    "waybar tray": (False, road_waybar_tray),
    "waybar default style": (False, road_waybar_default_style),
    "wayland dark": (False, road_wayland_dark),
    "wayland shortcuts": (False, road_wayland_shortcuts),
    "kde shortcuts": (False, road_kde_shortcuts),
    "kde gtk launch": (False, road_kde_gtk_launch),
    "wayland title bar": (False, road_wayland_title_bar),
    "one copy per store": (True, road_one_copy_per_store),
    "add to tracker keeps the item": (True, road_add_to_tracker_keeps_the_item),
    "missing notes file": (False, road_missing_notes_file),
    "return in settings": (True, road_return_in_settings),
    "kept drafts per email": (True, road_kept_drafts_per_email),
}
# The road's session bus names no service folder: an installed daemon (a notification server,
# a portal, a keyring) is never started by activation; a road starts what it needs itself.
PRIVATE_BUS_CONFIG = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))),
                                  "private-session-bus.conf")
# Seconds, for one road with its desktop (CTest's own limit is 420); a long run of one road
# started by hand (the screen-reader road's full counts) sets VANTEL_REAL_APP_ROAD_TIMEOUT.
ROAD_TIMEOUT = int(os.environ.get("VANTEL_REAL_APP_ROAD_TIMEOUT", "300"))


def run_one(options):
    """One road on its own desktop, inside the private session bus this process runs on."""
    if not os.environ.get("DBUS_SESSION_BUS_ADDRESS"):
        print("FAIL: a single road runs under dbus-run-session")
        return 1
    tray, road = ROADS[options.single]

    # Ended from outside (the road's time ran out): leave through the desktop's teardown.
    def ended(number, frame):
        traceback.print_stack(frame)
        raise Failure("ended from outside before the road finished")

    signal.signal(signal.SIGTERM, ended)
    # A road may bring its own mailbox, and do without the mail stand-in.
    mailbox = getattr(road, "mailbox", options.mailbox)
    standin = getattr(road, "standin", True)
    paths = Paths(options.vantel, options.mailsim, mailbox, options.screenshots, options.failure_screenshots_only)
    number = int(options.display.lstrip(":"))
    try:
        # Other test runs may start X servers at the same time: a number taken between
        # the check and the start is skipped.
        for attempt in range(10):
            number = free_display(number)
            try:
                # A Wayland road's compositor names its own socket in the desktop's folders.
                kind = WaylandDesktop if getattr(road, "wayland", False) else Desktop
                if getattr(road, "kwin", False):
                    kind = KWinDesktop
                elif getattr(road, "weston", False):
                    kind = WestonDesktop
                options_of_road = {"screen": road.screen} if hasattr(road, "screen") else {}
                desktop = kind(paths, f":{number}", tray=tray, standin=standin, **options_of_road)
                desktop.__enter__()
            except DisplayTaken:
                number += 1
                continue
            try:
                road(desktop)
            except BaseException:
                # What the app printed and what the screen held tell a failure under load from a fault.
                log = os.path.join(desktop.root, "vantel.log")
                if os.path.exists(log):
                    with open(log, "rb") as file:
                        lines = file.read().decode("utf-8", "replace").splitlines()[-25:]
                    print("\n".join(f"  log: {line}" for line in lines))
                last = desktop.last_screenshot
                try:
                    shot = desktop.screenshot(road_slug(options.single) + "-failed", failure=True)
                except Exception:
                    shot = None
                if last:
                    print(f"  road {options.single!r}: last screenshot {last}"
                          + (f", at the failure {shot}" if shot else ""))
                else:
                    print(f"  road {options.single!r}: last screenshot {shot or 'none'} (at the failure)")
                raise
            finally:
                desktop.close()
            break
        else:
            raise Failure("every display tried was taken")
    except Failure as failure:
        print(f"FAIL {options.single}: {failure}")
        return 1
    except Exception:
        print(f"FAIL {options.single}: unexpected error")
        traceback.print_exc()
        return 1
    return 0


def note_retry(name, reason):
    """Says that a road runs a second time, in its output and, for scripts/test to count at
    the end of the run, as a file named after the road in VANTEL_ROAD_RETRIES_DIR."""
    print(f"RETRY real_app.{road_slug(name)}: {reason}; running it once more")
    sys.stdout.flush()
    folder = os.environ.get("VANTEL_ROAD_RETRIES_DIR")
    if folder and os.path.isdir(folder):
        with open(os.path.join(folder, f"real_app.{road_slug(name)}"), "a", encoding="utf-8") as file:
            file.write(f"real_app.{road_slug(name)}: {reason}\n")


def road_slug(name):
    """The road's name as CTest lists it: real_app.<slug>."""
    return name.replace(" ", "_")


def network_isolation():
    """The command prefix that puts a road in a network namespace of its own, where its
    vantel's fixed bridge port, the stand-in servers' ports and the D-Bus and X abstract
    sockets are its own: roads then run side by side. Empty where namespaces can't be made."""
    if not shutil.which("unshare") or not shutil.which("ip"):
        return []
    prefix = ["unshare", "--net"]
    if os.geteuid() != 0:
        prefix.append("--map-root-user")
    prefix += ["--", "/bin/sh", "-c", 'ip link set lo up && exec "$0" "$@"']
    probe = subprocess.run(prefix + ["true"], capture_output=True)
    return prefix if probe.returncode == 0 else []


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--vantel", required=True)
    parser.add_argument("--mailsim", required=True)
    parser.add_argument("--mailbox", required=True)
    parser.add_argument("--display", default=":13")
    parser.add_argument("--screenshots")
    parser.add_argument("--failure-screenshots-only", action="store_true")
    names = {road_slug(name): name for name in ROADS}
    parser.add_argument("--road", action="append", choices=sorted(ROADS) + sorted(names),
                        help="run only these roads (by name, or as CTest spells it)")
    parser.add_argument("--single", choices=sorted(ROADS), help=argparse.SUPPRESS)
    parser.add_argument("--list", action="store_true", help="print the roads' CTest names and exit")
    parser.add_argument("--isolate", action="store_true",
                        help="each road in a network namespace of its own (side by side with other roads)")
    options = parser.parse_args()
    if options.list:
        print("\n".join(road_slug(name) for name in ROADS))
        return 0
    if options.single:
        return run_one(options)
    # A Vantel installed on this machine stays out of every road (CTest run by hand included).
    if os.environ.get("VANTEL_INSTALLED_HIDDEN") != "1":
        hide = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "hide-installed")
        os.execv(sys.executable, [sys.executable, hide, "--", sys.executable, os.path.abspath(__file__), *sys.argv[1:]])
    if options.road:
        options.road = [names.get(name, name) for name in options.road]

    for program in (options.vantel, options.mailsim):
        if not os.access(program, os.X_OK):
            message = f"{program} is not built (scripts/test builds the release binaries)"
            if os.environ.get("VANTEL_REAL_APP_REQUIRED") == "1":
                print("FAIL:", message)
                return 1
            print("SKIP:", message)
            return 77

    # Each road in a process of its own under its own session bus: fresh folders, a
    # fresh accessibility bus (pyatspi keeps its connection for the life of a process)
    # and nothing left behind when the session ends.
    failed = []
    number = int(options.display.lstrip(":"))
    isolation = network_isolation() if options.isolate else []
    if options.isolate and not isolation:
        print("note: no network namespace could be made; roads share the machine's ports")
    for index, name in enumerate(ROADS):
        if options.road and name not in options.road:
            continue
        # Two numbers in turn, so a server that is still going away is never in the way;
        # the road itself moves on to a free number.
        display = f":{number + index % 2}"
        started = time.monotonic()
        command = [*isolation, "dbus-run-session", f"--config-file={PRIVATE_BUS_CONFIG}", "--", sys.executable, os.path.abspath(__file__), "--single", name,
                   "--vantel", options.vantel, "--mailsim", options.mailsim, "--mailbox", options.mailbox,
                   "--display", display]
        if options.screenshots:
            command += ["--screenshots", options.screenshots]
        if options.failure_screenshots_only:
            command.append("--failure-screenshots-only")
        # A road that waits on its own timers names a longer time of its own.
        timeout = max(ROAD_TIMEOUT, getattr(ROADS[name][1], "timeout", 0))
        for attempt in range(2):
            process = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                                       start_new_session=True)
            try:
                stdout, stderr = process.communicate(timeout=timeout)
                output = stdout + "".join(line + "\n" for line in stderr.splitlines()
                                          if not line.startswith("dbus-daemon["))
                passed = process.returncode == 0
            except subprocess.TimeoutExpired:
                # SIGTERM first, so the road tears its desktop down; SIGKILL what is left.
                os.killpg(process.pid, signal.SIGTERM)
                try:
                    stdout, stderr = process.communicate(timeout=20)
                except subprocess.TimeoutExpired:
                    os.killpg(process.pid, signal.SIGKILL)
                    stdout, stderr = process.communicate()
                # What the road printed as it was ended says where it was.
                output = (stdout or "") + (stderr or "") + f"FAIL {name}: the road took longer than {timeout} s\n"
                passed = False
            if passed or attempt == 1:
                break
            # A session bus that never came up says nothing about the road: start it again.
            if "EOF reading address from bus daemon" in output:
                note_retry(name, "its session bus never came up")
                continue
            # Any other failure once more, on a fresh desktop, where there is time for it: a
            # road fails the run only when it fails twice. The first failure stays in the
            # test's output (CTest's LastTest.log keeps it when the second attempt passes).
            if time.monotonic() - started > 150:
                break
            failures = [line for line in output.splitlines() if line.startswith("FAIL")]
            note_retry(name, failures[-1] if failures else "the first attempt failed")
            print(f"first attempt of {name} failed; once more:\n{output.rstrip()}")
            sys.stdout.flush()
        if passed:
            print(f"ok   {name} ({time.monotonic() - started:.1f} s)")
        else:
            failed.append(name)
            print(output.rstrip() or f"FAIL {name}")
    if failed:
        print("failed roads:", ", ".join(failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
