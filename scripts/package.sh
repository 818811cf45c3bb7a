#!/usr/bin/env bash
# Builds the Debian package: build/narrowby_<version>_amd64.deb.
#   scripts/package.sh
# Uses the build in build/ when there is one (its options stay as they are); otherwise configures
# one with the programs and their documentation alone. The package's dependencies are those of
# the libraries the programs link, as dpkg-shlibdeps finds them.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
if [ ! -f build/CMakeCache.txt ]; then
    cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DNARROWBY_TESTS=OFF \
        -DNARROWBY_BENCH=OFF >/dev/null
fi
cmake --build build -j"$(nproc)"
rm -f build/narrowby_*.deb
(cd build && cpack -G DEB)
