#!/usr/bin/env bash
# Builds the Debian package: build/narrowby_<version>_amd64.deb.
#   scripts/package.sh
# Installs what building and packaging need when some of it is missing (scripts/deps/run.txt and
# package.txt). Uses the build in build/ when there is one (its options stay as they are);
# otherwise configures one with the programs and their documentation alone. The package's
# dependencies are those of the libraries the programs link, as dpkg-shlibdeps finds them.
# One line per step; the steps' output is kept in build/logs/ and shown in full when one fails.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib/steps.sh
scripts/install-deps.sh run package
if [ ! -f build/CMakeCache.txt ]; then
    step build/logs/configure.log "configuring build/…" cmake -S . -B build \
        -DCMAKE_BUILD_TYPE=RelWithDebInfo -DNARROWBY_TESTS=OFF -DNARROWBY_BENCH=OFF
fi
build_step build/logs/build.log "building build/…" cmake --build build -j"$(nproc)"
rm -f build/narrowby_*.deb
step build/logs/package.log "making the Debian package…" env -C build cpack -G DEB
echo "made $(ls build/narrowby_*.deb)"
