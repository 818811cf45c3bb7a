#!/usr/bin/env bash
# Checks a built Debian package on this machine as a user meets it: lintian reports no error
# and finds the programs built and stripped as Debian builds them; hardening-check agrees; apt
# installs it with what it needs; the installed narrowby-filter filters a sample; the installed
# window starts on a private X server and closes when asked; man finds the pages; and apt
# removes the package again without leaving any of its files behind.
#   scripts/check-package.sh build/narrowby_<version>_amd64.deb
# It installs and removes the package system-wide (as root, or with sudo), so it refuses to run
# where narrowby is installed already; a failing check still removes what it installed.
set -euo pipefail
cd "$(dirname "$0")/.."
deb=$(realpath "$1")
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
installed() { dpkg-query -W -f='${db:Status-Abbrev}' narrowby 2>/dev/null | grep -q '^ii'; }
if installed; then
    echo "narrowby is installed on this machine already; remove it first" >&2
    exit 1
fi

echo "== lintian"
# Errors fail the check, and so do the notes that tell of programs not built and stripped as
# Debian builds them; other warnings and notes are printed for the record.
report=$(lintian --fail-on error --display-info "$deb" 2>&1) || { echo "$report"; exit 1; }
echo "$report"
if grep -qE 'hardening-no-|binary-has-unneeded-section' <<<"$report"; then
    echo "the programs are not built or stripped as Debian builds them" >&2
    exit 1
fi

echo "== hardening-check"
# Position-independent, stack-protected, fortified, read-only relocations bound at start-up.
# Control-flow protection is not asked for: no program linked on Debian 12 can have it, since
# the C library's start files there carry no mark of it.
unpacked=$(mktemp -d)
trap 'rm -rf "$unpacked"' EXIT
dpkg-deb -x "$deb" "$unpacked"
hardening-check --nocfprotection "$unpacked/usr/bin/narrowby" \
    "$unpacked/usr/bin/narrowby-filter"
rm -rf "$unpacked"
trap - EXIT

echo "== apt-get install"
remove() { $sudo env DEBIAN_FRONTEND=noninteractive apt-get remove -y -qq narrowby >/dev/null; }
trap 'installed && remove' EXIT
$sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "$deb" >/dev/null
files=$(dpkg -L narrowby)

echo "== /usr/bin/narrowby-filter"
output=$(/usr/bin/narrowby-filter --decode --status 'ソフト 表示' samples/sample-sjis.csv)
echo "$output"
[ "$(head -n 1 <<<"$output")" = "A-1001,ソフトウェア開発キット,ソフト,田中,表示確認済み" ] ||
    { echo "the installed filter did not list the sample's first matching line" >&2; exit 1; }
[[ "$(tail -n 1 <<<"$output")" == " 検索数 ( 1 /"* ]] ||
    { echo "the installed filter printed no status line" >&2; exit 1; }

echo "== /usr/bin/narrowby under Xvfb"
# The window is asked to close as a window manager asks (WM_DELETE_WINDOW) and must end with 0.
runtime=$(mktemp -d)
trap 'rm -rf "$runtime"; installed && remove' EXIT
XDG_RUNTIME_DIR=$runtime xvfb-run -a -s "-screen 0 1024x768x24" \
    /usr/bin/python3 - /usr/bin/narrowby samples/sample-utf8.log <<'PYTHON'
import os
import subprocess
import sys
import time

from Xlib import X, Xatom, display, protocol

window_program = subprocess.Popen(sys.argv[1:], env=dict(os.environ, QT_QPA_PLATFORM="xcb"))
d = display.Display()
pid_atom = d.intern_atom("_NET_WM_PID")
name_atom = d.intern_atom("_NET_WM_NAME")


def title(window):
    name = window.get_full_property(name_atom, X.AnyPropertyType)
    return name.value.decode() if name else ""


def shown_window():
    """The program's top-level window once it is mapped and titled, else None."""
    for child in d.screen().root.query_tree().children:
        pid = child.get_full_property(pid_atom, Xatom.CARDINAL)
        if (pid and pid.value[0] == window_program.pid
                and child.get_attributes().map_state == X.IsViewable and title(child)):
            return child
    return None


try:
    deadline = time.monotonic() + 30
    while (window := shown_window()) is None:
        if window_program.poll() is not None or time.monotonic() > deadline:
            sys.exit(f"no window showed (exit status {window_program.poll()})")
        time.sleep(0.1)
    print("window:", title(window))
    close = protocol.event.ClientMessage(
        window=window, client_type=d.intern_atom("WM_PROTOCOLS"),
        data=(32, [d.intern_atom("WM_DELETE_WINDOW"), X.CurrentTime, 0, 0, 0]))
    window.send_event(close, event_mask=X.NoEventMask)
    d.flush()
    status = window_program.wait(timeout=10)
    if status != 0:
        sys.exit(f"the window ended with {status}")
    print("closed")
finally:
    if window_program.poll() is None:
        window_program.kill()
        window_program.wait()
PYTHON

echo "== man"
man -w narrowby-filter
man -w narrowby
japanese=$(LANGUAGE='' LC_ALL=C.UTF-8 man -L ja -w narrowby-filter)
echo "$japanese"
[[ $japanese == */ja/* ]] || { echo "man finds no Japanese page" >&2; exit 1; }

echo "== bash completion"
# bash-completion loads a command's completion from its folder the first time it is needed.
offered=$(bash -c 'source /usr/share/bash-completion/bash_completion
    _completion_loader narrowby-filter
    COMP_WORDS=(narrowby-filter --color ""); COMP_CWORD=2; _narrowby_filter
    echo "${COMPREPLY[*]}"')
echo "--color: $offered"
[ "$offered" = "auto always never" ] ||
    { echo "bash-completion does not find the completion" >&2; exit 1; }

echo "== apt-get remove"
remove
left=0
while IFS= read -r path; do
    # A directory of its own that the package leaves behind empty counts too.
    if [ -f "$path" ] || [ -L "$path" ] || { [ -d "$path" ] && [ -z "$(ls -A "$path")" ]; }; then
        echo "left behind: $path" >&2
        left=1
    fi
done <<<"$files"
[ "$left" -eq 0 ] || exit 1
echo "removed; none of its $(wc -l <<<"$files") paths is left"
