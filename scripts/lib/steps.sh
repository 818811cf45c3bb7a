# The steps of the set-up scripts (installing, configuring, building, packaging): each prints one
# line and keeps its output in a log file under the build folder; a step that fails prints that
# log in full, so that a terminal or a CI run shows why, and ends the script with its status.
#   source scripts/lib/steps.sh
#   step build/logs/configure.log "configuring build/…" cmake -S . -B build
#   build_step build/logs/build.log "building build/…" cmake --build build

# step LOG MESSAGE COMMAND [ARG...]
step() {
    local log=$1 message=$2 status=0
    shift 2
    echo "$message"
    mkdir -p "$(dirname "$log")"
    "$@" >"$log" 2>&1 </dev/null || status=$?
    if [ "$status" -ne 0 ]; then
        echo "failed (exit status $status): ${message%…}; its log, $log:" >&2
        cat "$log" >&2
        exit "$status"
    fi
}

# build_step LOG MESSAGE COMMAND [ARG...]: a step whose log is also shown when the compiler
# warned, since the code builds without warnings and is meant to stay so.
build_step() {
    step "$@"
    if grep -q 'warning:' "$1"; then
        echo "the compiler warned; the log, $1:"
        cat "$1"
    fi
}
