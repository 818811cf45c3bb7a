"""narrowby's window driven from outside on a real X server: what a user types and clicks, and what
the window then shows, copies and reports.

Each test class is one scenario with its own window (or windows), started from a scratch folder
that holds a copy of the program, its settings file and the data files. The run's X server is
shared by the classes of one run. Run with Debian's /usr/bin/python3 inside a private D-Bus
session (run_isolated.sh does both); NARROWBY names the program to test.

    run_isolated.sh /usr/bin/python3 window_e2e_test.py [ClassName ...]
"""

import os
import shutil
import subprocess
import sys
import unittest

_missing = [tool for tool in ("Xvfb", "xdotool", "xclip") if shutil.which(tool) is None]
if _missing:
    print("missing tools:", " ".join(_missing), "(scripts/install-deps.sh installs them)")
    sys.exit(77)
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
try:
    import window_driver as wd
    from window_driver import no_hit_status, status_line, text_of, wait_equal
except ImportError as missing:
    print("cannot drive the window:", missing, "(run with /usr/bin/python3 and python3-pyatspi)")
    sys.exit(77)

PROGRAM = os.environ.get("NARROWBY", "")
RUN_LIMIT = int(os.environ.get("NARROWBY_E2E_LIMIT", "600"))

COPY_TO_KEYWORDS = "選択中の１行をキーワード検索枠へコピー"

# A CSV in Shift-JIS with CR LF breaks. ソ (83 5C) and 表 (95 5C) end in the byte of "\", ア
# (83 41) in the byte of "A"; one line holds a real backslash.
SJIS_LINES = [
    "ID,品名,分類,所在地",
    "1,ソフト開発キット,ソフトウェア,東京",
    "2,アプリ設計書,文書,大阪",
    "3,表計算ソフト,ソフトウェア,京都",
    "4,ハードディスク,機器,東京",
    "5,ソフト保守契約,契約,大阪",
    "6,C:\\share\\doc,文書,京都",
]
SJIS_BYTES = b"".join(line.encode("cp932") + b"\r\n" for line in SJIS_LINES)
SOFT_LINES = [SJIS_LINES[1], SJIS_LINES[3], SJIS_LINES[5]]  # the lines holding ソフト

# A log in UTF-8 with LF breaks; one place name in three spellings of letter case.
UTF8_LINES = [
    "2024-04-01 10:00 Tokyo 東京 出発",
    "2024-04-01 12:30 Kyoto 京都 到着",
    "2024-04-02 09:15 KYOTO 京都駅 見学",
    "2024-04-02 18:00 Osaka 大阪 宿泊",
    "2024-04-03 08:00 kyoto tower 京都タワー",
]
UTF8_BYTES = "".join(line + "\n" for line in UTF8_LINES).encode("utf-8")

# Every character the tests type that is not on a plain keyboard.
TYPED = "ソフト東京名古屋京都駅"


def settings(**keys):
    """The bytes of a settings file with the given keys in section [NRBY]."""
    lines = ["[NRBY]"] + [f"{key}={value}" for key, value in keys.items()]
    return "".join(line + "\r\n" for line in lines).encode("ascii")


_xserver = None


def setUpModule():
    global _xserver
    if not PROGRAM or not os.access(PROGRAM, os.X_OK):
        raise unittest.SkipTest("NARROWBY does not name the built program")
    _xserver = wd.XServer()
    _xserver.map_characters(TYPED)


def tearDownModule():
    if _xserver is not None:
        _xserver.stop()


class WindowScenario(unittest.TestCase):
    """Starts one window for the class; `start` for windows of a single test."""

    window = None

    @classmethod
    def start(cls, **kwargs):
        return wd.Narrowby(_xserver, PROGRAM, **kwargs)

    @classmethod
    def tearDownClass(cls):
        if cls.window is not None:
            cls.window.stop()
            cls.window = None


class ShiftJisFileTest(WindowScenario):
    """A Shift-JIS file given on the command line, default settings (AND, no live filter)."""

    @classmethod
    def setUpClass(cls):
        cls.window = cls.start(files={"parts.csv": SJIS_BYTES}, args=["parts.csv"])
        w = cls.window
        total = len(SJIS_LINES)
        wait_equal(w.status, status_line(1, total, total), "the start-up filter's status")
        cls.started = {"title": w.title(), "x_title": w.x_title(), "items": w.items(),
                       "open_hint": w.button_hint("読込"), "icons": w.icon_sizes()}

    def setUp(self):
        self.w = self.window
        self.w.click_control("radio button", "AND")

    def filter_and_wait(self, keywords, expected):
        self.w.replace_keywords(keywords)
        wait_equal(self.w.items, expected, f"the lines holding {keywords!r}")

    def test_start_up_lists_the_file_decoded(self):
        self.assertEqual(self.started["title"], wd.Narrowby.TITLE)
        self.assertEqual(self.started["x_title"], wd.Narrowby.TITLE)
        self.assertEqual(self.started["items"], SJIS_LINES)
        # The open button's tooltip names the current file as it was typed.
        self.assertEqual(self.started["open_hint"], "parts.csv")
        self.assertIn((48, 48), self.started["icons"])

    def test_japanese_keyword_and_enter(self):
        self.filter_and_wait("ソフト", SOFT_LINES)
        self.assertEqual(self.w.status(), status_line(1, 3, len(SJIS_LINES)))
        self.assertEqual(self.w.selected_rows(), [])

    def test_backslash_matches_no_trail_byte(self):
        self.filter_and_wait("\\", [SJIS_LINES[6]])

    def test_nothing_found(self):
        self.filter_and_wait("名古屋", [])
        self.assertEqual(self.w.status(), no_hit_status(len(SJIS_LINES)))

    def test_and_then_or(self):
        self.filter_and_wait("東京 ソフト", [SJIS_LINES[1]])
        self.w.click_control("radio button", "OR")
        self.w.click_control("push button", "絞込")
        expected = [SJIS_LINES[1], SJIS_LINES[3], SJIS_LINES[4], SJIS_LINES[5]]
        wait_equal(self.w.items, expected, "the lines holding either keyword")
        self.assertEqual(self.w.status(), status_line(1, 4, len(SJIS_LINES)))

    def test_clicking_a_line_moves_the_status(self):
        self.filter_and_wait("ソフト", SOFT_LINES)
        self.w.click_row(1)
        wait_equal(self.w.status, status_line(2, 3, len(SJIS_LINES)), "the status after a click")
        self.assertEqual(self.w.selected_rows(), [1])

    def test_select_all_and_copy(self):
        self.filter_and_wait("ソフト", SOFT_LINES)
        self.w.click_row(0)
        self.w.keys("ctrl+a")
        wait_equal(self.w.selected_rows, [0, 1, 2], "every row selected")
        self.w.keys("ctrl+c")
        pasted = "".join(line + "\r\n" for line in SOFT_LINES).encode("utf-8")
        wait_equal(self.w.x.clipboard, pasted, "the copied lines on the clipboard")

    def test_popup_copies_the_line_into_the_keyword_box(self):
        self.filter_and_wait("ソフト", SOFT_LINES)
        self.w.click_row(2)
        self.w.choose_from_row_menu(2, COPY_TO_KEYWORDS)
        wait_equal(self.w.keyword_text, SJIS_LINES[5], "the line in the keyword box")
        self.w.type_keywords("", enter=True)
        wait_equal(self.w.items, [SJIS_LINES[5]], "the line searched for itself")


class Utf8LiveFilterTest(WindowScenario):
    """A UTF-8 file with live filtering on: the list follows every keystroke, no Enter."""

    @classmethod
    def setUpClass(cls):
        cls.window = cls.start(settings=settings(INRTIME=1),
                               files={"trips.log": UTF8_BYTES}, args=["trips.log"])
        total = len(UTF8_LINES)
        wait_equal(cls.window.status, status_line(1, total, total), "the start-up status")

    def setUp(self):
        self.w = self.window

    def test_typing_filters_at_once(self):
        total = len(UTF8_LINES)
        kyoto = [UTF8_LINES[1], UTF8_LINES[2], UTF8_LINES[4]]
        self.w.replace_keywords("京都", enter=False)
        wait_equal(self.w.items, kyoto, "the lines holding 京都")
        self.assertEqual(self.w.status(), status_line(1, 3, total))
        self.w.type_keywords(" 駅", enter=False)
        wait_equal(self.w.items, [UTF8_LINES[2]], "the lines holding 京都 and 駅")
        self.w.keys("BackSpace", "BackSpace")
        wait_equal(self.w.items, kyoto, "the list after deleting")

    def test_letter_case_is_ignored(self):
        self.w.replace_keywords("kYoTo", enter=False)
        wait_equal(self.w.items, [UTF8_LINES[1], UTF8_LINES[2], UTF8_LINES[4]],
                   "the lines holding kyoto in any case")

    def test_copy_line_to_keyword_box_searches_at_once(self):
        self.w.replace_keywords("tower", enter=False)
        wait_equal(self.w.items, [UTF8_LINES[4]], "the line holding tower")
        self.w.replace_keywords("", enter=False)
        wait_equal(self.w.items, UTF8_LINES, "every line for an empty keyword box")
        self.w.click_row(3)
        self.w.choose_from_row_menu(3, COPY_TO_KEYWORDS)
        wait_equal(self.w.keyword_text, UTF8_LINES[3], "the line in the keyword box")
        wait_equal(self.w.items, [UTF8_LINES[3]], "the line searched for itself")


class SettingsTest(WindowScenario):
    """Settings that show at start-up; one window per test."""

    def test_stay_on_top_marks_the_title(self):
        self.window = w = self.start(settings=settings(FORMSTYLE=1))
        on_top = wd.Narrowby.TITLE + " [最前面]"
        self.assertEqual(w.title(), on_top)
        self.assertEqual(w.x_title(), on_top)

    def test_bad_result_limit_is_reported(self):
        self.window = w = self.start(settings=settings(MAXVIEW="1e3"))
        shown = wd.wait_for(w.message_box, "the settings message")
        self.assertEqual(shown, "MAXVIEWが不正")
        w.answer_message_box("Return")
        self.assertEqual(w.title(), wd.Narrowby.TITLE)
        self.assertEqual(w.button_hint("絞込"), "最大0件表示")

    def tearDown(self):
        if self.window is not None:
            self.window.stop()
            self.window = None


class AutoReloadTest(WindowScenario):
    """Automatic reload every 500 ms: the list follows the file on disk until it goes away."""

    def test_follows_the_file_then_reports_it_gone(self):
        first = SJIS_LINES[:3]
        self.window = w = self.start(
            settings=settings(RELOADAUTO=1, RELOADTIM=500),
            files={"data.csv": b"".join(x.encode("cp932") + b"\r\n" for x in first)},
            args=["data.csv"])
        wait_equal(w.status, status_line(1, 3, 3), "the start-up status")
        self.assertEqual(w.button_hint("再"), "再読込自動入 (500ミリ秒検査)")

        # An older copy put back: a different time, so it is read again.
        path = w.path("data.csv")
        written = os.stat(path).st_mtime
        second = SJIS_LINES[2:]
        with open(path + ".new", "wb") as out:
            out.write(b"".join(x.encode("cp932") + b"\r\n" for x in second))
        os.replace(path + ".new", path)
        os.utime(path, (written - 3600, written - 3600))
        wait_equal(w.items, second, "the rewritten file's lines")
        wait_equal(w.status, status_line(1, 5, 5), "the status of the rewritten file")

        os.remove(path)
        shown = wd.wait_for(w.message_box, "the reload message")
        self.assertEqual(shown, "再読込できません")
        w.answer_message_box("Return")
        # No current file any more; what was read stays listed.
        self.assertEqual(w.button_hint("読込"), "")
        self.assertEqual(w.items(), second)

    def tearDown(self):
        if self.window is not None:
            self.window.stop()
            self.window = None


# An ASCII log: typed with the plain keyboard map, each line its own number.
LOG_LINES = [f"2024-05-01 10:{i:02d} request {i} served" for i in range(30)]


def log_bytes(lines):
    return "".join(line + "\n" for line in lines).encode("ascii")


class WorkingDayTest(WindowScenario):
    """Keys where they were pressed, a log followed live, the open dialog, the popup menu and the
    recent searches from the keyboard; one window per test."""

    def tearDown(self):
        if self.window is not None:
            self.window.stop()
            self.window = None

    def start_on_log(self, **keys):
        self.window = w = self.start(settings=settings(**keys) if keys else None,
                                     files={"server.log": log_bytes(LOG_LINES)},
                                     args=["server.log"])
        return w

    def test_show_all_chosen_with_the_keyboard_stays(self):
        w = self.start_on_log(MAXVIEW=5)
        wd.wait_for(lambda: w.status().startswith(status_line(1, 5, 30)),
                    "the start-up status at the limit")
        w.click_row(0, button=3)
        wd.wait_for(w.popup_window, "the popup menu")
        wd._focus_watch.clear()
        for _ in range(20):
            w.x.xdotool("key", "Down")
            item = wd.wait_for(lambda: wd._focus_watch.latest("menu item"), "a focused item")
            if wd._name(item) == "すべて表示":
                break
        self.assertEqual(wd._name(item), "すべて表示")
        w.x.xdotool("key", "Return")
        wd.wait_for(lambda: w.popup_window() is None, "the popup menu to close")
        wait_equal(w.status, status_line(1, 30, 30), "every matching line listed")
        # Another key after it: the Enter's release has been handled by then.
        w.x.xdotool("key", "shift")
        wait_equal(w.status, status_line(1, 30, 30), "every line still listed")
        self.assertEqual(len(w.items()), 30)

    def test_ctrl_let_go_before_c_still_copies(self):
        w = self.start_on_log()
        w.click_row(3)
        wait_equal(w.selected_rows, [3], "the clicked row selected")
        w.focus()
        w.x.xdotool("keydown", "ctrl", "sleep", "0.05", "keydown", "c", "sleep", "0.05",
                    "keyup", "ctrl", "sleep", "0.05", "keyup", "c")
        wait_equal(w.x.clipboard, (LOG_LINES[3] + "\r\n").encode("ascii"), "the copied row")

    def test_growing_log_keeps_the_place(self):
        w = self.start_on_log(RELOADAUTO=1, RELOADTIM=200)
        wait_equal(lambda: len(w.items()), 30, "the start-up lines")
        # The first tick after start-up reads the file whole once, which starts over from the
        # keyword box; the list has the focus until then.
        w.click_row(0)
        wd.wait_for(lambda: wd.is_focused(w.keyword_box()), "the first tick's reload")
        w.click_row(3)
        wait_equal(w.status, status_line(4, 30, 30), "the clicked row current")
        lines = list(LOG_LINES)

        def grow(count):
            with open(w.path("server.log"), "ab") as log:
                for _ in range(count):
                    lines.append(f"2024-05-01 11:{len(lines):02d} request {len(lines)} served")
                    log.write((lines[-1] + "\n").encode("ascii"))

        for _ in range(3):  # three reloads, each finding only added lines
            grow(2)
            wait_equal(lambda: len(w.items()), len(lines), "the added lines listed")
        self.assertEqual(w.selected_rows(), [3])
        self.assertEqual(w.status(), status_line(4, len(lines), len(lines)))
        self.assertTrue(wd.is_focused(w.result_list()), "the list keeps the focus")

        # At the end of the list, the list follows the log.
        w.keys("End")
        wait_equal(w.status, status_line(len(lines), len(lines), len(lines)), "the last row")
        last = len(lines) - 1
        grow(3)
        wait_equal(lambda: len(w.items()), len(lines), "the lines added at the end")
        self.assertEqual(w.selected_rows(), [last])
        box = w.result_list().queryComponent().getExtents(wd.pyatspi.DESKTOP_COORDS)
        newest = w.rows()[-1].queryComponent().getExtents(wd.pyatspi.DESKTOP_COORDS)
        self.assertLessEqual(newest.y + newest.height, box.y + box.height,
                             "the newest line is in sight")
        self.assertGreaterEqual(newest.y, box.y)

    def test_open_dialog_by_typing_a_name(self):
        other = [f"other {i}" for i in range(3)]
        self.window = w = self.start(files={"server.log": log_bytes(LOG_LINES),
                                            "second.log": log_bytes(other)},
                                     args=["server.log"])
        wait_equal(lambda: len(w.items()), 30, "the start-up lines")
        on_screen = w.mapped_windows()
        for name, expected in (("second.log", other), ("server.log", LOG_LINES)):
            w.click_control("push button", "読込")
            dialog = wd.wait_for(lambda: next(
                (x for x in w.top_levels() if wd._role(x) == "dialog" and wd.is_showing(x)),
                None), "the open dialog")
            box = wd.wait_for(lambda: next(
                (n for n in wd.find_all(dialog, lambda n: wd._role(n) == "text")
                 if wd.is_focused(n)), None), "the dialog's focused name box")
            # Typing replaces the name offered, which is the last file's.
            w.x.xdotool("type", "--delay", "20", w.path(name))
            wait_equal(lambda: wd.text_of(box), w.path(name), "the typed name alone")
            w.x.xdotool("key", "Return")
            wait_equal(w.items, expected, f"the lines of {name}")
            wait_equal(w.mapped_windows, on_screen, "nothing of the dialog on screen")
            # What the user types next goes to the keyword box.
            w.x.xdotool("type", "--delay", "20", "served")
            wait_equal(w.keyword_text, "served", "the typed word in the keyword box")
            w.replace_keywords("", enter=False)

    def test_keys_open_the_popup_menu_and_the_recent_searches(self):
        w = self.start_on_log()
        w.replace_keywords("served", enter=True)  # a recent search
        w.click_row(2)
        w.keys("shift+F10")
        wd.wait_for(w.popup_window, "the popup menu from Shift+F10")
        w.x.xdotool("key", "Escape")
        wd.wait_for(lambda: w.popup_window() is None, "the popup menu to close")
        w.replace_keywords("", enter=False)
        before = set(w.mapped_windows())
        w.x.xdotool("key", "F4")
        wd.wait_for(lambda: set(w.mapped_windows()) - before, "the recent searches' list")
        w.x.xdotool("key", "Escape")
        wait_equal(lambda: set(w.mapped_windows()), before, "the list to close")


def _input_method_missing():
    """Why fcitx5 with Mozc cannot run here, or None."""
    if os.geteuid() == 0:
        return "Mozc refuses to run as root (as_ordinary_user.sh runs the test as nobody)"
    for tool in ("fcitx5", "fcitx5-remote", "dbus-send"):
        if shutil.which(tool) is None:
            return f"missing {tool} (scripts/install-deps.sh installs it)"
    if not os.access("/usr/lib/mozc/mozc_server", os.X_OK):
        return "missing fcitx5-mozc"
    plugins = "/usr/lib/x86_64-linux-gnu/qt6/plugins/platforminputcontexts"
    if not os.path.exists(os.path.join(plugins, "libfcitx5platforminputcontextplugin.so")):
        return "missing fcitx5-frontend-qt6"
    return None


# fcitx5 with the US layout and Mozc, Mozc the default: the profile both input-method tests use.
FCITX5_PROFILE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "fcitx5_profile.conf")


class InputMethodTest(WindowScenario):
    """A real Japanese input method, fcitx5 with Mozc: the Enter that commits a conversion only
    commits it; the next Enter searches."""

    @classmethod
    def setUpClass(cls):
        missing = _input_method_missing()
        if missing:
            raise unittest.SkipTest(missing)
        config = os.environ.get("XDG_CONFIG_HOME") or os.path.expanduser("~/.config")
        os.makedirs(os.path.join(config, "fcitx5"), exist_ok=True)
        shutil.copyfile(FCITX5_PROFILE, os.path.join(config, "fcitx5", "profile"))
        cls.fcitx5 = wd._start(["fcitx5"], env=_xserver.env(), stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)

        def on_the_bus():
            done = subprocess.run(
                ["dbus-send", "--session", "--print-reply=literal", "--dest=org.freedesktop.DBus",
                 "/org/freedesktop/DBus", "org.freedesktop.DBus.NameHasOwner",
                 "string:org.fcitx.Fcitx5"], capture_output=True, timeout=10)
            return done.stdout.split()[-1:] == [b"true"]
        wd.wait_for(on_the_bus, "fcitx5 on the session bus")
        lines = ["検索の手順", "apple", "結果の一覧", "検索結果"]
        cls.lines = lines
        cls.window = cls.start(files={"notes.txt": "".join(x + "\n" for x in lines).encode()},
                               args=["notes.txt"],
                               env={"QT_IM_MODULE": "fcitx", "XMODIFIERS": "@im=fcitx"})

    @classmethod
    def tearDownClass(cls):
        super().tearDownClass()
        if getattr(cls, "fcitx5", None) is not None:
            wd._stop(cls.fcitx5)

    def input_method_state(self):
        done = subprocess.run(["fcitx5-remote"], env=_xserver.env(), capture_output=True,
                              timeout=10)
        return done.stdout.decode().strip()

    def test_enter_that_commits_a_conversion_only_commits(self):
        w = self.window
        total = len(self.lines)
        wait_equal(w.status, status_line(1, total, total), "the start-up status")
        box = w.keyword_box()
        w.click(box)
        w.keys("ctrl+space")
        wait_equal(self.input_method_state, "2", "the input method switched on")
        w.x.xdotool("type", "--delay", "40", "kensaku")
        w.x.xdotool("key", "space")
        w.x.xdotool("key", "Return")
        wait_equal(lambda: text_of(box), "検索", "the conversion committed")
        # F2 goes through the input method after the Enter's release: once the list has the
        # focus, that release has been handled.
        w.x.xdotool("key", "F2")
        wd.wait_for(lambda: wd.is_focused(w.result_list()), "the list focused by F2")
        self.assertEqual(w.status(), status_line(1, total, total))
        w.x.xdotool("key", "F2")
        wd.wait_for(lambda: wd.is_focused(box), "the keyword box focused by F2")
        w.x.xdotool("key", "Return")
        wait_equal(w.items, [self.lines[0], self.lines[3]], "the lines holding 検索")


if __name__ == "__main__":
    wd.guard_run(RUN_LIMIT)
    try:
        unittest.main(verbosity=2)
    finally:
        wd.stop_everything()
