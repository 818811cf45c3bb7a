#!/usr/bin/env bash
# Measures the longest time the real window does not answer a window manager's ping, on a ~1 GB
# file, driven from outside on a private X server (bench/window_stall.py says what is measured),
# and prints the figures with Markdown rows.
#
#   bench/window_stall.sh [BIG_FILE]     (default bench/data/corpus.txt, generated when missing)
#
# Builds in build-bench/ (Release, with the window). Needs what the window tests need and
# python3-xlib (scripts/install-deps.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${NARROWBY_BENCH_BUILD:-build-bench}
big=${1:-bench/data/corpus.txt}

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DNARROWBY_UI=ON -DNARROWBY_TESTS=OFF >/dev/null
cmake --build "$build" --target make_corpus narrowby narrowby-filter -j2 >/dev/null
if [ ! -f "$big" ]; then
  mkdir -p "$(dirname "$big")"
  "$build/bench/make_corpus" "$big" 10000000
fi
cat "$big" >/dev/null   # the loads read from the page cache
echo "$(date -u +%F) $(nproc) cores; load average: $(cut -d' ' -f1-3 /proc/loadavg)"

tests/e2e/run_isolated.sh /usr/bin/python3 bench/window_stall.py \
  "$(realpath "$build/src/ui/narrowby")" "$(realpath "$build/src/cli/narrowby-filter")" \
  "$(realpath "$big")"
echo "load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
