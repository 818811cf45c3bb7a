#!/usr/bin/env bash
# Installs what is missing (scripts/deps/run.txt, package.txt and test.txt), then builds and runs
# every test:
#   1. the normal build (unit, command-line and window tests), then the Debian package made from
#      it, checked by lintian and hardening-check, installed with apt, run, and removed again,
#   2. the same tests built with AddressSanitizer and UndefinedBehaviorSanitizer,
#   3. the core tests that run on two threads and the window tests of work off the window's
#      thread, built with ThreadSanitizer,
#   4. the libFuzzer targets, a few seconds each (clang);
# the core's tests and the fuzz targets run once more on the plain kernels alone
# (NARROWBY_FORCE_PLAIN=1), as on a machine without AVX2.
# Installing, configuring and building print one line each, their output kept in each build
# folder's logs/ and shown in full when a step fails (a build's also when the compiler warned);
# the tests print all they say.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib/steps.sh
scripts/install-deps.sh run package test
jobs=$(nproc)
# Compile results are shared between the build folders below and between clones.
export CCACHE_BASEDIR="$PWD"

configure() {   # FOLDER CMAKE_ARGUMENTS...
    local folder=$1
    shift
    step "$folder/logs/configure.log" "configuring $folder/…" cmake -S . -B "$folder" "$@"
}
build() {   # FOLDER CMAKE_BUILD_ARGUMENTS...
    local folder=$1
    shift
    build_step "$folder/logs/build.log" "building $folder/…" \
        cmake --build "$folder" -j"$jobs" "$@"
}

configure build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DNARROWBY_TESTS=ON -DNARROWBY_BENCH=OFF
build build
ctest --test-dir build --output-on-failure -j"$jobs"
# The core's tests once more on the plain kernels alone, as a machine without AVX2 runs them.
NARROWBY_FORCE_PLAIN=1 ctest --test-dir build --output-on-failure -j"$jobs" -L core
scripts/package.sh
scripts/check-package.sh build/narrowby_*.deb

configure build-asan -DCMAKE_BUILD_TYPE=Debug -DNARROWBY_SANITIZE=ON -DNARROWBY_BENCH=OFF
build build-asan
ctest --test-dir build-asan --output-on-failure -j"$jobs" -E '^e2e'

configure build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DNARROWBY_THREAD_SANITIZER=ON \
  -DNARROWBY_BENCH=OFF
build build-tsan --target core_tests job_runner_test background_test \
  search_commands_test files_test reading_test file_session_test search_session_test \
  search_items_test context_window_test growing_lines_test
TSAN_OPTIONS="halt_on_error=1 suppressions=$PWD/tests/tsan.supp" ctest --test-dir build-tsan --output-on-failure -j"$jobs" -L threads

CXX=clang++ configure build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DNARROWBY_FUZZ=ON \
  -DNARROWBY_UI=OFF -DNARROWBY_TESTS=OFF -DNARROWBY_BENCH=OFF
build build-fuzz
ctest --test-dir build-fuzz --output-on-failure
NARROWBY_FORCE_PLAIN=1 ctest --test-dir build-fuzz --output-on-failure
