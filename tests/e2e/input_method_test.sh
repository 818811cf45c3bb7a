#!/usr/bin/env bash
# IMEMODE with a real input method: fcitx5 with Mozc and its Qt 6 frontend on a private X server
# and D-Bus session. For each mode the window is started with the user's settings file, and what
# the user sees is checked: the input method's state as fcitx5 tells it, and the text that typing
# "kensaku" and Enter leaves in the keyword box (copied out through the clipboard).
#   input_method_test.sh NARROWBY
# Mozc refuses to run as root, so as root the session runs as "nobody". Skips (77) when a piece
# is missing; scripts/install-deps.sh installs them.
set -u
program=${1:?usage: input_method_test.sh NARROWBY}
here=$(cd "$(dirname "$0")" && pwd)

skip() { echo "skipped: $*"; exit 77; }
for tool in fcitx5 fcitx5-remote Xvfb xdotool xclip dbus-run-session setpriv setsid pgrep; do
    command -v "$tool" >/dev/null || skip "missing $tool"
done
[ -x /usr/lib/mozc/mozc_server ] || skip "missing fcitx5-mozc"
ls /usr/lib/*/qt6/plugins/platforminputcontexts/libfcitx5platforminputcontextplugin.so \
    >/dev/null 2>&1 || skip "missing fcitx5-frontend-qt6"

if [ "${NARROWBY_IME_SESSION:-}" != 1 ]; then
    # The outer run: a scratch folder the session's user can reach (TMPDIR may be private to
    # this user), then the session itself.
    scratch=$(mktemp -d /tmp/narrowby-ime-XXXXXX)
    trap 'rm -rf "$scratch"' EXIT
    chmod 755 "$scratch"
    cp "$program" "$scratch/narrowby"
    cp "$0" "$scratch/session.sh"
    cp "$here/fcitx5_profile.conf" "$scratch/"
    mkdir -m 700 "$scratch/home" "$scratch/runtime"
    run_as=()
    if [ "$(id -u)" -eq 0 ]; then
        chown 65534:65534 "$scratch/home" "$scratch/runtime"
        run_as=(setpriv --reuid=65534 --regid=65534 --clear-groups)
    fi
    # The session runs in a process session of its own: Mozc's server outlives fcitx5, and
    # whatever is left when it ends is stopped by its process id. timeout ends a hung one.
    timeout -k 5 120 setsid --wait bash -c 'echo $$ >"$0"; exec "$@"' "$scratch/session-id" \
        "${run_as[@]}" env -i PATH="$PATH" NARROWBY_IME_SESSION=1 \
        HOME="$scratch/home" XDG_CONFIG_HOME="$scratch/home/.config" \
        XDG_RUNTIME_DIR="$scratch/runtime" XDG_STATE_HOME="$scratch/home/.state" \
        LANG=C.UTF-8 QT_IM_MODULE=fcitx XMODIFIERS=@im=fcitx QT_QPA_PLATFORM=xcb \
        dbus-run-session -- bash "$scratch/session.sh" "$scratch/narrowby" </dev/null
    status=$?
    session=$(cat "$scratch/session-id" 2>/dev/null)
    if [ -n "$session" ]; then
        for pid in $(pgrep -s "$session"); do kill "$pid" 2>/dev/null; done
        for _ in $(seq 1 50); do
            pgrep -s "$session" >/dev/null || break
            sleep 0.1
        done
    fi
    exit "$status"
fi

# ---- Inside the session ----
set -o pipefail
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
    wait 2>/dev/null
}
trap cleanup EXIT
fail() { echo "FAILED: $*"; exit 1; }

# Polls a command until its output equals the expected text; fails with the last output.
wait_for() {
    local expected=$1 what=$2 seen=""
    shift 2
    for _ in $(seq 1 200); do
        seen=$("$@" 2>/dev/null)
        [ "$seen" = "$expected" ] && return 0
        sleep 0.05
    done
    fail "$what: expected '$expected', saw '$seen'"
}

exec 3< <(Xvfb -displayfd 1 -nolisten tcp -screen 0 1024x768x24 2>/dev/null)
pids+=($!)
read -r -t 30 display <&3 || fail "Xvfb did not start"
export DISPLAY=:$display

mkdir -p "$XDG_CONFIG_HOME/fcitx5" "$XDG_CONFIG_HOME/narrowby"
cp "$here/fcitx5_profile.conf" "$XDG_CONFIG_HOME/fcitx5/profile"
fcitx5 >"$XDG_RUNTIME_DIR/fcitx5.log" 2>&1 &
pids+=($!)
# Asked before fcitx5 owns its name, fcitx5-remote would have the bus start a second one.
fcitx5_running() {
    dbus-send --session --print-reply=literal --dest=org.freedesktop.DBus /org/freedesktop/DBus \
        org.freedesktop.DBus.NameHasOwner string:org.fcitx.Fcitx5 | awk '{print $NF}'
}
wait_for true "fcitx5 on the bus" fcitx5_running

box_text() {
    xdotool keydown ctrl sleep 0.05 key a sleep 0.05 key c sleep 0.05 keyup ctrl
    sleep 0.1
    xclip -o -selection clipboard
}

# Starts the window with IMEMODE=$1 and waits until its keyword box has the focus.
start_window() {
    printf '[NRBY]\nIMEMODE=%s\n' "$1" >"$XDG_CONFIG_HOME/narrowby/narrowby.INI"
    "$program" >>"$XDG_RUNTIME_DIR/narrowby.log" 2>&1 &
    window_pid=$!
    pids+=("$window_pid")
    window=$(timeout 30 xdotool search --sync --all --onlyvisible --pid "$window_pid" --name "^narrowby - " |
        head -1)
    [ -n "$window" ] || fail "no window"
    xdotool windowfocus --sync "$window"
}
stop_window() {
    kill "$window_pid"
    wait "$window_pid" 2>/dev/null
}

# mode, fcitx5 state (1 off, 2 on), what "kensaku" Enter leaves in the box
while read -r mode state typed; do
    start_window "$mode"
    wait_for "$state" "IMEMODE=$mode: the input method's state" fcitx5-remote
    xdotool type --delay 30 kensaku
    xdotool key Return
    wait_for "$typed" "IMEMODE=$mode: the keyword box" box_text
    stop_window
    echo "IMEMODE=$mode: state $state, typed $typed"
done <<'EOF'
1 1 kensaku
2 2 けんさく
3 2 けんさく
EOF

# The box's focus sets the mode again after the user switched: Ctrl+Space, then F2 twice.
start_window 1
wait_for 1 "IMEMODE=1 at start" fcitx5-remote
xdotool keydown ctrl sleep 0.05 key space sleep 0.05 keyup ctrl
wait_for 2 "Ctrl+Space switched on" fcitx5-remote
xdotool key F2
sleep 0.2
xdotool key F2
wait_for 1 "IMEMODE=1 after the box took the focus again" fcitx5-remote
xdotool type --delay 30 kensaku
wait_for kensaku "typed after the focus came back" box_text
stop_window
echo "IMEMODE=1: switched off again when the box took the focus back"

# Another program's input context, focused before the window starts, keeps its state: the call
# waits for the window's own context.
start_window 0
first=$window
first_pid=$window_pid
# A key typed through the input method shows that the window's context is there.
xdotool type x
wait_for x "the first window's keyword box" box_text
xdotool keydown ctrl sleep 0.05 key space sleep 0.05 keyup ctrl
wait_for 2 "the first window switched on" fcitx5-remote
start_window 1
wait_for 1 "the second window, IMEMODE=1" fcitx5-remote
xdotool windowfocus --sync "$first"
wait_for 2 "the first window after the second started" fcitx5-remote
stop_window
kill "$first_pid"
echo "the first window kept its input method on"
echo "input method: all passed"
