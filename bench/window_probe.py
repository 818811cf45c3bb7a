"""Pings an X window with _NET_WM_PING at a fixed pace and logs when each ping is answered.

    window_probe.py WINDOW_ID [PERIOD_MS]        (DISPLAY names the X server)

A window manager asks a window whether it still answers the same way: a ClientMessage of type
WM_PROTOCOLS, data [_NET_WM_PING, timestamp, window], sent to the window with no event mask. A Qt
window answers from its event loop, by sending the message back to the root window with the
structure masks; this client selects StructureNotify and SubstructureNotify on the root to
receive it (never SubstructureRedirect: that would make it the window manager, and the window's
own maps would then wait for it).

Every ping carries a timestamp of its own (milliseconds since the probe started, never repeated),
which the answer brings back. Each line written to standard output, flushed at once, is

    s TIMESTAMP SECONDS      a ping sent
    a TIMESTAMP SECONDS      its answer received

with SECONDS on the monotonic clock (the clock of Python's time.monotonic() in any process of
the machine). Runs until it is terminated.
"""

import select
import signal
import sys
import time

from Xlib import X, display, protocol


def main():
    window_id = int(sys.argv[1], 0)
    period = (float(sys.argv[2]) if len(sys.argv) > 2 else 20.0) / 1000.0
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))

    conn = display.Display()
    root = conn.screen().root
    root.change_attributes(event_mask=X.StructureNotifyMask | X.SubstructureNotifyMask)
    wm_protocols = conn.intern_atom("WM_PROTOCOLS")
    ping = conn.intern_atom("_NET_WM_PING")
    window = conn.create_resource_object("window", window_id)
    conn.sync()

    out = sys.stdout
    started = time.monotonic()
    next_send = started
    last_stamp = 0
    while True:
        now = time.monotonic()
        if now >= next_send:
            stamp = max(last_stamp + 1, int((now - started) * 1000) + 1) & 0xFFFFFFFF
            last_stamp = stamp
            event = protocol.event.ClientMessage(
                window=window, client_type=wm_protocols,
                data=(32, [ping, stamp, window_id, 0, 0]))
            window.send_event(event, event_mask=0)
            conn.flush()
            out.write(f"s {stamp} {time.monotonic():.6f}\n")
            out.flush()
            # A late wake-up does not send a burst to catch up: the pace stays one per period.
            next_send = max(next_send + period, time.monotonic())
        while conn.pending_events():
            event = conn.next_event()
            if event.type != X.ClientMessage or event.client_type != wm_protocols:
                continue
            fmt, data = event.data
            if fmt == 32 and data[0] == ping:
                out.write(f"a {data[1]} {time.monotonic():.6f}\n")
                out.flush()
        left = next_send - time.monotonic()
        if left > 0:
            select.select([conn.fileno()], [], [], left)


if __name__ == "__main__":
    main()
