#!/usr/bin/env bash
# Installs what is missing, then builds and runs every test:
#   1. the normal build (unit, command-line and window tests), then the Debian package made from
#      it, checked by lintian, installed with apt, run, and removed again,
#   2. the same tests built with AddressSanitizer and UndefinedBehaviorSanitizer,
#   3. the core tests that run on two threads and the window tests of work off the window's
#      thread, built with ThreadSanitizer,
#   4. the libFuzzer targets, a few seconds each (clang);
# the core's tests and the fuzz targets run once more on the plain kernels alone
# (NARROWBY_FORCE_PLAIN=1), as on a machine without AVX2.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
jobs=$(nproc)
# Compile results are shared between the build folders below and between clones.
export CCACHE_BASEDIR="$PWD"

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DNARROWBY_BENCH=OFF >/dev/null
cmake --build build -j"$jobs"
ctest --test-dir build --output-on-failure -j"$jobs"
# The core's tests once more on the plain kernels alone, as a machine without AVX2 runs them.
NARROWBY_FORCE_PLAIN=1 ctest --test-dir build --output-on-failure -j"$jobs" -L core
scripts/package.sh
scripts/check-package.sh build/narrowby_*.deb

cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DNARROWBY_SANITIZE=ON -DNARROWBY_BENCH=OFF >/dev/null
cmake --build build-asan -j"$jobs"
ctest --test-dir build-asan --output-on-failure -j"$jobs" -E '^e2e'

cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DNARROWBY_THREAD_SANITIZER=ON \
  -DNARROWBY_BENCH=OFF >/dev/null
cmake --build build-tsan -j"$jobs" --target core_tests job_runner_test background_test \
  search_commands_test files_test reading_test file_session_test search_session_test \
  search_items_test context_window_test
TSAN_OPTIONS="halt_on_error=1 suppressions=$PWD/tests/tsan.supp" ctest --test-dir build-tsan --output-on-failure -j"$jobs" -L threads

CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DNARROWBY_FUZZ=ON \
  -DNARROWBY_UI=OFF -DNARROWBY_TESTS=OFF -DNARROWBY_BENCH=OFF >/dev/null
cmake --build build-fuzz -j"$jobs"
ctest --test-dir build-fuzz --output-on-failure
NARROWBY_FORCE_PLAIN=1 ctest --test-dir build-fuzz --output-on-failure
