#!/usr/bin/env bash
# Installs what building and running narrowby need when some of it is missing (scripts/deps/
# run.txt), builds both programs in build/ and starts the window on a sample file:
#   scripts/run.sh [FILE]
# One line per step; each step's output is kept in build/logs/ and shown in full when the step
# fails. Without a display, prints the sample's filtered lines with narrowby-filter instead.
set -euo pipefail
# FILE is named from where the command was given.
file=$(realpath -m -- "${1:-$(dirname "$0")/../samples/sample-sjis.csv}")
cd "$(dirname "$0")/.."
source scripts/lib/steps.sh
scripts/install-deps.sh run
if [ ! -f build/CMakeCache.txt ]; then
    # The tests and benchmarks need what scripts/test.sh installs; a build folder configured
    # with them keeps them.
    step build/logs/configure.log "configuring build/…" cmake -S . -B build \
        -DCMAKE_BUILD_TYPE=RelWithDebInfo -DNARROWBY_TESTS=OFF -DNARROWBY_BENCH=OFF
fi
build_step build/logs/build.log "building narrowby and narrowby-filter…" \
    cmake --build build --target narrowby narrowby-filter -j"$(nproc)"
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
    echo "starting narrowby on ${file#"$PWD"/}…"
    exec build/src/ui/narrowby "$file"
fi
echo "No display: the lines of ${file#"$PWD"/} that hold \"ソフト\", with narrowby-filter:"
# The lines are converted from the file's code page; the status line is UTF-8 already.
build/src/cli/narrowby-filter --decode --status "ソフト" "$file" || true
