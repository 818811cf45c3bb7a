#!/usr/bin/env bash
# Runs a command inside a private D-Bus session, in a process session of its own, and fails when
# anything it started (X server, program, accessibility bus, clipboard helper) outlives it.
#   run_isolated.sh COMMAND [ARG...]
# Whatever is left over is killed by its process id, and the run then fails, so a leak shows
# instead of piling up on the machine. TERM or INT (a timeout from outside) ends the whole session.
set -u

for tool in setsid pgrep dbus-run-session; do
    command -v "$tool" >/dev/null || { echo "missing: $tool" >&2; exit 77; }
done
# One scratch folder holds all the run leaves on disk, so that even a run that crashes leaves
# nothing behind. The accessibility bus puts its socket in the runtime folder (or a shared one
# under the home folder when there is none): each run gets its own, or runs side by side would
# share one bus. The recent searches go to the scratch's state folder, not the user's, and the
# user's own settings are looked for in the scratch's configuration folder.
scratch=$(mktemp -d)
marker=$scratch/session
mkdir -m 700 "$scratch/runtime" "$scratch/tmp" "$scratch/state" "$scratch/config"
export XDG_RUNTIME_DIR=$scratch/runtime TMPDIR=$scratch/tmp XDG_STATE_HOME=$scratch/state \
    XDG_CONFIG_HOME=$scratch/config
cleanup_session() {
    local sid left status=0
    sid=$(cat "$marker" 2>/dev/null)
    if [ -n "$sid" ]; then
        left=$(pgrep -s "$sid")
        if [ -n "$left" ]; then
            echo "left running after the run:" >&2
            ps -o pid=,args= -p "$(echo $left | tr ' ' ',')" >&2
            for pid in $left; do kill -KILL "$pid" 2>/dev/null; done
            status=1
        fi
    fi
    rm -rf "$scratch"
    return "$status"
}
on_signal() {
    local sid
    sid=$(cat "$marker" 2>/dev/null)
    if [ -n "$sid" ]; then
        for pid in $(pgrep -s "$sid"); do kill -TERM "$pid" 2>/dev/null; done
        for _ in 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15; do
            pgrep -s "$sid" >/dev/null || break
            sleep 0.2
        done
    fi
    cleanup_session
    exit 124
}
trap on_signal TERM INT

# setsid makes the shell below the leader of a new session; its pid is the session id.
# The command keeps this script's standard input, if it has one (a background job would get
# /dev/null).
{ exec 3<&0; } 2>/dev/null || exec 3</dev/null
setsid --wait bash -c 'echo $$ >"$0"; exec dbus-run-session -- "$@"' "$marker" "$@" <&3 3<&- &
child=$!
wait "$child"
status=$?
# The D-Bus helpers notice their bus is gone a moment after the session ends.
for _ in 1 2 3 4 5 6 7 8 9 10; do
    sid=$(cat "$marker" 2>/dev/null)
    [ -n "$sid" ] && pgrep -s "$sid" >/dev/null || break
    sleep 0.2
done
cleanup_session || status=1
exit "$status"
