"""Drives a running narrowby window from outside, the way a user does, and reads back what it shows.

Keys, typing and clicks go through xdotool to a private Xvfb server; the clipboard is read with
xclip; the window's controls (title, status panel, result list, keyword box, message boxes, popup
menus) are read through the accessibility bus, which must be reachable through the D-Bus session
this process runs in (run it inside dbus-run-session, with Debian's /usr/bin/python3 for pyatspi).

Invariants:
  - Every process started here runs in a process group of its own and is recorded in `_live`;
    `stop_everything()` (also run at exit and on SIGTERM) ends every group still recorded.
  - Every scratch folder made here is recorded and removed by `stop_everything()`.
  - Nothing here waits for the program by sleeping for a fixed time: every wait polls for the state
    it needs, with a generous limit that only a hang reaches.
"""

import atexit
import os
import select
import shutil
import signal
import subprocess
import tempfile
import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402
import pyatspi  # noqa: E402

# How long a wait for the program may last before it counts as a hang.
WAIT_LIMIT = 60.0

_live = []  # Popen objects whose process groups are still running
_folders = []  # scratch folders to remove


def _start(argv, **kwargs):
    proc = subprocess.Popen(argv, process_group=0, **kwargs)
    _live.append(proc)
    return proc


def _stop(proc, grace=3.0):
    """Ends the process group that `proc` leads: TERM first, KILL when it does not go."""
    if proc.poll() is None:
        try:
            os.killpg(proc.pid, signal.SIGTERM)
        except ProcessLookupError:
            pass
        try:
            proc.wait(timeout=grace)
        except subprocess.TimeoutExpired:
            pass
    # Children the leader left behind in its group go too.
    try:
        os.killpg(proc.pid, signal.SIGKILL)
    except ProcessLookupError:
        pass
    if proc.poll() is None:
        proc.wait()
    if proc in _live:
        _live.remove(proc)


def stop_everything():
    for proc in reversed(list(_live)):
        _stop(proc, grace=1.0)
    for folder in list(_folders):
        shutil.rmtree(folder, ignore_errors=True)
        _folders.remove(folder)


class Deadline(KeyboardInterrupt):
    """Raised by the run's alarm. Like an interrupt it stops the whole run rather than failing
    one test, and the cleanup runs before a hard kill from outside could leave the X server or
    the program behind."""


def _on_alarm(signum, frame):
    raise Deadline("the run took longer than its limit")


class Stopped(KeyboardInterrupt):
    """Raised on SIGTERM: stops the run, with its cleanup, as an interrupt would."""


def _on_term(signum, frame):
    raise Stopped(f"signal {signum}")


def guard_run(seconds):
    """Cleans up at exit, on SIGTERM, and when the run outlives `seconds`."""
    atexit.register(stop_everything)
    signal.signal(signal.SIGTERM, _on_term)
    signal.signal(signal.SIGALRM, _on_alarm)
    signal.alarm(seconds)


def scratch_folder():
    folder = tempfile.mkdtemp(prefix="narrowby-e2e-")
    _folders.append(folder)
    return folder


def remove_folder(folder):
    shutil.rmtree(folder, ignore_errors=True)
    if folder in _folders:
        _folders.remove(folder)


def wait_for(probe, what, limit=WAIT_LIMIT, interval=0.05):
    """Polls `probe` until it returns something true and returns that; fails after `limit`
    seconds with the last value seen, so a failure says what the window showed instead."""
    deadline = time.monotonic() + limit
    while True:
        value = probe()
        if value:
            return value
        if time.monotonic() > deadline:
            raise AssertionError(f"timed out waiting for {what}; last seen: {value!r}")
        time.sleep(interval)


def wait_equal(probe, expected, what, limit=WAIT_LIMIT):
    """Polls `probe` until it returns `expected`; fails with the last value seen."""
    seen = []

    def matches():
        seen[:] = [probe()]
        return seen[0] == expected

    try:
        wait_for(matches, what, limit)
    except AssertionError:
        raise AssertionError(
            f"timed out waiting for {what}:\n expected {expected!r}\n last seen {seen[0]!r}"
        ) from None
    return seen[0]


class XServer:
    """A private Xvfb on the first free display, without TCP and without a window manager."""

    def __init__(self, width=1024, height=768):
        read_end, write_end = os.pipe()
        self.proc = _start(
            [
                "Xvfb", "-displayfd", str(write_end), "-nolisten", "tcp",
                "-screen", "0", f"{width}x{height}x24", "-noreset",
            ],
            pass_fds=(write_end,),
            stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL,
        )
        os.close(write_end)
        try:
            number = b""
            deadline = time.monotonic() + WAIT_LIMIT
            while not number.endswith(b"\n"):
                left = deadline - time.monotonic()
                ready, _, _ = select.select([read_end], [], [], max(left, 0))
                if not ready:
                    raise RuntimeError("Xvfb did not report its display")
                chunk = os.read(read_end, 16)
                if not chunk:
                    raise RuntimeError("Xvfb ended before reporting its display")
                number += chunk
        finally:
            os.close(read_end)
        self.display = ":" + number.decode().strip()

    def map_characters(self, text):
        """Gives every character of `text` that the keyboard map lacks a key of its own.

        xdotool types such a character by remapping a spare key for a moment and back; the
        program reads the key map again when told of the change, and a slow reader may then
        find the key mapped back already and lose the character. With a key of its own there is
        no remapping. Call before starting the program."""
        from ctypes import POINTER, byref, c_char_p, c_int, c_ubyte, c_ulong, c_void_p, cdll
        xlib = cdll.LoadLibrary("libX11.so.6")
        xlib.XOpenDisplay.restype = c_void_p
        xlib.XOpenDisplay.argtypes = [c_char_p]
        xlib.XDisplayKeycodes.argtypes = [c_void_p, POINTER(c_int), POINTER(c_int)]
        xlib.XGetKeyboardMapping.restype = POINTER(c_ulong)
        xlib.XGetKeyboardMapping.argtypes = [c_void_p, c_ubyte, c_int, POINTER(c_int)]
        xlib.XChangeKeyboardMapping.argtypes = [c_void_p, c_int, c_int, POINTER(c_ulong), c_int]
        xlib.XFree.argtypes = [c_void_p]
        xlib.XSync.argtypes = [c_void_p, c_int]
        xlib.XCloseDisplay.argtypes = [c_void_p]

        display = xlib.XOpenDisplay(self.display.encode())
        if not display:
            raise RuntimeError(f"cannot open {self.display}")
        try:
            low, high, per_key = c_int(), c_int(), c_int()
            xlib.XDisplayKeycodes(display, byref(low), byref(high))
            count = high.value - low.value + 1
            table = xlib.XGetKeyboardMapping(display, low.value, count, byref(per_key))
            width = per_key.value
            rows = [[table[i * width + j] for j in range(width)] for i in range(count)]
            xlib.XFree(table)
            mapped = {sym for row in rows for sym in row}
            wanted = []
            for char in dict.fromkeys(text):
                sym = ord(char) if ord(char) < 0x100 else 0x1000000 + ord(char)
                if sym not in mapped:
                    wanted.append(sym)
            # Keys with nothing on them, then the vendor keys (volume, mail, ...) nobody uses
            # here.
            spare = [i for i, row in enumerate(rows) if not any(row)]
            spare += [i for i, row in enumerate(rows)
                      if any(row) and all(sym == 0 or sym >> 16 == 0x1008 for sym in row)]
            if len(wanted) > len(spare):
                raise RuntimeError(f"no spare key for {len(wanted) - len(spare)} characters")
            for sym, index in zip(wanted, spare):
                row = (c_ulong * width)(*([sym, sym] + [0] * (width - 2)))
                xlib.XChangeKeyboardMapping(display, low.value + index, width, row, 1)
            xlib.XSync(display, 0)
        finally:
            xlib.XCloseDisplay(display)

    def env(self):
        env = dict(os.environ)
        env["DISPLAY"] = self.display
        return env

    def run(self, *argv, data=None, timeout=10):
        """Runs an X client (xdotool, xclip, import) on this display; returns its output bytes."""
        done = subprocess.run(
            list(argv), input=data, env=self.env(), capture_output=True, timeout=timeout
        )
        if done.returncode != 0:
            raise RuntimeError(f"{argv[0]} failed ({done.returncode}): {done.stderr.decode()}")
        return done.stdout

    def xdotool(self, *args):
        return self.run("xdotool", *[str(a) for a in args]).decode()

    def clipboard(self):
        """The clipboard as UTF-8 bytes, or None while no program owns it."""
        done = subprocess.run(
            ["xclip", "-o", "-selection", "clipboard", "-t", "UTF8_STRING"],
            env=self.env(), capture_output=True, timeout=10,
        )
        return done.stdout if done.returncode == 0 else None

    def stop(self):
        _stop(self.proc)


# ---------------------------------------------------------------------------------------------
# Accessibility tree


def _children(node):
    try:
        count = node.childCount
    except Exception:
        return []
    result = []
    for i in range(count):
        try:
            child = node.getChildAtIndex(i)
        except Exception:
            continue
        if child is not None:
            result.append(child)
    return result


def _role(node):
    try:
        return node.getRoleName()
    except Exception:
        return ""


def _name(node):
    try:
        return node.name or ""
    except Exception:
        return ""


def find_all(node, match, skip_roles=("list",), depth=12):
    """Every descendant of `node` for which `match(node)` holds, depth first in tree order. The
    children of nodes with a role in `skip_roles` are not visited (a long list costs a call per
    row)."""
    found = []

    def walk(current, level):
        for child in _children(current):
            if match(child):
                found.append(child)
            if level < depth and _role(child) not in skip_roles:
                walk(child, level + 1)

    walk(node, 0)
    return found


def find_one(node, match, skip_roles=("list",)):
    found = find_all(node, match, skip_roles)
    return found[0] if found else None


def text_of(node):
    try:
        text = node.queryText()
        return text.getText(0, text.characterCount)
    except Exception:
        return None


def center_of(node):
    box = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    return box.x + box.width // 2, box.y + box.height // 2


def is_showing(node):
    try:
        return node.getState().contains(pyatspi.STATE_SHOWING)
    except Exception:
        return False


def is_selected(node):
    try:
        return node.getState().contains(pyatspi.STATE_SELECTED)
    except Exception:
        return False


def is_focused(node):
    try:
        return node.getState().contains(pyatspi.STATE_FOCUSED)
    except Exception:
        return False


def application_of(pid):
    """The accessible application of process `pid`, or None while it has not registered."""
    desktop = pyatspi.Registry.getDesktop(0)
    for app in _children(desktop):
        try:
            if app.get_process_id() == pid:
                # Read every value afresh: nothing here runs the event loop that would keep a
                # cache up to date.
                app.set_cache_mask(Atspi.Cache.NONE)
                return app
        except Exception:
            continue
    return None


# ---------------------------------------------------------------------------------------------
# The program


class Narrowby:
    """One run of narrowby, copied with its settings file into a scratch folder of its own."""

    TITLE = "narrowby - 検索補助"

    def __init__(self, xserver, executable, settings=None, args=(), files=None, links=None,
                 env=None, accessible=True):
        """`settings`: the bytes of narrowby.INI beside the copy (none when None); `files`: name
        -> bytes written into the folder before the start; `links`: name -> path of a file the
        folder links to (for files too big to copy); `args`: the command line. The program
        starts in the folder. It takes an argument that begins with "/" for an option, so files
        are named relative to the folder. Without `accessible` the program runs with no
        accessibility bus (as most users run it) and only the X server reads it."""
        self.x = xserver
        self.folder = scratch_folder()
        self.program = os.path.join(self.folder, "narrowby")
        shutil.copy2(executable, self.program)
        if settings is not None:
            with open(os.path.join(self.folder, "narrowby.INI"), "wb") as out:
                out.write(settings)
        for name, data in (files or {}).items():
            with open(os.path.join(self.folder, name), "wb") as out:
                out.write(data)
        for name, target in (links or {}).items():
            os.symlink(target, os.path.join(self.folder, name))
        run_env = xserver.env()
        run_env.update(QT_QPA_PLATFORM="xcb", QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1")
        if not run_env.get("XDG_RUNTIME_DIR"):
            runtime = os.path.join(self.folder, "runtime")
            os.mkdir(runtime, 0o700)
            run_env["XDG_RUNTIME_DIR"] = runtime
        run_env.update(env or {})
        if not accessible:
            del run_env["QT_LINUX_ACCESSIBILITY_ALWAYS_ON"]
            run_env.pop("DBUS_SESSION_BUS_ADDRESS", None)
        if accessible:
            # The program sends only the events some listener asked for, and it hears of a
            # listener asynchronously: one registered before the start is known from the start.
            _focus_watch.listen()
        self.log_path = os.path.join(self.folder, "narrowby.log")
        argv = [self.program, *args]
        self.started = time.monotonic()
        with open(self.log_path, "wb") as log:
            self.proc = _start(
                argv, cwd=self.folder, env=run_env, stdout=log, stderr=subprocess.STDOUT
            )
        self.pid = self.proc.pid
        self._main = None
        self._wid = None
        self.app = None
        try:
            if accessible:
                self.app = wait_for(lambda: self._alive() and application_of(self.pid),
                                    "narrowby on the accessibility bus")
        except BaseException:
            self.stop()
            raise

    def path(self, name):
        return os.path.join(self.folder, name)

    def _alive(self):
        if self.proc.poll() is not None:
            raise AssertionError(f"narrowby ended with {self.proc.returncode}: {self.log()}")
        return True

    def log(self):
        with open(self.log_path, "rb") as f:
            return f.read().decode(errors="replace")

    def stop(self):
        _stop(self.proc)
        remove_folder(self.folder)

    # -- windows ----------------------------------------------------------------------------

    def top_levels(self):
        self._alive()
        return _children(self.app)

    def main(self):
        """The main window's accessible, once it is showing."""
        if self._main is None:
            self._main = wait_for(
                lambda: next((w for w in self.top_levels()
                              if _name(w).startswith(self.TITLE) and is_showing(w)), None),
                "the main window")
        return self._main

    def window_id(self):
        """The main window's X window, found by its title among the program's windows."""
        if self._wid is None:
            def probe():
                self._alive()
                out = subprocess.run(
                    ["xdotool", "search", "--onlyvisible", "--pid", str(self.pid), "--name", "."],
                    env=self.x.env(), capture_output=True, timeout=10).stdout.decode()
                for wid in out.split():
                    if self.x.xdotool("getwindowname", wid).startswith(self.TITLE):
                        return wid
                return None
            self._wid = wait_for(probe, "the main X window")
        return self._wid

    def x_title(self):
        return self.x.xdotool("getwindowname", self.window_id()).rstrip("\n")

    def title(self):
        return _name(self.main())

    def icon_sizes(self):
        """The sizes of the icons the main window offers the desktop (_NET_WM_ICON), as
        (width, height) pairs."""
        out = self.x.run("xprop", "-id", self.window_id(), "-notype", "-f", "_NET_WM_ICON", "32c",
                           "_NET_WM_ICON")
        _, _, values = out.decode().partition("=")
        numbers = [int(v) for v in values.replace(",", " ").split()] if values.strip() else []
        sizes = []
        while len(numbers) >= 2:
            width, height = numbers[0], numbers[1]
            sizes.append((width, height))
            numbers = numbers[2 + width * height:]
        return sizes

    def message_box(self):
        """The text of the message box that is showing, or None."""
        for window in self.top_levels():
            if _role(window) in ("alert", "dialog") and is_showing(window):
                labels = find_all(window, lambda n: _role(n) == "label")
                texts = [_name(label) for label in labels if _name(label)]
                return "\n".join(texts) if texts else _name(window)
        return None

    def answer_message_box(self, key="Return"):
        """Gives the message box the keyboard and presses `key` on it; waits until it is gone."""
        boxes = self.other_windows()
        if not boxes:
            raise AssertionError("no message box window to answer")
        self.x.xdotool("windowfocus", "--sync", boxes[-1])
        self.x.xdotool("key", key)
        wait_for(lambda: self.message_box() is None, "the message box to close")

    # -- controls ---------------------------------------------------------------------------

    def control(self, role, name=None, name_prefix=None):
        def match(node):
            if _role(node) != role:
                return False
            if name is not None and _name(node) != name:
                return False
            if name_prefix is not None and not _name(node).startswith(name_prefix):
                return False
            return True
        return wait_for(lambda: find_one(self.main(), match), f"the {role} {name or ''}")

    def keyword_box(self):
        group = self.control("panel", name_prefix="キーワード検索")
        return wait_for(lambda: find_one(group, lambda n: _role(n) == "text"), "the keyword box")

    def keyword_text(self):
        return text_of(self.keyword_box())

    def status(self):
        """The status panel's text."""
        return _name(self.control("label"))

    def result_list(self):
        return self.control("list")

    def rows(self):
        return [node for node in _children(self.result_list()) if _role(node) == "list item"]

    def items(self):
        return [_name(row) for row in self.rows()]

    def selected_rows(self):
        return [i for i, row in enumerate(self.rows()) if is_selected(row)]

    def button_hint(self, name):
        """The tooltip text of the push button captioned `name`."""
        return self.control("push button", name=name).description

    # -- input --------------------------------------------------------------------------------

    def focus(self):
        self.x.xdotool("windowfocus", "--sync", self.window_id())

    def click(self, node, button=1):
        x, y = center_of(node)
        self.focus()
        self.x.xdotool("mousemove", x, y, "click", button)

    def click_control(self, role, name):
        self.click(self.control(role, name=name))

    def click_row(self, index, button=1):
        rows = wait_for(lambda: self.rows()[index:index + 1], f"row {index}")
        self.click(rows[0], button)

    def keys(self, *keys):
        """Presses keys in turn on the focused control; "ctrl+a" holds Ctrl around the key.

        The modifier goes down and up in steps of its own: pressed and released in one burst,
        the key's release can reach the program before the modifier's press has been noted,
        and the program acts on key releases."""
        self.focus()
        for key in keys:
            *modifiers, last = key.split("+")
            args = []
            for modifier in modifiers:
                args += ["keydown", modifier, "sleep", "0.05"]
            args += ["key", last]
            for modifier in reversed(modifiers):
                args += ["sleep", "0.05", "keyup", modifier]
            self.x.xdotool(*args)

    def type_text(self, text, box):
        """Types `text` into the focused edit `box` and waits until the box shows it. Characters
        outside the keyboard map should have keys of their own (XServer.map_characters)."""
        expected = (text_of(box) or "") + text
        self.x.xdotool("type", "--delay", "20", text)
        wait_equal(lambda: text_of(box), expected, f"the keyword box after typing {text!r}")

    def type_keywords(self, text, enter=True):
        """Clicks into the keyword box, types `text` after whatever it holds, presses Enter."""
        box = self.keyword_box()
        self.click(box)
        # A click soon after another on the same place is a double click, which selects a word
        # that typing would replace: End puts the cursor after the text.
        self.x.xdotool("key", "End")
        self.type_text(text, box)
        if enter:
            self.x.xdotool("key", "Return")

    def replace_keywords(self, text, enter=True):
        box = self.keyword_box()
        self.click(box)
        self.keys("ctrl+a", "BackSpace")
        wait_equal(lambda: text_of(box), "", "the keyword box to empty")
        self.type_keywords(text, enter)

    def other_windows(self):
        """The program's visible X windows with a title, other than the main window: a message
        box or a popup menu (tooltips have no title)."""
        out = self.x.xdotool("search", "--onlyvisible", "--pid", self.pid, "--name", ".")
        return [wid for wid in out.split()
                if not self.x.xdotool("getwindowname", wid).startswith(self.TITLE)]

    def mapped_windows(self):
        """Every X window of the program that is on screen, titled or not (a completion list, a
        popup menu, a dialog)."""
        done = subprocess.run(
            ["xdotool", "search", "--onlyvisible", "--pid", str(self.pid), ""],
            env=self.x.env(), capture_output=True, timeout=10)
        return done.stdout.decode().split()

    def popup_window(self):
        """The X window of the popup menu that is showing, or None (no message box may show)."""
        others = self.other_windows()
        return others[-1] if others else None

    def close_popups(self):
        """Escape from a popup menu that a failed step left open."""
        if self.popup_window() is not None:
            self.x.xdotool("key", "Escape")
            wait_for(lambda: self.popup_window() is None, "the popup menu to close")

    def choose_from_row_menu(self, index, caption):
        """Right-clicks row `index` and picks the popup menu item captioned `caption` with the
        mouse. An open popup menu is not among the program's accessible windows; its items
        become reachable once one of them takes the focus, so the Down key makes the first item
        current and its menu then gives the others with their places on the screen."""
        self.close_popups()
        self.click_row(index, button=3)
        try:
            wait_for(self.popup_window, "the popup menu")
            item = self._focus_a_menu_item()
            items = {_name(node): node for node in _children(item.parent)
                     if _role(node) == "menu item"}
            if caption not in items:
                raise AssertionError(f"no item {caption!r} in the popup menu: {list(items)}")
            x, y = center_of(items[caption])
            self.x.xdotool("mousemove", x, y, "click", 1)
            wait_for(lambda: self.popup_window() is None, "the popup menu to close")
        except BaseException:
            self.close_popups()
            raise


    def _focus_a_menu_item(self):
        """Presses Down in the open popup menu until one of its items is heard taking the
        focus, and returns that item. A key that reaches the menu before it takes the keyboard
        is lost, so the key is pressed again after a quiet second."""
        deadline = time.monotonic() + WAIT_LIMIT
        while True:
            _focus_watch.clear()
            self.x.xdotool("key", "Down")
            try:
                return wait_for(lambda: _focus_watch.latest("menu item"), "a focused menu item",
                                limit=min(1.0, max(0.0, deadline - time.monotonic())))
            except AssertionError:
                if time.monotonic() > deadline:
                    raise


class _FocusWatch:
    """Keeps the accessibles that took the focus since the last `clear`, by listening to the
    accessibility bus; the events arrive while `latest` runs the event loop."""

    def __init__(self):
        self._seen = []
        self._registered = False

    def _on_event(self, event):
        if event.detail1 == 1:
            self._seen.append(event.source)

    def listen(self):
        if not self._registered:
            pyatspi.Registry.registerEventListener(self._on_event, "object:state-changed:focused")
            self._registered = True

    def clear(self):
        self.listen()
        self._pump()
        self._seen.clear()

    def _pump(self):
        context = GLib.MainContext.default()
        while context.iteration(False):
            pass

    def latest(self, role):
        self._pump()
        for node in reversed(self._seen):
            if _role(node) == role:
                return node
        return None


_focus_watch = _FocusWatch()

# Status line texts as the status panel shows them.
def status_line(current, count, total):
    return f" 検索数 ( {current} / {count} )  全データ数 ( {total} )"


def no_hit_status(total):
    return f" 検索数 (  ◆該当無◆  )  全データ数 ( {total} )"
