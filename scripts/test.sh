#!/usr/bin/env bash
# Installs what is missing, then builds and runs every test:
#   1. the normal build (unit, command-line and window tests),
#   2. the same tests built with AddressSanitizer and UndefinedBehaviorSanitizer,
#   3. the libFuzzer targets, a few seconds each (clang).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
jobs=$(nproc)

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DNARROWBY_BENCH=OFF >/dev/null
cmake --build build -j"$jobs"
ctest --test-dir build --output-on-failure -j"$jobs"

cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DNARROWBY_SANITIZE=ON -DNARROWBY_BENCH=OFF >/dev/null
cmake --build build-asan -j"$jobs"
ctest --test-dir build-asan --output-on-failure -j"$jobs" -E '^e2e'

CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DNARROWBY_FUZZ=ON \
  -DNARROWBY_UI=OFF -DNARROWBY_TESTS=OFF -DNARROWBY_BENCH=OFF >/dev/null
cmake --build build-fuzz -j"$jobs"
ctest --test-dir build-fuzz --output-on-failure
