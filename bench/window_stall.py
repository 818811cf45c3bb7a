"""Measures the longest time the real window does not answer, from outside, on a private X server.

    window_stall.py PROGRAM FILTER BIG_FILE

PROGRAM is the window, FILTER narrowby-filter from the same build (it gives the line count and
the status line the window must come to show), BIG_FILE the ~1 GB corpus.

A probe (bench/window_probe.py) sends _NET_WM_PING to the main window every 20 ms, as a window
manager does to find windows that hang, and logs when each is answered. The window answers from
its event loop, so while the loop is held up nothing is answered; the longest stall of a scenario
is the longest time in it during which no answer arrived (from its start to the first answer,
between two answers, or from the last answer to its end). An idle window gives the pace of the
probe, 20 to 40 ms.

Scenarios, each once with the accessibility bus on (the window's texts read through it, as the
window tests do) and once without it, as most users run the program:

- idle: the window on a small file, doing nothing, for 2 s (checks the probe);
- reload: automatic reload (RELOADAUTO=1, RELOADTIM=500) of a small file that is replaced by
  the 1 GB file (a link to it renamed over the small file);
- typing: live filtering (INRTIME=1, MAXVIEW=5000000) on the 1 GB file, "request" typed a key
  every 150 ms; about half of the lines hold it, so every key lists millions of lines;
- growth: automatic reload of a 1 GB log (a copy of BIG_FILE) to which 1 MiB of lines is
  appended.

A scenario ends once the window is idle again: its process used under a tenth of a core for 1 s
and every ping sent until 0.1 s before was answered. With the accessibility bus on, the time
until the status panel shows the expected text (the new line count, or the final result) is
given too; without it nothing outside tells when the window shows the result, only when it is
idle again.

Run inside a private D-Bus session (bench/window_stall.sh does it).
"""

import collections
import os
import shutil
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "e2e"))
import window_driver as wd  # noqa: E402

PERIOD_MS = 20
LIMIT = 180.0  # longest a scenario may take before it counts as a hang
HOLD = 1.0  # how long the window must stay idle to count as done
RELOAD_MS = 500
TYPED = "request"
MAX_VIEW = 5000000
MIB = 1024 * 1024
TICK = os.sysconf("SC_CLK_TCK")


def seconds(value):
    return f"{value:.2f} s" if value is not None else "-"


def load_average():
    with open("/proc/loadavg") as f:
        return float(f.read().split()[0])


def cpu_seconds(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rpartition(")")[2].split()
    return (int(fields[11]) + int(fields[12])) / TICK  # utime, stime


def settings(**keys):
    return b"[NRBY]\r\n" + b"".join(f"{k}={v}\r\n".encode() for k, v in keys.items())


class Probe:
    """window_probe.py pinging one window; its log is read back whenever asked."""

    def __init__(self, x, window_id, folder):
        self.path = os.path.join(folder, "probe.log")
        with open(self.path, "wb") as log:
            self.proc = wd._start(
                ["/usr/bin/python3", os.path.join(HERE, "window_probe.py"), str(window_id),
                 str(PERIOD_MS)], env=x.env(), stdout=log, stderr=subprocess.STDOUT)
        wd.wait_for(lambda: self.read()[1], "the first answer to a ping", limit=30)

    def read(self):
        """(sent, answered): timestamp -> time."""
        sent, answered = {}, {}
        with open(self.path) as f:
            for line in f:
                parts = line.split()
                if len(parts) != 3 or not line.endswith("\n"):
                    continue
                if parts[0] == "s":
                    sent[parts[1]] = float(parts[2])
                elif parts[0] == "a":
                    answered.setdefault(parts[1], float(parts[2]))
        if self.proc.poll() is not None:
            raise AssertionError(f"the probe ended: {open(self.path).read()[-2000:]}")
        return sent, answered

    def answering(self, within=0.1):
        """Every ping sent until `within` seconds ago has been answered."""
        sent, answered = self.read()
        before = time.monotonic() - within
        return sent and all(stamp in answered for stamp, t in sent.items() if t <= before)

    def stalls(self, begin, end):
        sent, answered = self.read()
        times = sorted(t for t in answered.values() if begin <= t <= end)
        marks = [begin] + times + [end]
        longest = max(b - a for a, b in zip(marks, marks[1:]))
        pings = [(stamp, t) for stamp, t in sent.items() if begin <= t <= end]
        waits = [answered.get(stamp, end) - t for stamp, t in pings]
        send_times = sorted(t for _, t in pings)
        return {
            "longest": longest,
            "worst_ping": max(waits) if waits else None,
            "pings": len(pings),
            # A ping sent just before the end has had no time to come back.
            "unanswered": sum(1 for stamp, t in pings if stamp not in answered and t < end - 0.1),
            "probe_gap": max((b - a for a, b in zip(send_times, send_times[1:])), default=None),
        }

    def stop(self):
        wd._stop(self.proc)


def wait_idle(w, probe, not_before, limit=LIMIT):
    """Waits until the window has used under a tenth of a core for HOLD seconds and answers;
    returns that moment. Never before `not_before`."""
    deadline = time.monotonic() + limit
    samples = collections.deque()
    while True:
        now = time.monotonic()
        samples.append((now, cpu_seconds(w.pid)))
        while len(samples) > 2 and samples[1][0] <= now - HOLD:
            samples.popleft()
        first_t, first_cpu = samples[0]
        if (now >= not_before and now - first_t >= HOLD
                and samples[-1][1] - first_cpu < 0.1 * (now - first_t) and probe.answering()):
            return now
        if now > deadline:
            raise AssertionError(f"the window did not become idle within {limit:.0f} s")
        time.sleep(0.1)


def wait_status(w, expected_part, limit=LIMIT):
    """Polls the status panel through the accessibility bus until it holds `expected_part`;
    returns the moment it was read. A read waits while the window is busy."""
    deadline = time.monotonic() + limit
    last = None
    while True:
        try:
            last = w.status()
        except AssertionError:
            pass
        if last and expected_part in last:
            return time.monotonic()
        if time.monotonic() > deadline:
            raise AssertionError(f"status never showed {expected_part!r}; last {last!r}")
        time.sleep(0.05)


def mode(accessible):
    return "a11y on" if accessible else "a11y off"


class Scenario:
    def __init__(self, x, program, accessible, ini, files=None, links=None, args=()):
        self.x = x
        self.accessible = accessible
        self.load = load_average()
        self.w = wd.Narrowby(x, program, settings=ini, files=files, links=links, args=list(args),
                             accessible=accessible)
        self.wid = self.w.window_id()
        self.mapped = time.monotonic()
        self.probe = Probe(x, self.wid, self.w.folder)

    def result(self, name, begin, end, shown=None, idle=False):
        figures = self.probe.stalls(begin, end)
        figures.update(name=name, mode=mode(self.accessible), shown=shown, load=self.load,
                       idle_after=None if idle else end - HOLD - begin)
        print(f"[{figures['mode']}] {name}: longest stall {seconds(figures['longest'])}, "
              f"slowest ping {seconds(figures['worst_ping'])}, {figures['pings']} pings "
              f"({figures['unanswered']} unanswered), probe's longest send gap "
              f"{seconds(figures['probe_gap'])}; shown after {seconds(shown)}; idle again after "
              f"{seconds(figures['idle_after'])}; load average {self.load:.2f} at the start",
              flush=True)
        return figures

    def stop(self):
        self.probe.stop()
        self.w.stop()


def reload_scenario(x, program, big, lines, accessible):
    small = b"".join(b"line %d of the small file\n" % i for i in range(10))
    s = Scenario(x, program, accessible, settings(RELOADAUTO=1, RELOADTIM=RELOAD_MS),
                 files={"watched.txt": small}, args=["watched.txt"])
    results = []
    try:
        # The first tick after start-up reloads the file once.
        quiet = wait_idle(s.w, s.probe, s.mapped + 2 * RELOAD_MS / 1000)
        time.sleep(2.0)
        results.append(s.result("idle, small file (the probe's own pace)", quiet,
                                time.monotonic(), idle=True))

        target = s.w.path("watched.txt")
        link = s.w.path("watched.new")
        os.symlink(big, link)
        began = time.monotonic()
        os.rename(link, target)
        shown = None
        if accessible:
            shown = wait_status(s.w, f"全データ数 ( {lines} )") - began
        end = wait_idle(s.w, s.probe, began + 2 * RELOAD_MS / 1000)
        results.append(s.result("reload, small file replaced by 1 GB", began, end, shown))
    finally:
        s.stop()
    return results


def typing_scenario(x, program, big, expected_status, accessible, places):
    s = Scenario(x, program, accessible, settings(INRTIME=1, MAXVIEW=MAX_VIEW),
                 links={"big.txt": big}, args=["big.txt"])
    try:
        if accessible:
            box = s.w.keyword_box()
            places["box"] = wd.center_of(box)
        wait_idle(s.w, s.probe, s.mapped)
        s.w.focus()
        x.xdotool("mousemove", *places["box"], "click", 1)
        x.xdotool("key", "End")
        wait_idle(s.w, s.probe, 0)
        began = time.monotonic()
        x.run("xdotool", "type", "--delay", "150", TYPED, timeout=LIMIT)
        typed = time.monotonic()
        shown = None
        if accessible:
            wd.wait_for(lambda: wd.text_of(box) == TYPED, "the keyword box", limit=LIMIT)
            shown = wait_status(s.w, expected_status) - typed
        end = wait_idle(s.w, s.probe, typed)
        return [s.result(f"typing {TYPED!r}, live filter, MAXVIEW {MAX_VIEW}", began, end, shown)]
    finally:
        s.stop()


def growth_scenario(x, program, log, lines, accessible):
    original = os.path.getsize(log)
    s = Scenario(x, program, accessible, settings(RELOADAUTO=1, RELOADTIM=RELOAD_MS),
                 links={"app.log": log}, args=["app.log"])
    try:
        # The first tick after start-up reloads the file once; the file's time counts in whole
        # seconds, so the write comes a second after that reload at least.
        wait_idle(s.w, s.probe, s.mapped + 2 * RELOAD_MS / 1000)
        time.sleep(1.1)
        chunk = []
        size = 0
        while size < MIB:
            line = (b"2026-12-19 10:00:%02d.%03d INFO  [worker-01] request id=%08x user=grow "
                    b"path=/grow/%d status=200 time=1ms\n"
                    % (len(chunk) // 1000 % 60, len(chunk) % 1000, len(chunk), len(chunk)))
            chunk.append(line)
            size += len(line)
        with open(log, "ab") as f:
            f.write(b"".join(chunk))
        began = time.monotonic()
        shown = None
        if accessible:
            shown = wait_status(s.w, f"全データ数 ( {lines + len(chunk)} )") - began
        end = wait_idle(s.w, s.probe, began + 2 * RELOAD_MS / 1000)
        return [s.result(f"growth, 1 GB log + {size / MIB:.0f} MiB", began, end, shown)]
    finally:
        s.stop()
        os.truncate(log, original)


def filter_output(tool, *args):
    done = subprocess.run([tool, *args], capture_output=True, timeout=600)
    if done.returncode not in (0, 1):  # 1: nothing listed
        raise subprocess.CalledProcessError(done.returncode, [tool, *args], done.stdout, done.stderr)
    return done


def main():
    program, tool, big = sys.argv[1:4]
    wd.guard_run(2400)
    try:
        stats = filter_output(tool, "--max", "1", "--stats", "zzqqxxjj", big).stderr.decode()
        lines = int(stats.split("lines=")[1].split()[0])
        listed = subprocess.run(f"'{tool}' --max {MAX_VIEW} --status {TYPED} '{big}' | tail -n 1",
                                shell=True, capture_output=True, timeout=600, check=True)
        expected_status = listed.stdout.decode().rstrip("\n")
        print(f"## {os.path.basename(big)}: {os.path.getsize(big) / MIB:.0f} MiB, {lines} lines; "
              f"{TYPED!r} gives {expected_status.strip()!r}", flush=True)

        folder = wd.scratch_folder()
        log = os.path.join(folder, "app.log")
        shutil.copyfile(big, log)

        x = wd.XServer()
        places = {}
        results = []
        for accessible in (True, False):
            results += reload_scenario(x, program, big, lines, accessible)
            results += typing_scenario(x, program, big, expected_status, accessible, places)
            results += growth_scenario(x, program, log, lines, accessible)
        table(results)
    finally:
        wd.stop_everything()


def table(results):
    by = {(r["name"], r["mode"]): r for r in results}
    names = list(dict.fromkeys(r["name"] for r in results))
    print()
    print("| scenario | longest stall, a11y off | longest stall, a11y on "
          "| until shown, a11y on | idle again after, a11y off / on "
          "| probe's longest send gap, off / on |")
    print("|---|---|---|---|---|---|")
    for name in names:
        off, on = by.get((name, "a11y off")), by.get((name, "a11y on"))
        print(f"| {name} | {seconds(off and off['longest'])} | {seconds(on and on['longest'])} "
              f"| {seconds(on and on['shown'])} "
              f"| {seconds(off and off['idle_after'])} / {seconds(on and on['idle_after'])} "
              f"| {seconds(off and off['probe_gap'])} / {seconds(on and on['probe_gap'])} |")
    loads = [r["load"] for r in results]
    print(f"Load average (1 min) at the scenarios' starts: {min(loads):.1f} to {max(loads):.1f} "
          f"on {os.cpu_count()} cores.")


if __name__ == "__main__":
    main()
