#!/usr/bin/env bash
# Measures the real window on a ~1 GB file and on a 50 MB single-line file, driven from outside
# on a private X server (bench/window_scale.py says what is measured), and prints the figures.
#
#   bench/window_scale.sh [BIG_FILE]     (default bench/data/corpus.txt, generated when missing)
#
# Builds in build-bench/ (Release, with the window). Needs what the window tests need
# (scripts/install-deps.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${NARROWBY_BENCH_BUILD:-build-bench}
big=${1:-bench/data/corpus.txt}
single=bench/data/single-line-50mb.txt

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DNARROWBY_UI=ON -DNARROWBY_TESTS=OFF >/dev/null
cmake --build "$build" --target make_corpus narrowby -j"$(nproc)" >/dev/null
mkdir -p bench/data
if [ ! -f "$big" ]; then
  "$build/bench/make_corpus" "$big" 10000000
fi
if [ ! -f "$single" ]; then
  # 50 MiB of words on one line, without a line end; "needle" stands near its end.
  /usr/bin/python3 -c '
import sys
words = b"lorem ipsum dolor sit amet consectetur adipiscing elit "
body = (words * (50 * 1024 * 1024 // len(words) + 1))[: 50 * 1024 * 1024 - 7]
sys.stdout.buffer.write(body[:-1000] + b" needle" + body[-1000:])
' >"$single"
fi
cat "$big" "$single" >/dev/null   # the loads read from the page cache

tests/e2e/run_isolated.sh /usr/bin/python3 bench/window_scale.py \
  "$(realpath "$build/src/ui/narrowby")" "$(realpath "$big")" "$(realpath "$single")"
