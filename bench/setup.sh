#!/usr/bin/env bash
# Installs what bench/compare.sh and bench/romaji.sh need beside the build tools, when some of it
# is missing (scripts/deps/run.txt and bench.txt): Google Benchmark, ripgrep, hyperfine, GNU time.
set -euo pipefail
"$(dirname "$0")/../scripts/install-deps.sh" run bench
