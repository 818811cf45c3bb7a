"""Measures the real window on large files, driven from outside on a private X server.

    window_scale.py PROGRAM BIG_FILE SINGLE_LINE_FILE      ("-" leaves a file's part out)

Every figure is taken twice: once with the accessibility bus on (the window's texts are read
through it, as the window tests do), and once as most users run the program, without it, where
only the X server tells what the window did:

- start: from starting the process until its window is mapped (start-up loads the file and
  runs the first filter before it shows the window), and, read through the accessibility bus,
  until the status panel shows the first result;
- keystroke: live filtering on, the rare keyword "zebrafish quokka" typed a key at a time, each
  key a full scan; from the key until the window answers again: through the accessibility bus,
  until the keyword box shows the key's character; without it, until the window answers a
  question about the clipboard it owns (X delivers that question after the key, and the window
  handles both in turn, so the answer comes once the key's filter has run);
- memory: VmRSS and VmHWM against the file size;
- the single-line file: the copy (Ctrl+A, Ctrl+C until the window answers; then the whole
  clipboard read back by xclip), the row's tooltip (pointer on the row until the tooltip window
  is mapped; includes the toolkit's hover delay), and two filters run with Enter (no hit, then
  the line).

Each time includes the cost of asking (starting xdotool or xclip, a few milliseconds); the same
steps on a ten-line file give that baseline. Painting is not included: X does not report it.
Run inside a private D-Bus session (bench/window_scale.sh does it).
"""

import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
import window_driver as wd  # noqa: E402

wd.WAIT_LIMIT = 180.0
LIVE = b"[NRBY]\r\nINRTIME=1\r\n"
MIB = 1024 * 1024
RARE = "zebrafish quokka"


def ms(seconds):
    return f"{seconds * 1000:.0f} ms"


def summary(times):
    ordered = sorted(times)
    return (f"median {ms(ordered[len(ordered) // 2])}, min {ms(ordered[0])}, "
            f"max {ms(ordered[-1])} over {len(times)} keys")


def memory(pid, size=None):
    values = {}
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            key, _, value = line.partition(":")
            if key in ("VmRSS", "VmHWM"):
                values[key] = int(value.split()[0]) * 1024
    text = f"VmRSS {values['VmRSS'] / MIB:.0f} MiB, VmHWM {values['VmHWM'] / MIB:.0f} MiB"
    if size:
        text += f" ({values['VmHWM'] / size:.2f} x file)"
    return text


def visible_windows(x, pid):
    """Every visible window of the program, named or not (tooltips have no name)."""
    done = subprocess.run(
        ["xdotool", "search", "--onlyvisible", "--pid", str(pid), "--classname", "."],
        env=x.env(), capture_output=True, timeout=60)
    return set(done.stdout.split())


def clipboard_answered(x):
    """Asks the clipboard's owner which formats it offers; returns once the owner has answered."""
    done = subprocess.run(["xclip", "-o", "-selection", "clipboard", "-t", "TARGETS"],
                          env=x.env(), capture_output=True, timeout=600)
    return done.returncode == 0 and b"UTF8_STRING" in done.stdout


class Run:
    """One window on one file, with or without the accessibility bus."""

    def __init__(self, x, program, path, accessible, settings=None, places=None):
        self.x = x
        self.accessible = accessible
        name = os.path.basename(path)
        self.w = wd.Narrowby(x, program, settings=settings, links={name: path}, args=[name],
                             accessible=accessible)
        while not visible_windows(x, self.w.pid):
            time.sleep(0.005)
        self.mapped = time.monotonic() - self.w.started
        self.shown = None
        if accessible:
            wd.wait_for(lambda: self.w.status().startswith(" 検索数"), "the first result")
            self.shown = time.monotonic() - self.w.started
            box = self.w.keyword_box()
            self.places = {"box": wd.center_of(box), "row": wd.center_of(self.w.rows()[0])}
        else:
            self.places = places

    def start_line(self):
        text = f"window mapped after {ms(self.mapped)}"
        if self.shown is not None:
            text += f"; status shows the first result after {ms(self.shown)}"
        return text

    def click(self, place, button=1):
        self.w.focus()
        self.x.xdotool("mousemove", *self.places[place], "click", button)

    def own_clipboard(self):
        """Copies the first row, so that the window owns the clipboard."""
        self.click("row")
        self.w.keys("ctrl+c")
        wd.wait_for(lambda: clipboard_answered(self.x), "the window to own the clipboard")

    def answered(self, expected_text):
        """Waits until the window has handled everything sent to it so far."""
        if self.accessible:
            box = self.w.keyword_box()
            wd.wait_for(lambda: wd.text_of(box) == expected_text, "the keyword box",
                        interval=0.001)
        else:
            wd.wait_for(lambda: clipboard_answered(self.x), "the window's answer", interval=0)

    def keystrokes(self, text):
        if not self.accessible:
            self.own_clipboard()
        self.click("box")
        self.x.xdotool("key", "End")
        typed = ""
        times = []
        for char in text:
            typed += char
            began = time.monotonic()
            self.x.xdotool("type", char)
            self.answered(typed)
            times.append(time.monotonic() - began)
        return times

    def stop(self):
        self.w.stop()


def mode(accessible):
    return "accessibility on" if accessible else "accessibility off"


def measure_typing(x, program, path, label):
    size = os.path.getsize(path)
    print(f"## {label}: {size / MIB:.0f} MiB")
    places = None
    for accessible in (True, False):
        run = Run(x, program, path, accessible, LIVE, places)
        places = run.places
        print(f"[{mode(accessible)}] start: {run.start_line()}")
        after_load = memory(run.w.pid, size)
        times = run.keystrokes(RARE)
        print(f"[{mode(accessible)}] per keystroke, live filter, {RARE!r}: {summary(times)}")
        print("    each (ms): " + " ".join(f"{t * 1000:.0f}" for t in times))
        if accessible:
            print(f"    status: {run.w.status()!r}")
        print(f"[{mode(accessible)}] memory after load: {after_load}; "
              f"at the end: {memory(run.w.pid, size)}")
        run.stop()


def timed(label, action, until, limit=wd.WAIT_LIMIT):
    began = time.monotonic()
    action()
    try:
        wd.wait_for(until, label, limit=limit, interval=0.002)
    except AssertionError:
        print(f"    {label}: not within {limit:.0f} s")
        return None
    took = time.monotonic() - began
    print(f"    {label}: {ms(took)}")
    return took


def measure_single_line(x, program, path):
    size = os.path.getsize(path)
    print(f"## {os.path.basename(path)}: one line of {size / MIB:.0f} MiB")
    places = None
    for accessible in (True, False):
        run = Run(x, program, path, accessible, None, places)
        places = run.places
        w = run.w
        print(f"[{mode(accessible)}] start: {run.start_line()}")

        run.click("row")
        w.keys("ctrl+a")
        timed("Ctrl+C until the window answers", lambda: w.keys("ctrl+c"),
              lambda: clipboard_answered(x))
        expected = size + 2  # the line and CR LF
        timed(f"xclip reads the {expected / MIB:.0f} MiB clipboard whole", lambda: None,
              lambda: len(x.clipboard() or b"") == expected)

        def enter(keyword):
            run.click("box")
            w.keys("ctrl+a", "BackSpace")
            x.xdotool("type", keyword)
            run.answered(keyword)
            return lambda: x.xdotool("key", "Return")

        if accessible:
            timed("Enter with 'needlx' until the status shows no hit", enter("needlx"),
                  lambda: "該当無" in w.status())
            timed("Enter with 'needle' until the status shows the line", enter("needle"),
                  lambda: w.status().startswith(" 検索数 ( 1 / 1 )"))
        else:
            for keyword in ("needlx", "needle"):
                timed(f"Enter with {keyword!r} until the window answers", enter(keyword),
                      lambda: clipboard_answered(x))

        # The pointer comes to rest on the row in two moves, as a hand brings it.
        x.xdotool("mousemove", 0, 0)
        before = visible_windows(x, w.pid)
        row_x, row_y = places["row"]
        timed("tooltip over the row", lambda: x.xdotool("mousemove", row_x - 5, row_y,
                                                        "sleep", "0.1", "mousemove", row_x, row_y),
              lambda: visible_windows(x, w.pid) - before, limit=30)
        timed("the window answers with the tooltip up", lambda: None,
              lambda: clipboard_answered(x), limit=60)
        x.xdotool("mousemove", 0, 0)
        print(f"[{mode(accessible)}] memory at the end: {memory(w.pid, size)}")
        run.stop()


def main():
    program, big, single = sys.argv[1:4]
    wd.guard_run(3000)
    try:
        x = wd.XServer()
        folder = wd.scratch_folder()
        small = os.path.join(folder, "ten-lines.txt")
        with open(small, "wb") as f:
            f.write(b"".join(b"line %d zebrafish quokka\n" % i for i in range(10)))
        if big != "-":
            measure_typing(x, program, small, "baseline, ten lines")
            measure_typing(x, program, big, os.path.basename(big))
        if single != "-":
            measure_single_line(x, program, single)
    finally:
        wd.stop_everything()


if __name__ == "__main__":
    main()
