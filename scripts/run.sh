#!/usr/bin/env bash
# Installs what is missing, builds narrowby and starts it on a sample file.
#   scripts/run.sh [FILE]
# Without a display, prints the sample's filtered lines with narrowby-filter instead.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build --target narrowby narrowby-filter -j"$(nproc)"
file=${1:-samples/sample-sjis.csv}
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  exec build/src/ui/narrowby "$file"
fi
echo "No display: the lines of $file that hold \"ソフト\", with narrowby-filter:"
# The lines are converted from the file's code page; the status line is UTF-8 already.
build/src/cli/narrowby-filter --decode --status "ソフト" "$file" || true
