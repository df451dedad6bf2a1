"""Drives the real vantel binary on a virtual desktop, as a user would see it.

A Desktop is one private session: an Xvfb display with openbox (and, when asked, the
trayer tray host), the accessibility bus on the session bus this process runs on
(start the script under dbus-run-session --config-file=tests/private-session-bus.conf,
which starts nothing by activation), fresh XDG folders and the mail stand-in
serving a fixture mailbox. The application is read through its accessibility tree
(pyatspi), typed into with xdotool and its database read with sqlite3, read-only.

Every wait is bounded; every process started here is ended by Desktop.close(), also
when a check fails. Later checks add their own roads with the same few calls:

    with Desktop(paths, display=":13") as desktop:
        app = desktop.start_app()
        window = app.wait_window("Vantel")
        desktop.mailsim("select", "4101")
        app.wait_text("Interview schedule for next week")
        app.press("Home")
"""

import json
import os
import re
import shlex
import shutil
import signal
import sqlite3
import subprocess
import sys
import tempfile
import time


class Failure(AssertionError):
    """A check failed; the message says what was expected and what was seen."""


def loaded(seconds):
    """`seconds` for a real program to start or answer, longer on a loaded machine: times the
    load average per core, between 1 and 3 (at three times its cores' load a program's start
    takes about three times as long)."""
    try:
        per_core = os.getloadavg()[0] / (os.cpu_count() or 1)
    except OSError:
        per_core = 1.0
    return seconds * min(3.0, max(1.0, per_core))


def wait_until(condition, timeout, what, interval=0.1):
    started = time.monotonic()
    deadline = started + timeout
    last = None
    while time.monotonic() < deadline:
        asked = time.monotonic()
        try:
            last = condition()
        except Failure:
            raise
        except Exception as error:  # the tree may change while it is read
            last = None
            error_text = str(error)
        else:
            error_text = None
        if last:
            return last
        # A look at the accessibility tree costs the app and the bus as much as it costs us:
        # rest at least as long as the look took, and look less often once the wait is long.
        now = time.monotonic()
        time.sleep(max(interval if now - started < 2 else 2.5 * interval, now - asked))
    detail = f" (last error: {error_text})" if error_text else ""
    raise Failure(f"timed out after {timeout:.0f} s waiting for {what}{detail}")


def gone(error):
    """Whether an accessibility call failed because its node went away (its view was rebuilt
    between finding the node and acting on it)."""
    return "No such object" in str(error) or "UnknownObject" in str(error)


def on_fresh_node(find, act, timeout, what):
    """act(find()), finding the node again when it went away before the act reached it."""
    deadline = time.monotonic() + timeout
    while True:
        node = wait_until(find, max(1.0, deadline - time.monotonic()), what)
        try:
            return act(node)
        except Exception as error:
            if not gone(error) or time.monotonic() > deadline:
                raise
            time.sleep(0.2)


# More children than this: a long list, of which only the rows on screen and a few around
# them are read when only what shows is wanted.
LONG_LIST = 1000


def descendants(node, showing=False):
    """Every node below `node`, depth first. A child the bus gives as none is passed over:
    the menu items of a window's menu bar come back so once an earlier window holding the
    same commands was freed (the launch's note window, closed for setup, then made again).
    showing: only nodes on screen; a hidden node's subtree (another page, a closed menu) is
    not read at all."""
    import pyatspi

    found = []
    stack = [node]
    while stack:
        current = stack.pop()
        try:
            if showing and current is not node and not current.getState().contains(pyatspi.STATE_SHOWING):
                continue
            count = current.childCount
        except Exception:
            continue
        if showing and current is not node:
            found.append(current)
        children = []
        # A list of thousands of rows shows a run of them: the walk ends a while after that
        # run, as each row asked for over the bus is also made and kept by the application.
        unseen, seen_showing = 0, False
        for index in range(count):
            try:
                child = current.getChildAtIndex(index)
            except Exception:
                child = None
            if child is not None:
                children.append(child)
                if showing and count > LONG_LIST:
                    try:
                        shown = child.getState().contains(pyatspi.STATE_SHOWING)
                    except Exception:
                        shown = False
                    seen_showing = seen_showing or shown
                    unseen = 0 if shown else unseen + 1
                    if seen_showing and unseen > LONG_LIST // 2:
                        break
        if not showing:
            found.extend(children)
        stack.extend(reversed(children))
    return found


class DisplayTaken(Failure):
    """Another X server holds the display number; try another."""


def free_display(first, tries=60):
    """The first display number from `first` on whose lock file does not exist."""
    for number in range(first, first + tries):
        if not os.path.exists(f"/tmp/.X{number}-lock"):
            return number
    raise Failure(f"no free display between :{first} and :{first + tries - 1}")


class Paths:
    """Where the programs and fixtures are."""

    def __init__(self, vantel, mailsim, mailbox, screenshots=None, failure_screenshots_only=False):
        self.vantel = vantel
        self.mailsim = mailsim
        self.mailbox = mailbox
        self.screenshots = screenshots
        # Only the screen at a failure: a screenshot costs a second of CPU time or so, and a
        # road takes dozens on its way.
        self.failure_screenshots_only = failure_screenshots_only


RECOVERY_KEY_SAVED = "tobrenz.pref.backup.automatic.recoveryKeySaved"
KEYRING_SCHEMA = "app.vantel.Keychain"
BACKUP_KEY_ATTRIBUTES = {"service": "tobrenz.automatic-backup.v1", "account": "backup-key"}


def new_recovery_key():
    """32 random bytes as the 52 Crockford Base32 symbols of an automatic-backup key."""
    alphabet = "0123456789ABCDEFGHJKMNPQRSTVWXYZ"
    number = int.from_bytes(os.urandom(32), "big") << 4  # 256 bits padded to 260
    return "".join(alphabet[(number >> (5 * (51 - i))) & 31] for i in range(52))


def keyring_schema():
    import gi
    gi.require_version("Secret", "1")
    from gi.repository import Secret
    return Secret, Secret.Schema.new(KEYRING_SCHEMA, Secret.SchemaFlags.NONE,
                                     {"service": Secret.SchemaAttributeType.STRING,
                                      "account": Secret.SchemaAttributeType.STRING})


class Desktop:
    wayland = False  # an X11 desktop (Xvfb and openbox); WaylandDesktop below is the other

    def __init__(self, paths, display, tray=True, home=None, saved_recovery_key=True, standin=True, screen="1280x800"):
        # A user who already saved the recovery key of automatic backups: its disclosure,
        # a sheet over the note window at every launch until then, stays away unless a
        # road forgets the key (forget_recovery_key) to see a first launch.
        self.saved_recovery_key = saved_recovery_key
        self.screen = screen  # the X screen's size, as "1366x768"
        # Without the mail stand-in, Vantel follows Thunderbird (see Thunderbird below).
        self.standin = standin
        self.base_defaults = {}
        self.paths = paths
        self.display = display
        self.tray = tray
        self.processes = []  # (name, Popen), ended in reverse order
        self.root = home or tempfile.mkdtemp(prefix="vantel-realapp-")
        self.owns_root = home is None
        self.env = dict(os.environ)
        for name in ("data", "config", "cache", "state", "runtime"):
            os.makedirs(os.path.join(self.root, name), mode=0o700, exist_ok=True)
        self.env.update(
            DISPLAY=display,
            HOME=self.root,
            XDG_DATA_HOME=os.path.join(self.root, "data"),
            XDG_CONFIG_HOME=os.path.join(self.root, "config"),
            XDG_CACHE_HOME=os.path.join(self.root, "cache"),
            XDG_STATE_HOME=os.path.join(self.root, "state"),
            XDG_RUNTIME_DIR=os.path.join(self.root, "runtime"),
            QT_QPA_PLATFORM="xcb",
            QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1",
            QT_ACCESSIBILITY="1",
            NO_AT_BRIDGE="0",
        )
        dropped = ["QT_QPA_PLATFORMTHEME", "WAYLAND_DISPLAY"]
        # VANTEL_REAL_APP_SANITIZER=1: a sanitized vantel (build/test's) runs with the
        # sanitizers' options of this environment, so its reports reach vantel.log.
        if os.environ.get("VANTEL_REAL_APP_SANITIZER") != "1":
            dropped += ["ASAN_OPTIONS", "LSAN_OPTIONS"]
        for name in dropped:
            self.env.pop(name, None)

    # -- processes ---------------------------------------------------------------

    def spawn(self, name, arguments, **options):
        process = subprocess.Popen(
            arguments,
            env=self.env,
            stdin=options.pop("stdin", subprocess.DEVNULL),
            stdout=options.pop("stdout", subprocess.DEVNULL),
            stderr=options.pop("stderr", subprocess.DEVNULL),
            start_new_session=True,
            **options,
        )
        self.processes.append((name, process))
        return process

    def __enter__(self):
        try:
            self.start()
        except BaseException:
            self.close()
            raise
        return self

    def __exit__(self, *exc):
        self.close()
        return False

    def start(self):
        number = self.display.lstrip(":")
        lock = f"/tmp/.X{number}-lock"
        if os.path.exists(lock):
            raise DisplayTaken(f"display {self.display} is taken ({lock} exists)")
        # -noreset: a server that resets when its last client leaves turns the next one away.
        # -ardelay: xdotool presses and releases a key in two requests; on a loaded machine
        # the release can come after the server's repeat delay, and "portfolio" is typed
        # "poortfolio". Keys here never repeat.
        xvfb = self.spawn("Xvfb", ["Xvfb", self.display, "-screen", "0", f"{self.screen}x24", "-nolisten", "tcp",
                                   "-noreset", "-ardelay", "3600000"])

        def answering():
            if xvfb.poll() is not None:  # another server took the number first
                raise DisplayTaken(f"Xvfb could not take {self.display}")
            # A server started at the same moment may have won the number: ours may still be
            # on its way out while the other answers. The lock file names the winner.
            try:
                with open(lock) as file:
                    owner = int(file.read().strip())
            except (OSError, ValueError):
                return False  # not written yet
            if owner != xvfb.pid:
                raise DisplayTaken(f"another X server (pid {owner}) took {self.display}")
            # The socket file may be a leftover; only an answering server counts.
            return self.run(["xprop", "-root", "-len", "0", "RESOURCE_MANAGER"], check=False).returncode == 0

        wait_until(answering, loaded(15), f"Xvfb on {self.display}")
        log = open(os.path.join(self.root, "openbox.log"), "wb")
        openbox = self.spawn("openbox", ["openbox", "--sm-disable"], stdout=log, stderr=log)

        def managed():
            if openbox.poll() is not None:
                with open(log.name, "rb") as file:
                    raise Failure(f"openbox ended ({openbox.returncode}): {file.read().decode(errors='replace')}")
            return self.x_property_exists("_NET_SUPPORTING_WM_CHECK")

        try:
            wait_until(managed, loaded(20), "openbox to manage the display")
        except Failure as failure:
            with open(log.name, "rb") as file:
                raise Failure(f"{failure}; openbox said: {file.read().decode(errors='replace')[-500:]}")
        self.start_session_services()
        if self.tray:
            self.spawn("trayer", ["trayer", "--edge", "top", "--align", "right", "--widthtype", "request",
                                  "--height", "24", "--SetDockType", "true", "--transparent", "false"])
            wait_until(lambda: self.selection_owned("_NET_SYSTEM_TRAY_S0"), loaded(10), "trayer to own the tray")
        self.start_standin()

    def start_session_services(self):
        """The accessibility bus and the keyring, whatever the display."""
        # The accessibility bus, on this session's bus; Qt finds it through org.a11y.Bus.
        self.spawn("at-spi-bus-launcher", ["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"])
        wait_until(self.a11y_bus_ready, loaded(10), "the accessibility bus")
        # An unlocked keyring of this session's own, so no keyring of the machine is touched.
        keyring = self.spawn("gnome-keyring-daemon", ["gnome-keyring-daemon", "--foreground", "--components=secrets",
                                                      "--unlock", "--replace"], stdin=subprocess.PIPE)
        keyring.stdin.write(b"\n")
        keyring.stdin.close()
        if self.saved_recovery_key:
            wait_until(self.store_recovery_key, loaded(30), "the recovery key in the session's keyring")
            self.base_defaults = {RECOVERY_KEY_SAVED: {"type": "bool", "value": True}}
            self.seed_defaults({}, marks_setup=False)

    def start_standin(self):
        if self.standin:
            self.spawn("vantel-mailsim", [self.paths.mailsim, "serve", self.paths.mailbox])
            wait_until(lambda: self.mailsim("state", check=False).returncode == 0, loaded(10),
                       "the mail stand-in to serve")

    def close(self):
        for name, process in reversed(self.processes):
            self.end(process)
        self.processes.clear()
        if self.owns_root:
            shutil.rmtree(self.root, ignore_errors=True)

    @staticmethod
    def end(process, grace=3):
        if process.poll() is not None:
            return
        try:
            os.killpg(process.pid, signal.SIGTERM)
        except ProcessLookupError:
            return
        try:
            process.wait(grace)
        except subprocess.TimeoutExpired:
            try:
                os.killpg(process.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
            process.wait(grace)

    # -- the desktop ---------------------------------------------------------------

    def run(self, arguments, check=True, timeout=10):
        if arguments[:1] == ["xdotool"] and "--window" in arguments and \
                any(a in ("key", "keydown", "keyup", "type") for a in arguments):
            # xdotool picks, key by key, the keyboard when the window has the focus and a
            # sent event when it has not: a window taking the focus between the keys of a
            # chord leaves its modifier held down on the keyboard (every later Escape is
            # then Ctrl+Escape). Keys go on the keyboard: press_keys, type_keys.
            raise Failure(f"keys sent with --window: {' '.join(arguments)}")
        try:
            result = subprocess.run(arguments, env=self.env, capture_output=True, text=True, timeout=timeout)
        except subprocess.TimeoutExpired:
            if check:
                raise
            # Unchecked: a command that hangs (xdotool's --sync waiting for an event that
            # never comes) counts as one that failed.
            return subprocess.CompletedProcess(arguments, -signal.SIGKILL, "", "")
        if check and result.returncode != 0:
            raise Failure(f"{' '.join(arguments)} failed ({result.returncode}): {result.stderr.strip()}")
        return result

    def move_pointer(self, x, y, timeout=10):
        """The pointer to (x, y), once it is there: xdotool's own --sync waits for a motion,
        and none comes when the pointer rests there already."""
        self.run(["xdotool", "mousemove", str(x), str(y)])
        # The server keeps the pointer on the screen: a point past its edge ends at the edge.
        size = self.run(["xdotool", "getdisplaygeometry"], check=False).stdout.split()
        if len(size) == 2:
            x = min(max(x, 0), int(size[0]) - 1)
            y = min(max(y, 0), int(size[1]) - 1)

        def there():
            out = self.run(["xdotool", "getmouselocation", "--shell"], check=False).stdout
            seen = dict(line.split("=", 1) for line in out.split() if "=" in line)
            return seen.get("X") == str(x) and seen.get("Y") == str(y)

        wait_until(there, timeout, f"the pointer at {x},{y}")

    def press_keys(self, window, *keys, delay=None):
        """The keys (xdotool names: "ctrl+comma") on the keyboard, in that X window, which is
        activated first."""
        self.run(["xdotool", "windowactivate", "--sync", str(window)], check=False)
        self.run(["xdotool", "key", *(["--delay", str(delay)] if delay is not None else []), *keys])

    def type_keys(self, window, text, delay=30):
        """The text typed on the keyboard into that X window, which is activated first."""
        self.run(["xdotool", "windowactivate", "--sync", str(window)], check=False)
        self.run(["xdotool", "type", "--delay", str(delay), text], timeout=30)

    def x_property_exists(self, name):
        result = self.run(["xprop", "-root", name], check=False)
        return result.returncode == 0 and "not found" not in result.stdout and "no such atom" not in result.stdout

    def selection_owned(self, selection):
        # xdotool has no selection query; the tray host announces itself on the root window.
        result = self.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], check=False)
        if result.returncode != 0:
            return False
        return self.run(["xdotool", "search", "--classname", "trayer"], check=False).returncode == 0

    def a11y_bus_ready(self):
        # Asked before the launcher above owns its name, GetAddress would have the session bus
        # start a second launcher, outside this desktop's folders: its bus would sit in the
        # user's own cache folder, shared with every other desktop test on the machine.
        owner = self.run(["dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus",
                          "/org/freedesktop/DBus", "org.freedesktop.DBus.NameHasOwner", "string:org.a11y.Bus"],
                         check=False)
        if owner.returncode != 0 or "boolean true" not in owner.stdout:
            return False
        result = self.run(["dbus-send", "--session", "--print-reply", "--dest=org.a11y.Bus", "/org/a11y/bus",
                           "org.a11y.Bus.GetAddress"], check=False)
        return result.returncode == 0 and f"unix:path={self.root}/" in result.stdout

    def mailsim(self, *arguments, check=True):
        return self.run([self.paths.mailsim, *arguments], check=check)

    def start_portal(self, color_scheme, shortcuts=None):
        """A desktop portal whose colour scheme this test sets (1 dark, 2 light); with
        shortcuts ("bind", "kde" or "refuse", see fake_portal.py) it offers GlobalShortcuts
        too."""
        script = os.path.join(os.path.dirname(os.path.abspath(__file__)), "fake_portal.py")
        options = [f"--shortcuts={shortcuts}"] if shortcuts else []
        portal = self.spawn("fake portal", ["/usr/bin/python3", script, str(color_scheme), *options],
                            stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        wait_until(lambda: portal.stdout.readline().strip() == "ready", loaded(10), "the portal to take its name")
        return Portal(portal)

    def window_image(self, window):
        """The X window's pixels as an Image."""
        data = subprocess.run(["import", "-window", window, "-depth", "8", "ppm:-"], env=self.env,
                              capture_output=True, timeout=20, check=True).stdout
        return Image.from_ppm(data)

    def app_image(self, app, title):
        """The pixels of the application's window of that title."""
        windows = app.x_windows(title)
        if not windows:
            raise Failure(f'no window "{title}" on screen')
        return self.window_image(str(windows[-1]))

    def pixel(self, window, x, y):
        """The colour of one pixel of an X window as (red, green, blue), 0 to 255."""
        text = self.run(["import", "-window", window, "-crop", f"1x1+{x}+{y}", "-depth", "8", "txt:-"],
                        timeout=20).stdout
        values = text.splitlines()[-1].split("(", 1)[1].split(")", 1)[0].split(",")
        return tuple(int(float(v)) for v in values[:3])

    setup_done = False  # whether this desktop's user has finished or skipped setup

    def screenshot(self, name, failure=False):
        if not self.paths.screenshots or (self.paths.failure_screenshots_only and not failure):
            return None
        os.makedirs(self.paths.screenshots, exist_ok=True)
        path = os.path.join(self.paths.screenshots, name + ".png")
        # -quality 10: the fastest zlib level without filters; the PNG is larger and takes
        # half the time to write (a road takes dozens).
        if self.run(["import", "-window", "root", "-quality", "10", path], check=False, timeout=20).returncode == 0:
            self.last_screenshot = path
        return path

    last_screenshot = None  # the newest screenshot taken on this desktop

    def store_recovery_key(self):
        Secret, schema = keyring_schema()
        # libsecret keeps its service across calls; one from a keyring daemon since replaced (a
        # desktop before this one on the same bus) never answers.
        Secret.Service.disconnect()
        key = new_recovery_key()
        try:
            return Secret.password_store_sync(schema, BACKUP_KEY_ATTRIBUTES, Secret.COLLECTION_DEFAULT,
                                              "Vantel backup key", key, None)
        except Exception:
            # A daemon that has not made its login collection yet: the session's own
            # collection serves as well, since the app looks the key up in every one.
            Secret.Service.disconnect()
            return Secret.password_store_sync(schema, BACKUP_KEY_ATTRIBUTES, Secret.COLLECTION_SESSION,
                                              "Vantel backup key", key, None)

    def forget_recovery_key(self):
        """A keyring without the backup key and settings without its confirmation, as at a
        new user's first launch."""
        Secret, schema = keyring_schema()
        Secret.password_clear_sync(schema, BACKUP_KEY_ATTRIBUTES, None)
        self.base_defaults = {}
        path = os.path.join(self.env["XDG_CONFIG_HOME"], "Vantel", "defaults.json")
        if os.path.exists(path):
            with open(path, encoding="utf-8") as file:
                values = json.load(file).get("values", {})
            values.pop(RECOVERY_KEY_SAVED, None)
            self.seed_defaults(values, marks_setup="tobrenz.pref.setup.version" in values)

    def seed_defaults(self, values, marks_setup=True):
        """Writes the settings file a user who finished setup would have."""
        values = {**self.base_defaults, **values}
        if marks_setup:
            self.setup_done = "tobrenz.pref.setup.version" in values
        folder = os.path.join(self.env["XDG_CONFIG_HOME"], "Vantel")
        os.makedirs(folder, mode=0o700, exist_ok=True)
        path = os.path.join(folder, "defaults.json")
        with open(path, "w", encoding="utf-8") as file:
            json.dump({"format": 1, "values": values}, file)
        os.chmod(path, 0o600)

    @property
    def database(self):
        return os.path.join(self.env["XDG_DATA_HOME"], "Vantel", "Notes", "vantel.sqlite")

    def note_for(self, message_id):
        """The stored note of a Message-ID, read without writing anything."""
        if not os.path.exists(self.database):
            return None
        connection = sqlite3.connect(f"file:{self.database}?mode=ro", uri=True, timeout=5)
        try:
            row = connection.execute(
                "SELECT n.content FROM notes n JOIN email_references e ON e.id = n.email_reference_id"
                " WHERE e.message_id = ? OR e.message_id = ?",
                (message_id, f"<{message_id}>"),
            ).fetchone()
        finally:
            connection.close()
        return row[0] if row else None

    def hear(self, *texts):
        """Listens, from now until this desktop closes, for every accessible name or node on
        screen that holds one of `texts` (tests/RealApp/name_watch.py); the answer's heard()
        gives the names heard so far, in order. Start it before the application: Qt asks at
        start who listens."""
        path = os.path.join(self.root, f"heard-{len(self.processes)}.log")
        out = open(path, "wb")
        script = os.path.join(os.path.dirname(os.path.abspath(__file__)), "name_watch.py")
        self.spawn("name watch", ["/usr/bin/python3", script, *texts], stdout=out, stderr=out)
        out.close()

        def lines():
            with open(path, encoding="utf-8", errors="replace") as file:
                return file.read().splitlines()
        wait_until(lambda: "ready" in lines(), loaded(30), "the name watch to listen")

        class Heard:
            @staticmethod
            def heard():
                return [line.split(" ", 2)[2] for line in lines() if line.startswith("heard ") and line.count(" ") >= 2]
        return Heard()

    def start_app(self, *arguments, skip_setup=True):
        """Starts vantel. At a new user's first launch setup opens; unless the road asks to
        see it, the user skips it the way a user does (Skip, then Skip in the question),
        so a road about something else starts where a new user then stands."""
        app = App(self, arguments)
        if skip_setup and not self.setup_done and "-VantelDemoData" not in arguments:
            app.skip_setup()
        return app

    # -- links, as a browser hands them over -----------------------------------------

    def install_desktop_entry(self, entry):
        """The desktop entry in this desktop's own data folder, its command on PATH and the
        MIME cache updated, as installing the package leaves them."""
        applications = os.path.join(self.env["XDG_DATA_HOME"], "applications")
        os.makedirs(applications, exist_ok=True)
        shutil.copy(entry, os.path.join(applications, "vantel.desktop"))
        self.run(["update-desktop-database", applications])
        programs = os.path.join(self.root, "bin")
        os.makedirs(programs, exist_ok=True)
        os.symlink(os.path.abspath(self.paths.vantel), os.path.join(programs, "vantel"))
        self.env["PATH"] = programs + os.pathsep + self.env.get("PATH", "/usr/bin:/bin")
        # No desktop environment named: xdg-open uses the entries and the MIME cache alone.
        for name in ("XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "KDE_FULL_SESSION", "GNOME_DESKTOP_SESSION_ID",
                     "BROWSER"):
            self.env.pop(name, None)
        handler = self.run(["xdg-mime", "query", "default", "x-scheme-handler/vantel"]).stdout.strip()
        if handler != "vantel.desktop":
            raise Failure(f"the vantel: scheme is handled by {handler!r}, not by the installed entry")

    def vantel_pids(self):
        """The vantel processes of this desktop: the binary under test, started with this
        desktop's runtime folder. Copies on other desktops (or the user's own) are not ours."""
        target = os.path.realpath(self.paths.vantel)
        runtime = ("XDG_RUNTIME_DIR=" + self.env["XDG_RUNTIME_DIR"]).encode()
        pids = []
        for entry in os.listdir("/proc"):
            if not entry.isdigit():
                continue
            try:
                if os.path.realpath(f"/proc/{entry}/exe") != target:
                    continue
                with open(f"/proc/{entry}/environ", "rb") as file:
                    if runtime in file.read().split(b"\0"):
                        pids.append(int(entry))
            except OSError:
                continue
        return pids

    def open_link(self, url):
        """xdg-open, as a browser opens a link; gives the launcher's process."""
        log = open(os.path.join(self.root, "vantel.log"), "ab")
        return self.spawn("xdg-open", ["xdg-open", url], stdout=log, stderr=log)

    def app_from_link(self, url, timeout=20):
        """A link opened while no vantel runs: the vantel it started."""
        before = set(self.vantel_pids())
        launcher = self.open_link(url)

        def started():
            if launcher.poll() is not None:
                raise Failure(f"xdg-open ended ({launcher.returncode}) without leaving a vantel running")
            fresh = [pid for pid in self.vantel_pids() if pid not in before]
            return fresh[0] if fresh else None

        pid = wait_until(started, timeout, "xdg-open to start vantel")
        return App(self, process=LaunchedProcess(pid, launcher))


def luminance(colour):
    """The relative luminance of an sRGB colour (0 to 255 a channel)."""
    def linear(value):
        value /= 255
        return value / 12.92 if value <= 0.04045 else ((value + 0.055) / 1.055) ** 2.4
    red, green, blue = (linear(v) for v in colour)
    return 0.2126 * red + 0.7152 * green + 0.0722 * blue


def contrast(one, other):
    """The contrast ratio of two colours, 1 to 21."""
    high, low = sorted((luminance(one), luminance(other)), reverse=True)
    return (high + 0.05) / (low + 0.05)


class Image:
    """Pixels read from a screenshot (binary PPM)."""

    def __init__(self, width, height, data):
        self.width, self.height, self.data = width, height, data

    @staticmethod
    def from_ppm(data):
        fields, at = [], 0
        while len(fields) < 4:
            while data[at:at + 1].isspace():
                at += 1
            if data[at:at + 1] == b"#":
                at = data.index(b"\n", at)
                continue
            end = at
            while not data[end:end + 1].isspace():
                end += 1
            fields.append(data[at:end])
            at = end
        if fields[0] != b"P6" or int(fields[3]) != 255:
            raise Failure(f"not an 8-bit PPM: {fields}")
        width, height = int(fields[1]), int(fields[2])
        return Image(width, height, data[at + 1:at + 1 + 3 * width * height])

    def pixel(self, x, y):
        at = 3 * (y * self.width + x)
        return tuple(self.data[at:at + 3])

    def text_contrast(self, x, y, width, height):
        """Within the rectangle: its background (the commonest colour), the ink (the colour
        farthest from it in contrast) and their contrast ratio."""
        counts = {}
        for row in range(max(0, y), min(self.height, y + height)):
            for column in range(max(0, x), min(self.width, x + width)):
                colour = self.pixel(column, row)
                counts[colour] = counts.get(colour, 0) + 1
        if not counts:
            raise Failure(f"the rectangle {x},{y} {width}x{height} is outside the {self.width}x{self.height} image")
        background = max(counts, key=counts.get)
        # A lone pixel (a seam, a dot of noise) is not the ink.
        ink = max((c for c in counts if counts[c] >= 3 or c == background),
                  key=lambda colour: contrast(colour, background))
        return background, ink, contrast(ink, background)


SWAY_CONFIG = """\
output HEADLESS-1 resolution 1280x800 position 0 0
xwayland disable
default_border normal
# A window that asks with a token the compositor gave out comes forward.
focus_on_window_activation focus
# wtype's press and release of a key can come far apart on a loaded machine: no repeats.
input type:keyboard repeat_delay 3600000
"""


class WaylandDesktop(Desktop):
    """The same private session on a headless Wayland compositor (sway with its headless
    backend) instead of Xvfb: Qt runs on its Wayland platform, keys are typed with wtype,
    screenshots are taken with grim, windows are read from sway's tree.

    sway refuses to run as root: it runs in a user namespace of its own, as the user
    that root is mapped to there, and its socket serves this desktop's processes alike."""

    wayland = True

    def __init__(self, paths, display=None, tray=False, **options):
        super().__init__(paths, display or ":0", tray=False, **options)
        self.host_tray = tray
        self.tray_host = None
        for name in ("DISPLAY", "XAUTHORITY"):
            self.env.pop(name, None)
        self.env.update(QT_QPA_PLATFORM="wayland", XDG_SESSION_TYPE="wayland", XDG_CURRENT_DESKTOP="sway")

    def start(self):
        runtime = self.env["XDG_RUNTIME_DIR"]
        config = os.path.join(self.root, "sway.conf")
        with open(config, "w", encoding="utf-8") as file:
            file.write(SWAY_CONFIG)
        log = open(os.path.join(self.root, "sway.log"), "wb")
        compositor_env = dict(self.env, WLR_BACKENDS="headless", WLR_LIBINPUT_NO_DEVICES="1", WLR_RENDERER="pixman")
        prefix = ["unshare", "--user", "--map-user=1000", "--map-group=1000"] if os.geteuid() == 0 else []
        sway = subprocess.Popen(prefix + ["sway", "-c", config], env=compositor_env, stdin=subprocess.DEVNULL,
                                stdout=log, stderr=log, start_new_session=True)
        self.processes.append(("sway", sway))

        def serving():
            if sway.poll() is not None:
                with open(log.name, "rb") as file:
                    raise Failure(f"sway ended ({sway.returncode}): {file.read().decode(errors='replace')[-800:]}")
            names = os.listdir(runtime)
            sockets = [n for n in names if n.startswith("wayland-") and not n.endswith(".lock")]
            ipc = [n for n in names if n.startswith("sway-ipc.")]
            if not sockets or not ipc:
                return False
            self.env["WAYLAND_DISPLAY"] = sockets[0]
            self.env["SWAYSOCK"] = os.path.join(runtime, ipc[0])
            return self.run(["swaymsg", "-t", "get_outputs"], check=False).returncode == 0

        wait_until(serving, loaded(20), "sway to serve its socket")
        self.start_session_services()
        if self.host_tray:
            self.tray_host = TrayHost(self)
        self.start_standin()

    def start_compositor(self, name, arguments, env, ready, timeout):
        """Starts a compositor that serves $WAYLAND_DISPLAY; waits until its socket is there
        and ready() holds. Gives its log's path."""
        log = open(os.path.join(self.root, f"{name}.log"), "wb")
        process = subprocess.Popen(arguments, env=env, stdin=subprocess.DEVNULL, stdout=log, stderr=log,
                                   start_new_session=True)
        self.processes.append((name, process))

        def serving():
            if process.poll() is not None:
                with open(log.name, "rb") as file:
                    raise Failure(f"{name} ended ({process.returncode}): {file.read().decode(errors='replace')[-800:]}")
            return os.path.exists(os.path.join(self.env["XDG_RUNTIME_DIR"], self.env["WAYLAND_DISPLAY"])) and ready()

        wait_until(serving, loaded(timeout), f"{name} to serve its socket")
        return log.name

    # -- what the compositor shows -------------------------------------------------

    def views(self):
        """Every window sway shows, as (pid, title, rect, focused, floating)."""
        tree = json.loads(self.run(["swaymsg", "-t", "get_tree"]).stdout)
        found = []

        def walk(node, floating):
            if node.get("pid") and node.get("type") in ("con", "floating_con"):
                found.append((node["pid"], node.get("name"), node["rect"], node.get("focused", False), floating))
            for child in node.get("nodes", []):
                walk(child, floating)
            for child in node.get("floating_nodes", []):
                walk(child, True)

        walk(tree, False)
        return found

    def view(self, pid, title):
        for view in self.views():
            if view[0] == pid and view[1] == title:
                return view
        return None

    def focused_view(self):
        return next((v for v in self.views() if v[3]), None)

    def screenshot(self, name, failure=False):
        if not self.paths.screenshots or (self.paths.failure_screenshots_only and not failure):
            return None
        os.makedirs(self.paths.screenshots, exist_ok=True)
        path = os.path.join(self.paths.screenshots, name + ".png")
        if self.run(["grim", "-l", "1", path], check=False, timeout=20).returncode == 0:
            self.last_screenshot = path
        return path

    def app_image(self, app, title):
        view = wait_until(lambda: self.view(app.process.pid, title), 10, f'a window "{title}" in sway\'s tree')
        rect = view[2]
        data = subprocess.run(["grim", "-t", "ppm", "-g", f"{rect['x']},{rect['y']} {rect['width']}x{rect['height']}",
                               "-"], env=self.env, capture_output=True, timeout=20, check=True).stdout
        return Image.from_ppm(data)

    def type_text(self, text):
        # A short pause first: the compositor takes the new virtual keyboard's keymap before
        # the first key, which would otherwise be lost.
        self.run(["wtype", "-s", "150", "-d", "30", text], timeout=30)

    def key(self, *keys):
        """Keys as wtype names them, with modifiers joined by "+" ("ctrl+shift+k")."""
        for key in keys:
            *modifiers, name = key.split("+")
            names = {"ctrl": "ctrl", "shift": "shift", "alt": "alt", "super": "logo"}
            arguments = ["wtype", "-s", "150"]
            for modifier in modifiers:
                arguments += ["-M", names[modifier.lower()]]
            arguments += ["-k", name]
            for modifier in reversed(modifiers):
                arguments += ["-m", names[modifier.lower()]]
            self.run(arguments, timeout=15)

    def activation_token(self):
        """A token from the compositor, as a launcher hands one to the program it starts."""
        script = os.path.join(os.path.dirname(os.path.abspath(__file__)), "wayland_token.py")
        return self.run(["/usr/bin/python3", script, "vantel"]).stdout.strip()

    def click(self, x, y):
        """A left click at (x, y) of the layout, with a pointer made for it (the headless
        seat has none)."""
        outputs = json.loads(self.run(["swaymsg", "-t", "get_outputs"]).stdout)
        width = max(o["rect"]["x"] + o["rect"]["width"] for o in outputs)
        height = max(o["rect"]["y"] + o["rect"]["height"] for o in outputs)
        script = os.path.join(os.path.dirname(os.path.abspath(__file__)), "wayland_pointer.py")
        self.run(["/usr/bin/python3", script, str(x), str(y), str(width), str(height)])


WESTON_CONFIG = """\
[core]
idle-time=0
[shell]
background-color=0xff00ff00
panel-position=none
"""


class WestonDesktop(WaylandDesktop):
    """The private session on weston (headless, drawn with pixman) in place of sway: a
    compositor without server-side decorations, so Qt draws its own title bars, as on
    GNOME's mutter. The background is one flat green, so a window is what is not green.
    Keys can't be typed and windows can't be listed here; screenshots are weston's own."""

    BACKGROUND = (0, 255, 0)

    def start(self):
        config = os.path.join(self.root, "weston.ini")
        with open(config, "w", encoding="utf-8") as file:
            file.write(WESTON_CONFIG)
        self.env["WAYLAND_DISPLAY"] = "wayland-vantel"
        self.start_compositor("weston", ["weston", "--backend=headless-backend.so", "--use-pixman", "--debug",
                                         f"--socket={self.env['WAYLAND_DISPLAY']}", "--width=1280", "--height=800",
                                         f"--config={config}"], self.env,
                              self.screenshooter_answers, 20)
        self.env["XDG_CURRENT_DESKTOP"] = "weston"
        self.start_session_services()
        self.start_standin()

    def screenshooter_answers(self):
        # weston-screenshooter writes its picture into its working folder: never the caller's
        folder = os.path.join(self.root, "shots")
        os.makedirs(folder, exist_ok=True)
        return subprocess.run(["weston-screenshooter"], cwd=folder, env=self.env, capture_output=True,
                              timeout=10).returncode == 0

    def screen_image(self):
        """The whole screen as an Image."""
        folder = os.path.join(self.root, "shots")
        os.makedirs(folder, exist_ok=True)
        for name in os.listdir(folder):
            os.remove(os.path.join(folder, name))
        subprocess.run(["weston-screenshooter"], cwd=folder, env=self.env, capture_output=True, timeout=20, check=True)
        shot = os.path.join(folder, os.listdir(folder)[0])
        data = subprocess.run(["convert", shot, "-depth", "8", "ppm:-"], capture_output=True, timeout=20,
                              check=True).stdout
        self.last_shot_file = shot
        return Image.from_ppm(data)

    def screenshot(self, name, failure=False):
        if not self.paths.screenshots or (self.paths.failure_screenshots_only and not failure):
            return None
        os.makedirs(self.paths.screenshots, exist_ok=True)
        self.screen_image()
        path = os.path.join(self.paths.screenshots, name + ".png")
        shutil.copy(self.last_shot_file, path)
        self.last_screenshot = path
        return path

    def views(self):
        raise Failure("weston lists no windows")


KWIN = "/usr/bin/kwin_wayland"
KDE_PORTAL = "/usr/lib/x86_64-linux-gnu/libexec/xdg-desktop-portal-kde"
PORTAL = "/usr/libexec/xdg-desktop-portal"


def kde_missing():
    """Why the KDE desktop can't run here (what is not installed), or None."""
    missing = [path for path in (KWIN, KDE_PORTAL, PORTAL) if not os.access(path, os.X_OK)]
    return f"not installed ({', '.join(missing)}; scripts/setup installs them)" if missing else None


class KWinDesktop(WaylandDesktop):
    """The private session on KDE's own compositor, KWin with its virtual backend, in place
    of sway; the real KDE desktop portal (xdg-desktop-portal with its KDE backend) starts
    when a road asks for it. Windows are read through a KWin script.

    KWin carries a file capability (cap_sys_resource) that a container's bounding set may
    lack, and the kernel then refuses to run it: it is started through the dynamic loader,
    which leaves the capability out, and told to use its own Qt platform under that name."""

    def __init__(self, paths, display=None, tray=False, **options):
        super().__init__(paths, display, tray=tray, **options)
        self.env.update(XDG_CURRENT_DESKTOP="KDE", KDE_SESSION_VERSION="5", KDE_FULL_SESSION="true")
        self.scripts = 0

    def start(self):
        missing = kde_missing()
        if missing:
            raise Failure(f"KDE's compositor and portal are {missing}")
        self.env["WAYLAND_DISPLAY"] = "wayland-vantel"
        kwin_env = dict(self.env, KWIN_FORCE_OWN_QPA="1", QT_QPA_PLATFORM="wayland-org.kde.kwin.qpa",
                        QT_LOGGING_RULES="kwin_scripting.debug=true")
        loader = ["/lib64/ld-linux-x86-64.so.2"] if os.path.exists("/lib64/ld-linux-x86-64.so.2") else []
        arguments = [*loader, KWIN, "--virtual", "--socket", self.env["WAYLAND_DISPLAY"], "--width", "1280", "--height",
                     "800", "--no-lockscreen"]
        self.kwin_log = self.start_compositor("kwin", arguments, kwin_env, lambda: self.name_owned("org.kde.KWin"), 30)
        self.start_session_services()
        self.start_standin()

    def name_owned(self, name):
        reply = self.run(["dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus",
                          "/org/freedesktop/DBus", "org.freedesktop.DBus.NameHasOwner", f"string:{name}"], check=False)
        return reply.returncode == 0 and "boolean true" in reply.stdout

    def start_kde_portal(self):
        """The real desktop portal with KDE's backend, as a Plasma session runs them. What
        the backend asks the desktop to open (System Settings' pages, through xdg-open) is
        noted rather than opened: opened_by_portal() gives it."""
        log = open(os.path.join(self.root, "portal.log"), "ab")
        self.portal_log = log.name
        opener = os.path.join(self.root, "portal-opener")
        os.makedirs(opener, exist_ok=True)
        self.opened_log = os.path.join(self.root, "opened-by-portal.log")
        with open(os.path.join(opener, "xdg-open"), "w", encoding="utf-8") as file:
            file.write(f'#!/bin/sh\necho "$*" >> {shlex.quote(self.opened_log)}\n')
        os.chmod(os.path.join(opener, "xdg-open"), 0o755)
        portal_env = dict(self.env, PATH=opener + os.pathsep + self.env["PATH"], QT_QPA_PLATFORM="wayland")
        self.processes.append(("xdg-desktop-portal-kde", subprocess.Popen(
            [KDE_PORTAL], env=portal_env, stdin=subprocess.DEVNULL, stdout=log, stderr=log, start_new_session=True)))
        wait_until(lambda: self.name_owned("org.freedesktop.impl.portal.desktop.kde"), loaded(30),
                   "KDE's portal backend to take its name")
        self.spawn("xdg-desktop-portal", [PORTAL, "--replace"], stdout=log, stderr=log)
        wait_until(lambda: self.name_owned("org.freedesktop.portal.Desktop"), loaded(30),
                   "the desktop portal to take its name")

    def opened_by_portal(self):
        """The command lines of every xdg-open the portal's backend ran so far."""
        if not os.path.exists(self.opened_log):
            return []
        with open(self.opened_log, encoding="utf-8") as file:
            return file.read().splitlines()

    def portal_said(self, text):
        """How many lines of the portal's log hold text."""
        with open(self.portal_log, encoding="utf-8", errors="replace") as file:
            return sum(text in line for line in file)

    def kwin_script(self, body):
        """Runs a KWin script whose print() lines are read back from KWin's log."""
        self.scripts += 1
        name = f"vantel-road-{self.scripts}"
        marker = f"{name}:"
        path = os.path.join(self.root, name + ".js")
        with open(path, "w", encoding="utf-8") as file:
            file.write(body.replace("print(", f"print({json.dumps(marker)}, "))
        reply = self.run(["dbus-send", "--session", "--print-reply", "--dest=org.kde.KWin", "/Scripting",
                          "org.kde.kwin.Scripting.loadScript", f"string:{path}", f"string:{name}"]).stdout
        if reply.split()[-1] == "-1":
            raise Failure(f"KWin did not load the script {path}")
        self.run(["dbus-send", "--session", "--print-reply", "--dest=org.kde.KWin", "/Scripting",
                  "org.kde.kwin.Scripting.start"])

        def printed():
            with open(self.kwin_log, "rb") as file:
                lines = [line.split(marker, 1)[1].strip() for line in file.read().decode(errors="replace").splitlines()
                         if marker in line]
            return lines if lines and lines[-1] == "end" else None
        try:
            return wait_until(printed, loaded(10), "the KWin script's answer")[:-1]
        finally:
            self.run(["dbus-send", "--session", "--print-reply", "--dest=org.kde.KWin", "/Scripting",
                      "org.kde.kwin.Scripting.unloadScript", f"string:{name}"], check=False)

    def views(self):
        """Every window KWin manages, as (pid, title, rect, active, False)."""
        lines = self.kwin_script(
            "for (const c of workspace.clientList())\n"
            "  print(JSON.stringify([c.pid, c.caption, c.x, c.y, c.width, c.height, workspace.activeClient === c]));\n"
            "print('end');\n")
        found = []
        for line in lines:
            pid, caption, x, y, width, height, active = json.loads(line)
            found.append((pid, caption, {"x": x, "y": y, "width": width, "height": height}, active, False))
        return found

    def screenshot(self, name, failure=False):
        return None  # KWin lets only its own trusted programs take screenshots

    def activation_token(self):
        raise Failure("tokens on KWin come from a launcher with a window of its own")


class OtherComputer(Desktop):
    """A second computer beside the road's desktop: a display, folders, session bus and
    keyring of its own, so its vantel shares no settings, session or keys with the first.
    Its session bus names the first desktop's accessibility bus (a11y_bus_relay.py), so the
    road reads both applications' trees through the one it reads already."""

    def __init__(self, paths, display, accessibility_bus, **options):
        super().__init__(paths, display, **options)
        self.accessibility_bus = accessibility_bus

    def start(self):
        config = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "private-session-bus.conf")
        bus = self.spawn("dbus-daemon", ["dbus-daemon", f"--config-file={config}", "--nofork", "--print-address=1"],
                         stdout=subprocess.PIPE)
        address = bus.stdout.readline().decode().strip()
        if not address:
            raise Failure("the second computer's session bus did not start")
        self.env["DBUS_SESSION_BUS_ADDRESS"] = address
        super().start()

    def start_session_services(self):
        relay = self.spawn("accessibility relay", ["/usr/bin/python3", os.path.join(
            os.path.dirname(os.path.abspath(__file__)), "a11y_bus_relay.py"), self.accessibility_bus],
            stdout=subprocess.PIPE)
        if relay.stdout.readline().decode().strip() != "ready":
            raise Failure("the second computer's accessibility relay did not start")
        keyring = self.spawn("gnome-keyring-daemon", ["gnome-keyring-daemon", "--foreground", "--components=secrets",
                                                      "--unlock", "--replace"], stdin=subprocess.PIPE)
        keyring.stdin.write(b"\n")
        keyring.stdin.close()
        if self.saved_recovery_key:
            wait_until(self.store_recovery_key, loaded(30), "the recovery key in the second computer's keyring")
            self.base_defaults = {RECOVERY_KEY_SAVED: {"type": "bool", "value": True}}
            self.seed_defaults({}, marks_setup=False)

    def store_recovery_key(self):
        # libsecret in this process talks to the first desktop's bus: this keyring is asked
        # from a process on this computer's own.
        script = (f"import sys; sys.path.insert(0, {os.path.dirname(os.path.abspath(__file__))!r}); import realapp; "
                  "sys.exit(0 if realapp.Desktop.store_recovery_key(None) else 1)")
        return self.run([sys.executable, "-c", script], check=False, timeout=30).returncode == 0


def accessibility_bus(desktop):
    """The address of the desktop's accessibility bus."""
    reply = desktop.run(["dbus-send", "--session", "--print-reply", "--dest=org.a11y.Bus", "/org/a11y/bus",
                         "org.a11y.Bus.GetAddress"]).stdout
    found = re.search(r'string "([^"]+)"', reply)
    if not found:
        raise Failure(f"no accessibility bus address in {reply!r}")
    return found.group(1)


class TrayHost:
    """A StatusNotifier watcher and host on the session bus (tests/RealApp/sni_host.py), as a
    panel's tray is: it reads the item's icon and opens its menu."""

    def __init__(self, desktop):
        script = os.path.join(os.path.dirname(os.path.abspath(__file__)), "sni_host.py")
        self.process = desktop.spawn("tray host", ["/usr/bin/python3", script], stdin=subprocess.PIPE,
                                     stdout=subprocess.PIPE, text=True)
        wait_until(lambda: self.process.stdout.readline().strip() == "ready", loaded(10),
                   "the tray host to take its name")

    def ask(self, line, timeout=10):
        """One command; its one-line JSON answer."""
        self.process.stdin.write(line + "\n")
        self.process.stdin.flush()
        import select
        ready, _, _ = select.select([self.process.stdout], [], [], timeout)
        if not ready:
            raise Failure(f"the tray host did not answer {line!r}")
        return json.loads(self.process.stdout.readline())


class Portal:
    def __init__(self, process):
        self.process = process

    def set_color_scheme(self, value):
        self.process.stdin.write(f"color-scheme {value}\n")
        self.process.stdin.flush()
        wait_until(lambda: self.process.stdout.readline().strip() == "changed", 10, "the portal's change")

    def bound(self, timeout=20):
        """The next BindShortcuts the portal was asked: [id, preferred trigger, description] each."""
        seen = []

        def line():
            text = self.process.stdout.readline().strip()
            if text.startswith("bound "):
                seen.append(json.loads(text[len("bound "):]))
            return seen
        wait_until(line, timeout, "Vantel to bind its shortcuts with the portal")
        return seen[0]

    def asked(self, timeout=20):
        """The next BindShortcuts or ListShortcuts the portal was asked: ("bound", [id,
        preferred trigger, description] each) or ("listed", None)."""
        seen = []

        def line():
            text = self.process.stdout.readline().strip()
            if text.startswith("bound "):
                seen.append(("bound", json.loads(text[len("bound "):])))
            elif text == "listed":
                seen.append(("listed", None))
            return seen
        wait_until(line, timeout, "Vantel to ask the portal for its shortcuts")
        return seen[0]

    def activate(self, shortcut, token=None):
        """The portal's Activated for that shortcut id, with an activation token if given."""
        self.process.stdin.write(f"activate {shortcut}" + (f" {token}" if token else "") + "\n")
        self.process.stdin.flush()
        wait_until(lambda: self.process.stdout.readline().strip() == "activated", 10, "the portal's Activated")


class LaunchedProcess:
    """A vantel that something else started (xdg-open runs the desktop entry's command
    and waits for it): signals go to vantel itself, its exit status is the launcher's."""

    def __init__(self, pid, launcher):
        self.pid = pid
        self.launcher = launcher

    def poll(self):
        return self.launcher.poll()

    def send_signal(self, number):
        try:
            os.kill(self.pid, number)
        except ProcessLookupError:
            pass

    def wait(self, timeout=None):
        return self.launcher.wait(timeout)


class App:
    """One run of the real binary, and what its accessibility tree shows."""

    def __init__(self, desktop, arguments=(), process=None):
        self.desktop = desktop
        self.log = open(os.path.join(desktop.root, "vantel.log"), "ab")
        self.process = process or desktop.spawn("vantel", [desktop.paths.vantel, *arguments], stdout=self.log,
                                                stderr=self.log)

    def log_text(self):
        self.log.flush()
        with open(self.log.name, "rb") as file:
            return file.read().decode("utf-8", "replace")

    # -- the accessibility tree --------------------------------------------------

    def application(self):
        import pyatspi

        desktop = pyatspi.Registry.getDesktop(0)
        for index in range(desktop.childCount):
            child = desktop.getChildAtIndex(index)
            if child is None:
                continue
            try:
                if child.get_process_id() == self.process.pid:
                    return child
            except Exception:
                continue
        return None

    def windows(self):
        application = self.application()
        if application is None:
            return []
        return [application.getChildAtIndex(i) for i in range(application.childCount)]

    def showing_windows(self):
        import pyatspi

        return [w for w in self.windows() if w is not None
                and w.getState().contains(pyatspi.STATE_SHOWING)]

    def find(self, name=None, role=None, root=None, showing=True):
        """Every node whose accessible name and role name match (None: any)."""
        roots = [root] if root is not None else self.showing_windows()
        found = []
        for start in roots:
            for node in descendants(start, showing=showing):
                try:
                    if name is not None and node.name != name:
                        continue
                    if role is not None and node.getRoleName() != role:
                        continue
                except Exception:
                    continue
                found.append(node)
        return found

    def texts(self):
        """Every name and text shown in the application's windows."""
        seen = []
        for window in self.showing_windows():
            seen.append(window.name)
            for node in descendants(window, showing=True):
                try:
                    if node.name:
                        seen.append(node.name)
                    text = node.queryText()
                    seen.append(text.getText(0, -1))
                except Exception:
                    continue
        return [t for t in seen if t]

    def wait_window(self, title, timeout=20, modified=False):
        """`modified`: the window may also show its title with the mark of unsaved changes
        ("Vantel*"), as the note window does with a draft not yet stored."""
        names = (title, title + "*") if modified else (title,)

        def shown():
            for window in self.showing_windows():
                if window.name in names:
                    return window
            return None

        try:
            return wait_until(shown, timeout, f'a window "{title}" on screen')
        except Failure as failure:
            raise Failure(f"{failure}; windows: {[w.name for w in self.windows() if w]}; log: {self.log_text()[-2000:]}")

    def wait_text(self, text, timeout=20):
        try:
            return wait_until(lambda: any(text in t for t in self.texts()), timeout, f'"{text}" on screen')
        except Failure as failure:
            # Say what the screen held instead, so a failure far away can be read from the log.
            try:
                shown = [t for t in dict.fromkeys(self.texts()) if t and t.strip()]
            except Exception:
                shown = []
            raise Failure(f"{failure}; on screen: {' | '.join(shown)[:1200]!r}") from None

    def type_into(self, node, text, attempts=3):
        """Clicks into a text field, types text once the field has the keyboard and checks
        the field holds it: on a busy machine the click can land after typing starts."""
        import pyatspi

        held = None
        for _ in range(attempts):
            self.click_into(node)
            try:
                wait_until(lambda: node.getState().contains(pyatspi.STATE_FOCUSED), 5, "the field focused")
            except Failure:
                continue
            self.desktop.run(["xdotool", "key", "ctrl+a"])
            self.desktop.run(["xdotool", "type", "--delay", "30", text], timeout=30)
            try:
                wait_until(lambda: node.queryText().getText(0, -1) == text, 5, "the typed text")
                return
            except Failure:
                held = node.queryText().getText(0, -1)
        raise Failure(f"typing {text!r} left the field holding {held!r}")

    def press(self, name, role="push button", timeout=10, window=None):
        """Presses the first showing node of that name and role (within the window of that
        title, when given)."""
        def node_now():
            roots = None
            if window is not None:
                roots = [w for w in self.showing_windows() if w.name == window]
                if not roots:
                    return None
            found = []
            for root in roots or [None]:
                found += self.find(name=name, role=role, root=root)
            return found[0] if found else None

        def act(node):
            action = node.queryAction()
            for index in range(action.nActions):
                if action.getName(index) in ("press", "click", "Press"):
                    action.doAction(index)
                    return
            action.doAction(0)

        on_fresh_node(node_now, act, timeout, f'a {role} "{name}"' + (f' in "{window}"' if window else ""))

    def skip_setup(self):
        """Setup's Skip, then Skip in the question that follows; waits for setup to close."""
        self.wait_window("Set Up Vantel", timeout=30)
        self.press("Skip", window="Set Up Vantel")
        self.wait_window("Skip setup?", timeout=10)
        self.press("Skip", window="Skip setup?")
        wait_until(lambda: not any(w.name == "Set Up Vantel" for w in self.showing_windows()), 10,
                   "setup to close after Skip")
        self.desktop.setup_done = True

    def choose(self, word_label, steps):
        """Opens a setup choice word by its label (title and value) and moves `steps` items
        down from the current choice with the arrow key, then Return, as a keyboard user
        picks (the open menu is not on the accessibility bus)."""
        self.press(word_label)
        time.sleep(0.8)  # the press is an animated click; the menu opens after it
        self.desktop.run(["xdotool", "key", "--delay", "80", *(["Down"] * steps), "Return"], check=False)

    def close_window(self, title):
        """Clicks the close button on the window's title bar, as a user closes a window
        (openbox draws it at the title bar's right end, just above the window)."""
        window = self.desktop.run(["xdotool", "search", "--onlyvisible", "--name", title],
                                  check=False).stdout.split()
        if not window:
            raise Failure(f'no window "{title}" to close')
        info = self.desktop.run(["xwininfo", "-id", window[-1]]).stdout
        values = {}
        for line in info.splitlines():
            key, _, value = line.strip().partition(":")
            values[key] = value.strip()
        x = int(values["Absolute upper-left X"]) + int(values["Width"]) - 11
        y = int(values["Absolute upper-left Y"]) - 11
        self.desktop.move_pointer(x, y)
        self.desktop.run(["xdotool", "click", "1"])

    # -- the keyboard and the process --------------------------------------------

    def x_window(self, timeout=10):
        """The application's last visible X window, leaving out its tray icon (docked once
        setup is done), which takes no keyboard."""
        return str(wait_until(self.x_windows, timeout, "the application's X window")[-1])

    def type(self, text):
        if getattr(self.desktop, "wayland", False):
            self.desktop.type_text(text)
            return
        self.desktop.type_keys(self.x_window(), text)

    def bring_forward(self, node):
        """Brings the window that holds node to the front, as a user does before clicking
        into it: a window opened later can cover it (the window manager may place one
        anywhere)."""
        import pyatspi

        top = node
        try:
            while top.parent is not None and top.parent.getRole() != pyatspi.ROLE_APPLICATION:
                top = top.parent
            title = top.name
        except Exception:
            return
        if not title:
            return
        found = self.x_windows(title)
        if len(found) == 1:
            self.desktop.run(["xdotool", "windowactivate", "--sync", str(found[0])], check=False)

    def x_windows(self, title=None):
        """The application's visible X windows (of that exact title, when given), leaving
        out its tray icon, which bears the application's name too."""
        # --all: with --pid and --name, either alone would match.
        arguments = ["xdotool", "search", "--all", "--onlyvisible", "--pid", str(self.process.pid)]
        if title is not None:
            # xdotool reads names as extended regular expressions.
            arguments += ["--name", "^" + "".join("\\" + c if c in ".[]()*+?{}|^$\\" else c for c in title) + "$"]
        found = [int(w) for w in self.desktop.run(arguments, check=False).stdout.split()]
        icon = self.tray_icon()
        return [w for w in found if icon is None or w != int(icon, 16)]

    def click_into(self, node):
        self.bring_forward(node)
        component = node.queryComponent()
        import pyatspi

        x, y, width, height = component.getExtents(pyatspi.DESKTOP_COORDS)
        try:
            editable = node.getState().contains(pyatspi.STATE_EDITABLE)
        except Exception:
            editable = False
        self.desktop.move_pointer(x + width // 2, y + min(height // 2, 20))
        self.desktop.run(["xdotool", "click", "1"])
        if editable:
            # On a busy machine the click can land after typing that follows would start;
            # wait (a while at most) until the field has the keyboard.
            try:
                wait_until(lambda: node.getState().contains(pyatspi.STATE_FOCUSED), 5, "the field focused")
            except Failure:
                pass

    def tray_icon(self):
        """The X window of the tray icon once the tray host has docked it, else None:
        a window of class "vantel" inside trayer's panel."""
        tree = self.desktop.run(["xwininfo", "-root", "-tree"], check=False).stdout
        panel_indent = None
        for line in tree.splitlines():
            indent = len(line) - len(line.lstrip())
            if panel_indent is not None and indent <= panel_indent:
                panel_indent = None
            if '("panel" "trayer")' in line:
                panel_indent = indent
            elif panel_indent is not None and '("vantel" "Vantel")' in line:
                return line.split()[0]
        return None

    def open_tray_menu(self, icon):
        """Clicks the tray icon, as a user opens its menu."""
        geometry = self.desktop.run(["xdotool", "getwindowgeometry", "--shell", icon]).stdout
        values = dict(line.split("=", 1) for line in geometry.split() if "=" in line)
        x = int(values["X"]) + int(values["WIDTH"]) // 2
        y = int(values["Y"]) + int(values["HEIGHT"]) // 2
        self.desktop.move_pointer(x, y)
        self.desktop.run(["xdotool", "click", "1"])

    def terminate(self, timeout=5):
        """SIGTERM; gives the exit status and how long the exit took."""
        started = time.monotonic()
        self.process.send_signal(signal.SIGTERM)
        try:
            status = self.process.wait(timeout)
        except subprocess.TimeoutExpired:
            raise Failure(f"vantel did not exit within {timeout} s of SIGTERM; log: {self.log_text()[-2000:]}")
        return status, time.monotonic() - started

    def running(self):
        return self.process.poll() is None


THUNDERBIRD_PREFERENCES = {
    # One Local Folders account, and nothing that greets a new profile.
    "mail.accountmanager.accounts": "account1",
    "mail.accountmanager.localfoldersserver": "server1",
    "mail.account.account1.server": "server1",
    "mail.server.server1.type": "none",
    "mail.server.server1.hostname": "Local Folders",
    "mail.server.server1.name": "Local Folders",
    "mail.server.server1.userName": "nobody",
    "mail.server.server1.directory-rel": "[ProfD]Mail/Local Folders",
    "mail.provider.suppress_dialog_on_startup": True,
    "mailnews.start_page.enabled": False,
    "mail.rights.version": 1,
    "mail.shell.checkDefaultClient": False,
    "datareporting.policy.dataSubmissionEnabled": False,
    "toolkit.telemetry.reportingpolicy.firstRun": False,
    "app.donation.eoy.version.viewed": 999,
    "browser.startup.homepage_override.mstone": "ignore",
    # A side-loaded add-on runs without the enable question, at once after start.
    "extensions.autoDisableScopes": 0,
    "extensions.webextensions.background-delayed-startup": False,
}
# What a test profile sets only to get past greetings; add-ons behave as for any user.
ADD_ON_PREFERENCES = ("extensions.autoDisableScopes", "extensions.webextensions.background-delayed-startup")


def mbox_of(mailbox_paths):
    """The fixture mailboxes' messages as one mbox file, oldest first, each with the
    headers a mail client reads."""
    import email.header
    import email.utils
    messages = []
    for path in mailbox_paths:
        with open(path, encoding="utf-8") as file:
            fixture = json.load(file)
        messages += [m for account in fixture["accounts"] for box in account["mailboxes"] for m in box["messages"]]
    messages.sort(key=lambda m: m.get("dateReceived", 0))
    out = []
    for m in messages:
        received = time.strftime("%a %b %d %H:%M:%S %Y", time.gmtime(m.get("dateReceived", 0)))
        headers = []
        if m.get("messageID"):
            identifier = m["messageID"].strip("<>")
            headers.append(f"Message-ID: <{identifier}>")
        headers.append("Subject: " + email.header.Header(m.get("subject", ""), "utf-8").encode())
        headers.append("From: " + email.utils.formataddr(email.utils.parseaddr(m.get("sender", "")), "utf-8"))
        if m.get("to"):
            headers.append("To: " + ", ".join(m["to"]))
        if m.get("cc"):
            headers.append("Cc: " + ", ".join(m["cc"]))
        headers.append("Date: " + email.utils.formatdate(m.get("dateSent", 0)))
        headers += ["MIME-Version: 1.0", "Content-Type: text/plain; charset=utf-8", "Content-Transfer-Encoding: 8bit"]
        body = "\n".join((">" + line if line.startswith("From ") else line) for line in m.get("content", "").split("\n"))
        out.append(f"From - {received}\n" + "\n".join(headers) + "\n\n" + body + "\n\n")
    return "".join(out)


def installed_for_every_user(desktop, addon):
    """A command prefix under which /usr/lib holds our add-on and host registration where
    the .deb puts them (Thunderbird's extensions folder, Mozilla's native-messaging hosts),
    the host being the vantel under test: an overlay in a mount namespace of its own, so
    the machine's /usr/lib is never touched."""
    upper = os.path.join(desktop.root, "usr-lib", "upper")
    work = os.path.join(desktop.root, "usr-lib", "work")
    os.makedirs(os.path.join(upper, "thunderbird", "extensions"), exist_ok=True)
    os.makedirs(os.path.join(upper, "mozilla", "native-messaging-hosts"), exist_ok=True)
    os.makedirs(work, exist_ok=True)
    shutil.copy(addon, os.path.join(upper, "thunderbird", "extensions", "mail@vantel.app.xpi"))
    with open(os.path.join(upper, "mozilla", "native-messaging-hosts", "app.vantel.mail.json"), "w",
              encoding="utf-8") as file:
        json.dump({"name": "app.vantel.mail", "description": "Vantel: notes beside your email",
                   "path": os.path.abspath(desktop.paths.vantel), "type": "stdio",
                   "allowed_extensions": ["mail@vantel.app"]}, file)
    mount = f"mount -t overlay overlay -o lowerdir=/usr/lib,upperdir={upper},workdir={work} /usr/lib"
    probe = subprocess.run(["unshare", "--mount", "--propagation", "private", "sh", "-c", mount], capture_output=True)
    if probe.returncode != 0:
        raise Failure(f"no mount namespace with an overlay on /usr/lib: {probe.stderr.decode(errors='replace')}")
    return ["unshare", "--mount", "--propagation", "private", "sh", "-c", mount + ' && exec "$0" "$@"']


class Thunderbird:
    """Thunderbird on a desktop, with a fresh profile: a Local Folders Inbox made from the
    fixture mailboxes, our add-on side-loaded and our host registered for this desktop's
    user. Read through its accessibility tree, clicked and typed into with xdotool."""

    def __init__(self, desktop, addon, mailboxes, profile="thunderbird-profile", addon_prefs=True, wrapper=()):
        """`addon_prefs` False: add-ons another program put in are switched off and offered
        as Thunderbird does for any user. `wrapper`: a command prefix Thunderbird runs under."""
        self.desktop = desktop
        self.process = None
        self.wrapper = list(wrapper)
        self.profile = os.path.join(desktop.root, profile)
        folder = os.path.join(self.profile, "Mail", "Local Folders")
        os.makedirs(folder, exist_ok=True)
        with open(os.path.join(folder, "Inbox"), "w", encoding="utf-8") as file:
            file.write(mbox_of(mailboxes))
        with open(os.path.join(self.profile, "user.js"), "w", encoding="utf-8") as file:
            for name, value in THUNDERBIRD_PREFERENCES.items():
                if not addon_prefs and name in ADD_ON_PREFERENCES:
                    continue
                file.write(f"user_pref({json.dumps(name)}, {json.dumps(value)});\n")
        # The main window at the screen's left, leaving room for the note window beside it.
        with open(os.path.join(self.profile, "xulstore.json"), "w", encoding="utf-8") as file:
            json.dump({"chrome://messenger/content/messenger.xhtml": {"messengerWindow": {
                "screenX": "0", "screenY": "0", "width": "780", "height": "760", "sizemode": "normal"}}}, file)
        extensions = os.path.join(self.profile, "extensions")
        os.makedirs(extensions, exist_ok=True)
        if not addon:  # a Thunderbird that has never had our add-on, nor our host
            return
        shutil.copy(addon, os.path.join(extensions, "mail@vantel.app.xpi"))
        hosts = os.path.join(desktop.root, ".mozilla", "native-messaging-hosts")
        os.makedirs(hosts, exist_ok=True)
        with open(os.path.join(hosts, "app.vantel.mail.json"), "w", encoding="utf-8") as file:
            json.dump({"name": "app.vantel.mail", "description": "Vantel", "type": "stdio",
                       "path": os.path.abspath(desktop.paths.vantel), "allowed_extensions": ["mail@vantel.app"]},
                      file)

    def start(self, timeout=60):
        log = open(os.path.join(self.desktop.root, "thunderbird.log"), "ab")
        environment = dict(self.desktop.env, GNOME_ACCESSIBILITY="1", MOZ_CRASHREPORTER_DISABLE="1")
        self.process = subprocess.Popen([*self.wrapper, "thunderbird", "--no-remote", "-profile", self.profile],
                                        env=environment,
                                        stdin=subprocess.DEVNULL, stdout=log, stderr=log, start_new_session=True)
        self.desktop.processes.append(("thunderbird", self.process))
        window = wait_until(self.main_window, loaded(timeout), "Thunderbird's window")
        # The window manager takes a position of 0,0 asked by the program as no position and
        # may place the window beside the note window: put it at the left, as a user would.
        self.desktop.run(["xdotool", "windowmove", window, "0", "0"], check=False)
        wait_until(lambda: self.geometry()[0] < 20, 10, "Thunderbird's window at the left")
        return window

    def running(self):
        return self.process is not None and self.process.poll() is None

    def quit(self, timeout=30):
        """Ctrl+Q in its window, as a user quits it; waits until every process is gone."""
        # A loaded Thunderbird can miss a key pressed while it takes the focus: as a user
        # would, Ctrl+Q again once it is in front, while it is still there.
        deadline = time.monotonic() + loaded(timeout)
        while True:
            window = self.main_window()
            if window:
                self.desktop.run(["xdotool", "windowactivate", "--sync", window], check=False)
                active = lambda: self.desktop.run(["xdotool", "getactivewindow"], check=False).stdout.strip()
                try:
                    wait_until(lambda: active() == str(int(window, 0)), 5, "Thunderbird in front")
                    # Only into Thunderbird: Ctrl+Q elsewhere would quit another program.
                    self.desktop.run(["xdotool", "key", "ctrl+q"], check=False)
                except Failure:
                    pass
            try:
                self.process.wait(max(1.0, min(loaded(10), deadline - time.monotonic())))
                return
            except subprocess.TimeoutExpired:
                if time.monotonic() >= deadline:
                    raise Failure(f"Thunderbird did not quit within {loaded(timeout):.0f} s of Ctrl+Q")

    def pids(self):
        """Thunderbird's processes: the one started, its children, and any that runs this
        road's profile (Thunderbird may start itself again)."""
        found = {self.process.pid}
        profile = os.fsencode(self.profile)
        for entry in os.listdir("/proc"):
            if entry.isdigit():
                try:
                    with open(f"/proc/{entry}/stat") as file:
                        parent = int(file.read().rsplit(")", 1)[1].split()[1])
                    with open(f"/proc/{entry}/cmdline", "rb") as file:
                        own = profile in file.read().split(b"\0")
                except (OSError, ValueError, IndexError):
                    continue
                if parent in found or own:
                    found.add(int(entry))
        return found

    def windows(self):
        found = []
        for pid in self.pids():
            found += self.desktop.run(["xdotool", "search", "--all", "--onlyvisible", "--pid", str(pid)],
                                      check=False).stdout.split()
        return found

    def main_window(self):
        for window in self.windows():
            name = self.desktop.run(["xdotool", "getwindowname", window], check=False).stdout.strip()
            if name.endswith("Thunderbird"):
                return window
        return None

    def title(self):
        window = self.main_window()
        return self.desktop.run(["xdotool", "getwindowname", window], check=False).stdout.strip() if window else ""

    def geometry(self):
        """Its main window's frame: x, y, width, height."""
        text = self.desktop.run(["xdotool", "getwindowgeometry", "--shell", self.main_window()]).stdout
        values = dict(line.split("=", 1) for line in text.split() if "=" in line)
        return int(values["X"]), int(values["Y"]), int(values["WIDTH"]), int(values["HEIGHT"])

    def application(self):
        import pyatspi
        registry = pyatspi.Registry.getDesktop(0)
        pids = self.pids()
        for index in range(registry.childCount):
            child = registry.getChildAtIndex(index)
            try:
                if child is not None and child.get_process_id() in pids:
                    return child
            except Exception:
                continue
        return None

    def node(self, matches):
        """The first node of its accessibility tree that `matches` (role name, name)."""
        application = self.application()
        if application is None:
            return None
        for node in descendants(application, showing=True):
            try:
                if matches(node.getRoleName(), node.name):
                    return node
            except Exception:
                continue
        return None

    def click(self, what, matches, timeout=20):
        """Clicks the middle of the first node that matches; gives the node."""
        import pyatspi
        try:
            node = wait_until(lambda: self.node(matches), timeout, f"Thunderbird's {what}")
        except Failure as failure:
            self.desktop.screenshot("realapp-thunderbird-missing")
            application = self.application()
            seen = []
            for each in descendants(application) if application else []:
                try:
                    if each.name:
                        seen.append(f"{each.getRoleName()} {each.name!r}")
                except Exception:
                    continue
            raise Failure(f"{failure}; Thunderbird shows: {seen[:40]}") from None
        # Thunderbird in front first: a window above it would take the click.
        window = self.main_window()
        if window:
            self.desktop.run(["xdotool", "windowactivate", "--sync", window], check=False)
        x, y, width, height = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        # No --sync: xdotool waits for a motion that never comes when the pointer is there already.
        self.desktop.run(["xdotool", "mousemove", str(x + width // 2), str(y + height // 2)])
        time.sleep(0.2)
        self.desktop.run(["xdotool", "click", "1"])
        return node

    def click_folder(self, name, timeout=20):
        """A folder in the folder pane (named with its unread count after a comma)."""
        self.click(f'folder "{name}"', lambda role, text: role == "tree item" and
                   (text == name or text.startswith(name + ",")), timeout)

    def click_message(self, subject, timeout=20):
        """A message's row in the message list (named by its columns, the subject among them),
        clicked again while a busy Thunderbird has not selected it."""
        import pyatspi
        matches = lambda role, text: role in ("table row", "list item") and f", {subject}," in text  # noqa: E731
        for attempt in range(3):
            node = self.click(f'message "{subject}"', matches, timeout)
            try:
                wait_until(lambda: self.node(matches).getState().contains(pyatspi.STATE_SELECTED), 5,
                           f'the message "{subject}" selected')
                return
            except Failure:
                if attempt == 2:
                    raise

    def key(self, *keys):
        self.desktop.press_keys(self.main_window(), *keys, delay=80)
